// Card files whose names are not UTF-8 (a card written by another system), met by the card's own reads.
#include "core/copy/card_file_hashes.h"
#include "core/copy/xxh64.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <fcntl.h>
#include <unistd.h>

namespace {

void writeRaw(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(FsName::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
  ::close(fd);
}

quint64 digestOf(const QByteArray& bytes) {
  XXH64Hasher h;
  h.update(bytes.constData(), size_t(bytes.size()));
  return h.finalize();
}

}  // namespace

// The card's bytes are read under the name as the card has it: a file named in Latin-1 or with a stray byte is
// read, and rewritten on the card after that, it is seen as changed and read again, like any other.
TEST(CardOddNames, AFileNamedInOtherBytesIsReadAndItsChangesSeen) {
  const QByteArray names[] = {"caf\xE9.MP4", "bad\xFF.MP4", "caf\xC3\xA9.MP4"};
  for (const QByteArray& raw : names) {
    SCOPED_TRACE(raw.toHex().toStdString());
    const QString relative = FsName::decode(raw);
    const QString path = vantel::test::makeTempDir() + QLatin1Char('/') + relative;
    const QByteArray first(4096, 'a');
    writeRaw(path, first);
    const CardFile file{path, relative, first.size(), QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()),
                        MediaKind::video};
    CardFileHashes hashes;
    EXPECT_EQ(hashes.read(file), digestOf(first));
    EXPECT_TRUE(hashes.settled(file));
    writeRaw(path, first + "b");
    EXPECT_EQ(hashes.forgetChanged(), 1);
    EXPECT_EQ(hashes.known(file), std::nullopt);
  }
}
