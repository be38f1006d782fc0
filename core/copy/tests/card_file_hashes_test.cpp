#include "core/copy/card_file_hashes.h"

#include "core/copy/xxh64.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <barrier>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace vantel::test;

namespace {

CardFile listed(const QString& path) {
  const QFileInfo info(path);
  return CardFile{path, info.fileName(), info.size(), info.lastModified().toUTC(), MediaKind::video};
}

// Bytes this process has read from files so far.
qint64 bytesRead() {
  for (const QByteArray& line : readFile(QStringLiteral("/proc/self/io")).split('\n'))
    if (line.startsWith("rchar: ")) return line.mid(7).toLongLong();
  return -1;
}

}  // namespace

// The screen's comparison and an import made ready meanwhile both ask for the card's files: a file one of them is
// reading is waited for by the other, never read from the card a second time.
TEST(CardFileHashes, AFileAskedForTwiceAtOnceIsReadOnce) {
  const QString path = makeTempDir() + QStringLiteral("/C0001.MP4");
  QByteArray bytes(96 * 1024 * 1024, '\0');
  for (qsizetype i = 0; i < bytes.size(); i += 4096) bytes[i] = char(i / 4096);
  ASSERT_TRUE(writeFile(path, bytes));
  XXH64Hasher hasher;
  hasher.update(bytes.constData(), size_t(bytes.size()));
  const quint64 expected = hasher.finalize();
  const CardFile file = listed(path);

  CardFileHashes hashes;
  EXPECT_FALSE(hashes.settled(file));
  constexpr int readers = 4;
  std::barrier start(readers);
  std::vector<std::optional<quint64>> digests(readers);
  const qint64 before = bytesRead();
  {
    std::vector<std::jthread> threads;
    for (int r = 0; r < readers; ++r)
      threads.emplace_back([&, r] {
        start.arrive_and_wait();
        digests[size_t(r)] = hashes.read(file);
      });
  }
  const qint64 read = bytesRead() - before;
  for (const auto& d : digests) EXPECT_EQ(d, expected);
  EXPECT_GE(read, bytes.size());
  EXPECT_LT(read, 2 * bytes.size()) << "the file was read " << double(read) / double(bytes.size()) << " times";
  EXPECT_TRUE(hashes.settled(file));
  EXPECT_EQ(hashes.count(), 1);
}

// A read that ended settles the file, with or without a digest; a stopped one settles nothing, and a file listed
// otherwise since is another file.
TEST(CardFileHashes, AReadThatEndedSettlesTheFileAStoppedOneDoesNot) {
  const QString folder = makeTempDir();
  ASSERT_TRUE(writeFile(folder + QStringLiteral("/A.MP4"), "clip"));
  ASSERT_TRUE(writeFile(folder + QStringLiteral("/B.MP4"), "clip"));
  const CardFile a = listed(folder + QStringLiteral("/A.MP4"));
  CardFile changed = listed(folder + QStringLiteral("/B.MP4"));
  changed.size += 1;  // listed before the camera wrote more

  CardFileHashes hashes;
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(hashes.read(a, stopped.get_token()), std::nullopt);
  EXPECT_FALSE(hashes.settled(a));
  EXPECT_TRUE(hashes.read(a).has_value());
  EXPECT_TRUE(hashes.settled(a));

  EXPECT_EQ(hashes.read(changed), std::nullopt);
  EXPECT_TRUE(hashes.settled(changed));
  EXPECT_FALSE(hashes.settled(listed(folder + QStringLiteral("/B.MP4"))));
  EXPECT_EQ(hashes.count(), 1);
}

namespace {

quint64 digestOf(const QByteArray& bytes) {
  XXH64Hasher hasher;
  hasher.update(bytes.constData(), size_t(bytes.size()));
  return hasher.finalize();
}

struct stat statOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st;
}

