#include "core/copy/card_file_hashes.h"

#include "core/copy/xxh64.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <barrier>
#include <thread>
#include <vector>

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
