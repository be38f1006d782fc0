#include "core/copy/card_queue.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

// The queue file an earlier build left when it was killed in the middle of a card's copy (before the queue kept
// the card's volume), found by this build after an update: the card is taken up as that build planned it.
TEST(OlderQueueFile, CopyCutShortByAnEarlierBuildIsTakenUpWhole) {
  const QString dir = vantel::test::makeTempDir();
  const QString file = dir + QStringLiteral("/file-des-cartes.json");
  ASSERT_TRUE(QFile::copy(vantel::test::sourceDir() +
                              QStringLiteral("/core/copy/tests/older_queues/cut_short_before_card_uuid.json"),
                          file));
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QStringList logged;
  CardQueue q(2, file, CardQueue::defaultTurnGrace, [&](const QString& line) { logged << line; });

  ASSERT_EQ(q.saved().size(), 1);
  const CardQueue::Entry& e = q.saved().first();
  EXPECT_EQ(e.cardPath, QStringLiteral("/media/lea/EOS_BIG"));
  EXPECT_EQ(e.project, QStringLiteral("P-Forel"));
  EXPECT_TRUE(e.twoDisks);
  EXPECT_EQ(e.rushFolder, QStringLiteral("2-RUSHS/{date}_{camera}"));
  EXPECT_EQ(e.rawOnly, false);
  EXPECT_FALSE(e.cardUUID) << "the place alone decides for such an entry";
  // The files go where the cut-short attempt put their first bytes, not where today's dates would file them.
  ASSERT_TRUE(e.targets);
  EXPECT_EQ(*e.targets,
            (QMap<QString, QString>{{"DCIM/100CANON/MVI_0101.MP4", "2-RUSHS/2024-05-01_CAM/MVI_0101.MP4"},
                                    {"DCIM/100CANON/MVI_0102.MP4", "2-RUSHS/2024-05-01_CAM/MVI_0102.MP4"}}));
  // Read whole: nothing set aside, nothing said unreadable.
  EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
  EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"file-des-cartes.json"});
}
