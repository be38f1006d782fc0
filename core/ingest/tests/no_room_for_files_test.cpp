// A disk with bytes free but no room left for one more file: what stops there names that cause.

#include "core/ingest/project_creator.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/statvfs.h>

using vantel::test::isRoot;
using vantel::test::makeTempDir;
using vantel::test::runProgram;

namespace {

// An ext4 image of 512 MiB made for 64 files, loop-mounted for the test, then filled with empty files to its last
// entry: hundreds of megabytes free, not one more file.
struct FullOfFiles {
  QString point, image;
  bool ok = false;
  FullOfFiles() {
    const QString base = makeTempDir(QStringLiteral("entries"));
    point = base + QStringLiteral("/SAUVEGARDE");
    image = base + QStringLiteral("/disk.img");
    QDir().mkpath(point);
    QFile f(image);
    ok = isRoot() && f.open(QIODevice::WriteOnly) && f.resize(qint64(512) * 1'048'576);
    f.close();
    ok = ok &&
         runProgram(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-N"),
                                                  QStringLiteral("64"), image}) == 0 &&
         runProgram(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, point}) == 0;
    for (int i = 0; ok; ++i) {
      QFile entry(point + QStringLiteral("/%1").arg(i));
      if (!entry.open(QIODevice::WriteOnly)) break;
    }
  }
  ~FullOfFiles() {
    if (ok) runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), point});
    QFile::remove(image);
  }
};

}  // namespace

TEST(NoRoomForFiles, ProjectFoldersSayWhyWithBytesFree) {
  FullOfFiles disk;
  if (!disk.ok) GTEST_SKIP() << "needs root to mount an ext4 image";
  struct statvfs fs {};
  ASSERT_EQ(::statvfs(QFile::encodeName(disk.point).constData(), &fs), 0);
  ASSERT_EQ(fs.f_favail, 0u);
  ASSERT_GT(qint64(fs.f_bavail) * qint64(fs.f_frsize), qint64(100) * 1'000'000);
  try {
    ProjectCreator::create(*ProjectName::existingFolder(QStringLiteral("P-Forel")), disk.point, std::nullopt, false,
                           QString());
    ADD_FAILURE() << "the folders were made";
  } catch (const ProjectCreator::Error& e) {
    EXPECT_EQ(e.code(), ENOSPC);
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("Impossible de créer le dossier ") + disk.point +
                                           QStringLiteral("/P-Forel : plus de place pour de nouveaux fichiers : le "
                                                          "disque ne peut plus en créer, même s'il lui reste ")))
        << e.description().toStdString();
  }
}
