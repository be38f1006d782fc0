// A card file whose name already takes all the bytes a disk allows, where the disks hold another file of that name.
#include "core/copy/tests/copy_fixture.h"
#include "platform/fs_name.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace copytest;

// The copy takes the next free number, its stem cut at a whole character so that the name still fits a disk, and is
// verified on both; the file already there is left as it was.
TEST(LongNameClashCopy, ANumberedNameAtTheLimitStillFitsEveryDisk) {
  const struct {
    const char* why;
    QString name;
    QString expected;
  } cases[] = {
      {"255 bytes of ASCII", QString(251, QLatin1Char('A')) + QStringLiteral(".MP4"),
       QString(249, QLatin1Char('A')) + QStringLiteral("-2.MP4")},
      {"an accent where the cut falls", QString(249, QLatin1Char('B')) + QChar(0xE9) + QStringLiteral(".MP4"),
       QString(249, QLatin1Char('B')) + QStringLiteral("-2.MP4")},
      {"254 bytes of accents", QString(125, QChar(0xE9)) + QStringLiteral(".MP4"),
       QString(124, QChar(0xE9)) + QStringLiteral("-2.MP4")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const QString base = vantel::test::makeTempDir(QStringLiteral("copy"));
    Card card{base + QStringLiteral("/CARD")};
    const Destination work = destination(base + QStringLiteral("/TRAVAIL"), QStringLiteral("UUID-WORK"));
    const Destination backup = destination(base + QStringLiteral("/SECOURS"), QStringLiteral("UUID-BACKUP"));
    const QString planned = QStringLiteral("CLIP/") + c.name;
    card.add(QStringLiteral("DCIM/100CANON/") + c.name, 4096, 1, MediaKind::video, planned);
    // Another clip of that name, from another card, on both disks.
    for (const Destination& d : {work, backup})
      writeRandomFile(d.rootPath + QStringLiteral("/P-Test/") + planned, 4096, 99);
    const auto results = copier({work, backup}).run(card.plan, {});
    ASSERT_EQ(results.size(), 1);
    const QString target = results[0].file.relativeTarget;
    EXPECT_LE(FsName::encode(QFileInfo(target).fileName()).size(), FsName::maxNameBytes);
    EXPECT_EQ(target, QStringLiteral("CLIP/") + c.expected);
    EXPECT_EQ(results[0].verifiedCopies(), 2);
    for (const Destination& d : {work, backup}) {
      EXPECT_TRUE(QFileInfo::exists(d.rootPath + QStringLiteral("/P-Test/CLIP/") + c.expected));
      EXPECT_EQ(QFileInfo(d.rootPath + QStringLiteral("/P-Test/") + planned).size(), 4096);
    }
  }
}
