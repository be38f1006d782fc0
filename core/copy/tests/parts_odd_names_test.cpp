// Partial copies of card files whose names are not UTF-8 (a card written by another system), left by a stopped
// import: the sweeps find them by their bytes.
#include "core/copy/verified_copier.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDateTime now(QDate(2025, 6, 14), QTime(9, 30), QTimeZone::utc());
constexpr double week = 7 * 24 * 3600;

// A file named by `name`'s bytes in `folder`, written `ageSeconds` ago, marked as this build's partial copy or not.
QString writeRaw(const QString& folder, const QByteArray& name, qint64 ageSeconds, bool own) {
  const QString path = folder + QLatin1Char('/') + FsName::decode(name);
  const int fd = ::open(FsName::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "partial", 7), 7);
  ::close(fd);
  EXPECT_TRUE(FileIO::setModificationDate(path, now.addSecs(-ageSeconds)));
  if (own) FileIO::markOwnPart(path);
  return path;
}

struct Case {
  const char* why;
  QByteArray name;
  qint64 age;
  bool own;
  bool gone;  // taken by the week's sweep
};

const Case cases[] = {
    {"Latin-1", "\xE9t\xE9.MOV.part", 900'000, true, true},
    {"stray byte", "bad\xFF.MOV.part", 900'000, true, true},
    {"Latin-1 folder", "dossier\xE9/A001.MOV.part", 900'000, true, true},
    {"UTF-8", "\xC3\xA9t\xC3\xA9.MOV.part", 900'000, true, true},
    {"young", "jeune\xE9.MOV.part", 10, true, false},
    {"someone else's", "autre\xE9.MOV.part", 900'000, false, false},
    {"no partial copy", "clip\xE9.MOV", 900'000, true, false},
};

}  // namespace

TEST(PartsOddNames, TheSweepsTakeOldPartialCopiesWhateverTheirNamesBytes) {
  const QString project = vantel::test::makeTempDir(QStringLiteral("disque")) + QStringLiteral("/P-Test");
  const QString folder = project + QStringLiteral("/2-RUSHS");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(::mkdir((FsName::encode(folder) + "/dossier\xE9").constData(), 0755), 0);
  QList<QString> paths;
  for (const Case& c : cases) paths << writeRaw(folder, c.name, c.age, c.own);

  EXPECT_EQ(VerifiedCopier::cleanStaleParts(project, week, now), 4);
  for (qsizetype i = 0; i < paths.size(); ++i) EXPECT_EQ(FileIO::exists(paths[i]), !cases[i].gone) << cases[i].why;

  // After a stopped import settled by a later one: its left partial copies are taken by their final names.
  const QString left = writeRaw(folder, "gauche\xE9.MOV.part", 10, true);
  const QString other = writeRaw(folder, "gauche\xC3\xA9.MOV.part", 10, true);  // reads alike, another file's
  EXPECT_EQ(VerifiedCopier::cleanLeftParts(project, {FsName::decode("gauche\xE9.MOV")}, now.addSecs(1)), 1);
  EXPECT_FALSE(FileIO::exists(left));
  EXPECT_TRUE(FileIO::exists(other));
}
