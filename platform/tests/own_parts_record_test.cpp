#include "platform/app_paths.h"
#include "platform/file_io.h"

#include "tests/support/absent_disk.h"
#include "tests/support/own_process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

QByteArray recordEntry(const QString& path) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return R"({"path":")" + path.toUtf8() + R"(","device":)" + QByteArray::number(qint64(st.st_dev)) +
         ",\"inode\":" + QByteArray::number(qint64(st.st_ino)) + "}";
}

}  // namespace

// The record is read once a run, on its first use: each case runs in a process of its own.

// One bad entry of "copies-partielles.json" loses no other partial copy's mark: the good entries are kept, the file
// is set aside once with what it held and rewritten, and the error log is told.
TEST(OwnPartsRecord, BadEntryKeepsTheOthersAndSetsTheFileAsideOnce) {
  if (ranInItsOwnProcess()) return;
  const QString disk = vantel::test::makeTempDir(QStringLiteral("disk"));
  const QString a = disk + QStringLiteral("/A.MOV.part"), b = disk + QStringLiteral("/B.MOV.part");
  ASSERT_TRUE(vantel::test::writeFile(a, "a"));
  ASSERT_TRUE(vantel::test::writeFile(b, "b"));
  const QString folder = AppPaths::appSupport();
  QDir().mkpath(folder);
  const QString record = folder + QStringLiteral("/copies-partielles.json");
  const QByteArray text = "[" + recordEntry(a) + ",{\"path\":7}," + recordEntry(b) + "]";
  ASSERT_TRUE(vantel::test::writeFile(record, text));
  QStringList logged;
  FileIO::setProblemLog([&](const QString& line) { logged << line; });

  EXPECT_TRUE(FileIO::isOwnPart(a));
  EXPECT_TRUE(FileIO::isOwnPart(b));
  const QStringList aside = QDir(folder).entryList({QStringLiteral("copies-partielles-illisible-*.json")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(vantel::test::readFile(folder + QLatin1Char('/') + aside.first()), text);
  const QByteArray rewritten = vantel::test::readFile(record);
  EXPECT_TRUE(rewritten.contains("A.MOV.part") && rewritten.contains("B.MOV.part")) << rewritten.toStdString();
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged.first().startsWith(QStringLiteral("Registre des copies partielles illisible : mis de côté sous ")))
      << logged.first().toStdString();

  // Later uses find a good record: nothing more is set aside or logged.
  FileIO::forgetOwnPart(a);
  EXPECT_FALSE(FileIO::isOwnPart(a));
  EXPECT_TRUE(FileIO::isOwnPart(b));
  EXPECT_EQ(QDir(folder).entryList({QStringLiteral("copies-partielles-illisible-*.json")}, QDir::Files).size(), 1);
  EXPECT_EQ(logged.size(), 1);
  FileIO::setProblemLog({});
}

// The application folder's disk not plugged in: the record is neither read nor written while it is away (its empty
// folder holds none), and once it is back the record's marks count, less the ones taken off meanwhile.
TEST(OwnPartsRecord, WhileTheFoldersDiskIsAwayTheRecordWaitsForIt) {
  if (ranInItsOwnProcess()) return;
  const QString copies = vantel::test::makeTempDir(QStringLiteral("disk"));
  const QString a = copies + QStringLiteral("/A.MOV.part"), b = copies + QStringLiteral("/B.MOV.part");
  ASSERT_TRUE(vantel::test::writeFile(a, "a"));
  ASSERT_TRUE(vantel::test::writeFile(b, "b"));
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  EXPECT_FALSE(FileIO::isOwnPart(a));
  FileIO::forgetOwnPart(b);  // its copy placed while the disk is away
  EXPECT_EQ(disk.written(), QStringList());

  // The disk is back with the record it holds.
  const QString record = disk.diskFolder() + QStringLiteral("/copies-partielles.json");
  ASSERT_TRUE(vantel::test::writeFile(record, "[" + recordEntry(a) + "," + recordEntry(b) + "]"));
  disk.plugIn();
  EXPECT_TRUE(FileIO::isOwnPart(a));
  EXPECT_FALSE(FileIO::isOwnPart(b));
  const QByteArray rewritten = vantel::test::readFile(record);
  EXPECT_TRUE(rewritten.contains("A.MOV.part") && !rewritten.contains("B.MOV.part")) << rewritten.toStdString();
}
