// The two disks' copies of a project, holding files whose names are not UTF-8 (kept as a card of another system had
// them), compared by their names' bytes.
#include "core/ingest/project_compare.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeRaw(const QString& path, qint64 size) {
  const int fd = ::open(FsName::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const QByteArray bytes(size, 'x');
  ASSERT_EQ(::write(fd, bytes.constData(), size_t(size)), size);
  ::close(fd);
}

}  // namespace

// The two disks' copies of a project compared: a file so named that one of them lacks, or holds under a name that
// only reads alike, is missing there, never « complet ».
TEST(ProjectCompareOddNames, AFileOneDiskLacksIsMissingThereWhateverItsNamesBytes) {
  const QString work = vantel::test::makeTempDir(QStringLiteral("travail"));
  const QString backup = vantel::test::makeTempDir(QStringLiteral("sauvegarde"));
  for (const QString& root : {work, backup}) ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("2-RUSHS/JOUR")));
  const QString folder = QStringLiteral("/2-RUSHS/JOUR/");
  writeRaw(work + folder + FsName::decode("\xE9t\xE9.MP4"), 10);
  writeRaw(backup + folder + FsName::decode("\xC3\xA9t\xC3\xA9.MP4"), 10);
  writeRaw(work + folder + FsName::decode("bad\xFF.MP4"), 20);
  writeRaw(work + folder + FsName::decode("both\xE9.MP4"), 30);
  writeRaw(backup + folder + FsName::decode("both\xE9.MP4"), 30);
  writeRaw(work + folder + FsName::decode("taille\xE9.MP4"), 40);
  writeRaw(backup + folder + FsName::decode("taille\xE9.MP4"), 41);
  writeRaw(work + folder + FsName::decode("copie\xE9.MP4.part"), 5);  // an unfinished copy counts for nothing
  ASSERT_EQ(::mkdir(FsName::encode(work + folder + FsName::decode("dossier\xE9")).constData(), 0755), 0);
  writeRaw(work + folder + FsName::decode("dossier\xE9/A.MP4"), 50);

  const ProjectCompare::Both found = ProjectCompare::compare(work, backup, {QStringLiteral("2-RUSHS")});
  const QString day = QStringLiteral("2-RUSHS/JOUR/");
  EXPECT_EQ(found.missingInSecond,
            (QStringList{day + FsName::decode("bad\xFF.MP4"), day + FsName::decode("dossier\xE9/A.MP4"),
                         day + FsName::decode("taille\xE9.MP4"), day + FsName::decode("\xE9t\xE9.MP4")}));
  EXPECT_EQ(found.missingInFirst,
            (QStringList{day + FsName::decode("taille\xE9.MP4"), day + FsName::decode("\xC3\xA9t\xC3\xA9.MP4")}));
}