// Until a change made now gets a later change time than the file's: a clock that ticks coarsely would otherwise
// give the next change the same one.
void pastChangeTimeOf(const QString& path) {
  const QString probe = path + QStringLiteral(".horloge");
  const struct stat of = statOf(path);
  for (;;) {
    writeFile(probe, "x");
    const struct stat now = statOf(probe);
    if (now.st_ctim.tv_sec > of.st_ctim.tv_sec ||
        (now.st_ctim.tv_sec == of.st_ctim.tv_sec && now.st_ctim.tv_nsec > of.st_ctim.tv_nsec))
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  QFile::remove(probe);
}

}  // namespace

// A card file whose bytes were read, then changed on the card with its size and date put back (`cp -p`, `touch -r`):
// only its change time tells. Its old digest must not stand for it, or its new bytes, never copied, are called
// saved. A change that leaves the bytes alone is read again and found the same; a file gone keeps what it held.
TEST(CardFileHashes, AFileChangedSinceItWasReadIsReadAgain) {
  const QByteArray first(64 * 1024, 'a');
  QByteArray other = first;
  other[1000] = 'b';
  const QDateTime shot(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
  struct Row {
    const char* change;
    std::function<void(const QString& path)> apply;
    int forgotten;     // by forgetChanged
    QByteArray holds;  // what a read gives the digest of afterwards
  };
  const auto setDate = [](const QString& path, const QDateTime& date) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(date, QFileDevice::FileModificationTime));
  };
  const Row rows[] = {
      {"other bytes, size and date put back",
       [&](const QString& p) {
         ASSERT_TRUE(writeFile(p, other));
         setDate(p, shot);
       },
       1, other},
      {"another file renamed over it, with the same size and date",
       [&](const QString& p) {
         ASSERT_TRUE(writeFile(p + QStringLiteral(".new"), other));
         setDate(p + QStringLiteral(".new"), shot);
         ASSERT_EQ(::rename(QFile::encodeName(p + QStringLiteral(".new")).constData(),
                            QFile::encodeName(p).constData()),
                   0);
       },
       1, other},
      {"its permissions changed",
       [](const QString& p) { ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0444), 0); }, 1, first},
      {"its date touched", [&](const QString& p) { setDate(p, shot.addSecs(3600)); }, 1, first},
      {"nothing", [](const QString&) {}, 0, first},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    const QString path = makeTempDir() + QStringLiteral("/C0001.MP4");
    ASSERT_TRUE(writeFile(path, first));
    setDate(path, shot);
    const CardFile file = listed(path);

    // The screen's review: the change is seen by a stat, and the file is read again before it counts.
    CardFileHashes reviewed;
    ASSERT_EQ(reviewed.read(file), digestOf(first));
    // The road of an import: a read asked for the file gives what it holds now.
    CardFileHashes imported;
    ASSERT_EQ(imported.read(file), digestOf(first));
    pastChangeTimeOf(path);
    row.apply(path);

    const quint64 changes = reviewed.changes();
    EXPECT_EQ(reviewed.forgetChanged(), row.forgotten);
    EXPECT_EQ(reviewed.known(file), row.forgotten ? std::nullopt : std::optional<quint64>(digestOf(first)));
    EXPECT_EQ(reviewed.changes() != changes, row.forgotten > 0);
    EXPECT_EQ(reviewed.read(file), digestOf(row.holds));
    EXPECT_EQ(reviewed.known(file), digestOf(row.holds));
    EXPECT_EQ(reviewed.forgetChanged(), 0) << "read again, it is the file as it is now";

    EXPECT_EQ(imported.read(file), digestOf(row.holds));
    EXPECT_EQ(imported.known(file), digestOf(row.holds));
  }

  // Gone from the card: formatting loses nothing of it, and what it held stays known.
  const QString path = makeTempDir() + QStringLiteral("/C0002.MP4");
  ASSERT_TRUE(writeFile(path, first));
  const CardFile file = listed(path);
  CardFileHashes hashes;
  ASSERT_EQ(hashes.read(file), digestOf(first));
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_EQ(hashes.forgetChanged(), 0);
  EXPECT_EQ(hashes.known(file), digestOf(first));
  EXPECT_EQ(hashes.read(file), digestOf(first));
}
