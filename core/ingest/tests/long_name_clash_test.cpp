// Cards whose names already take all the bytes a disk allows, met again in several folders of the card.
#include "core/ingest/card_inspector.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/relative_path.h"
#include "core/ingest/target_names.h"
#include "platform/fs_name.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path) {
  const int fd = ::open(FsName::encode(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << FsName::encode(path).constData();
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
}

}  // namespace

// The same name in three folders of a card flattens into one day's folder: the second and third take a number, and
// the numbered names still fit a disk (255 bytes), cut at a whole character, their extension and odd bytes kept.
TEST(LongNameClash, NumberedTwinsOfNamesAtTheLimitStillFitADisk) {
  const struct {
    const char* why;
    QString name;
  } cases[] = {
      {"255 bytes of ASCII", QString(251, QLatin1Char('A')) + QStringLiteral(".MP4")},
      {"254 bytes of accents", QString(125, QChar(0xE9)) + QStringLiteral(".MP4")},
      {"an accent where the cut falls", QString(249, QLatin1Char('B')) + QChar(0xE9) + QStringLiteral(".MP4")},
      {"bytes that are not UTF-8", FsName::decode("\xE9\xE9" + QByteArray(249, 'C') + ".MP4")},
  };
  QTemporaryDir card;
  ASSERT_TRUE(card.isValid());
  const QStringList folders{QStringLiteral("100CANON"), QStringLiteral("101CANON"), QStringLiteral("102CANON")};
  for (const QString& folder : folders) {
    ASSERT_TRUE(QDir(card.path()).mkpath(QStringLiteral("DCIM/") + folder));
    for (const auto& c : cases) {
      ASSERT_EQ(FsName::encode(c.name).size(), c.name.startsWith(QChar(0xE9)) ? 254 : 255) << c.why;
      writeFile(card.path() + QStringLiteral("/DCIM/") + folder + QLatin1Char('/') + c.name);
    }
  }
  const CardInspection inspection = CardInspector::list(card.path());
  ASSERT_EQ(inspection.files.size(), folders.size() * std::size(cases));
  const std::optional<IngestPlan> plan =
      IngestPlanner::plan(inspection, {}, *ProjectName::userInput(QStringLiteral("Tournage")), QStringLiteral("CAM"),
                          {}, IngestPlanner::defaultRushFolder, IngestPlanner::defaultPhotoFolder, QString(), {},
                          QString());
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->copies.size(), inspection.files.size());
  QSet<QString> keys;
  for (const PlannedCopy& copy : plan->copies) {
    const QString name = RelativePath::lastComponent(copy.relativeTarget);
    const QString cardName = RelativePath::lastComponent(copy.source.relativePath);
    SCOPED_TRACE(FsName::encode(name).toStdString());
    EXPECT_LE(FsName::encode(name).size(), FsName::maxNameBytes);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".MP4")));
    EXPECT_EQ(FsName::hasEscapes(name), FsName::hasEscapes(cardName));
    EXPECT_EQ(FsName::decode(FsName::encode(name)), name);
    EXPECT_EQ(name.left(3), cardName.left(3));
    keys.insert(TargetNames::key(copy.relativeTarget));
  }
  EXPECT_EQ(keys.size(), plan->copies.size()) << "two files given one name";
}

// A number added to a name already at the limit gives up the stem's last characters, never a part of one.
TEST(LongNameClash, NumberedNamesGiveUpWholeCharacters) {
  const struct {
    QString stem;
    QString ext;
    QString answer;
  } cases[] = {
      {QStringLiteral("C0001"), QStringLiteral("MP4"), QStringLiteral("F/C0001-2.MP4")},
      {QString(251, QLatin1Char('A')), QStringLiteral("MP4"),
       QStringLiteral("F/") + QString(249, QLatin1Char('A')) + QStringLiteral("-2.MP4")},
      {QString(249, QLatin1Char('B')) + QChar(0xE9), QStringLiteral("MP4"),
       QStringLiteral("F/") + QString(249, QLatin1Char('B')) + QStringLiteral("-2.MP4")},
      {QString(127, QChar(0xE9)), QString(), QStringLiteral("F/") + QString(126, QChar(0xE9)) + QStringLiteral("-2")},
  };
  for (const auto& c : cases) EXPECT_EQ(TargetNames::numbered(QStringLiteral("F"), c.stem, c.ext, 2), c.answer);
}
