#include "platform/file_io.h"

#include "tests/support/disk_room.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>

namespace {

// As a PDF or text writer streams into its device: many small writes whose results are not looked at.
bool streamWhole(const QString& path, const QByteArray& bytes, QString* why) {
  WholeFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  for (qsizetype at = 0; at < bytes.size(); at += 1000) file.write(bytes.mid(at, 1000));
  if (file.commit()) return true;
  *why = file.errorString();
  return false;
}

}  // namespace

// A disk that fills at any point of a save keeps the last whole file; once there is room again the new one goes in.
TEST(WholeFile, AFullDiskKeepsTheLastWholeFileAndRoomBackLetsTheNewOneIn) {
  const QByteArray old(3000, 'o');
  QByteArray fresh;
  for (int i = 0; fresh.size() < 64 * 1024; ++i) fresh += QByteArray::number(i) + '\n';
  struct Writer {
    const char* name;
    bool (*write)(const QString&, const QByteArray&, QString*);
  } writers[] = {{"in one piece", &FileIO::replaceWhole}, {"streamed", &streamWhole}};
  struct Case {
    const char* name;
    qint64 room;
    bool placed;
  } cases[] = {
      {"full before the write", 0, false},
      {"full half way", fresh.size() / 2, false},
      {"full at the last byte", fresh.size() - 1, false},
      {"full right after the write", fresh.size(), true},
  };
  for (const Writer& w : writers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(w.name) + ", " + c.name);
      const QString dir = vantel::test::makeTempDir(QStringLiteral("whole"));
      const QString path = dir + QStringLiteral("/reglages.json");
      ASSERT_TRUE(vantel::test::writeFile(path, old));
      QString why;
      bool placed = false;
      {
        DiskRoom room(c.room);
        ASSERT_TRUE(room.ok());
        placed = w.write(path, fresh, &why);
      }
      EXPECT_EQ(placed, c.placed);
      EXPECT_EQ(vantel::test::readFile(path), c.placed ? fresh : old);
      if (!c.placed) {
        EXPECT_FALSE(why.isEmpty());
      }
      EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("reglages.json")})
          << "a file written beside it was left";
      ASSERT_TRUE(w.write(path, fresh + "again", &why)) << why.toStdString();
      EXPECT_EQ(vantel::test::readFile(path), fresh + "again");
    }
  }
}

// A save counts only once the disk holds its bytes: one the disk does not flush keeps the last whole file in place,
// says why, and leaves nothing beside it.
TEST(WholeFile, ASaveTheDiskDoesNotFlushKeepsTheLastWholeFile) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString root = vantel::test::makeTempDir(QStringLiteral("faulty"));
  vantel::test::FaultyDisk disk(root);
  ASSERT_TRUE(disk.mount());
  const QString path = root + QStringLiteral("/reglages.json");
  ASSERT_TRUE(vantel::test::writeFile(path, "old"));
  WholeFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write("fresh"), 5);
  QStringList beside = QDir(root).entryList(QDir::Files | QDir::Hidden);
  beside.removeAll(QStringLiteral("reglages.json"));
  ASSERT_EQ(beside.size(), 1) << "no file written beside the path";
  disk.failFlush(beside.first().toUtf8(), EIO);
  EXPECT_FALSE(file.commit()) << "said saved";
  EXPECT_FALSE(file.errorString().isEmpty());
  EXPECT_EQ(vantel::test::readFile(path), "old");
  EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("reglages.json")});
}
