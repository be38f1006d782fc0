// A disk check of copies whose names are not UTF-8, kept as the card had them.
#include "core/database/disk_check_files.h"
#include "core/database/tests/library_fixture.h"
#include "core/library/library.h"
#include "core/volumes/disk_verifier.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

// Each copy is found and read under its own bytes: none is said missing, and a damaged one is still told apart.
TEST(DiskOddNames, CopiesNamedInOtherBytesAreCheckedNotMissing) {
  const QString disk = QStringLiteral("DISK-1");
  std::shared_ptr<AppDatabase> db = Library::inMemory();
  const QString root = vantel::test::makeTempDir(QStringLiteral("disk"));
  ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("P-Test/2-RUSHS")));
  const QByteArray names[] = {"caf\xE9.MP4", "bad\xFF.MP4", "caf\xC3\xA9.MP4", "damaged\xE9.MP4"};
  for (const QByteArray& raw : names) {
    const QString relative = QStringLiteral("P-Test/2-RUSHS/") + FsName::decode(raw);
    const int fd = ::open(FsName::encode(root + QLatin1Char('/') + relative).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, raw.constData(), size_t(raw.size())), raw.size());
    ::close(fd);
    const FileRecord f = fixture::addFile(*db, disk, relative, raw.size());
    // The last one's stored digest is not its bytes'.
    if (raw.startsWith("damaged"))
      db->queue().write([&](DatabaseConnection& c) {
        c.prepare("UPDATE file SET xxh64 = ? WHERE id = ?").bind(QStringLiteral("0000000000000001"), *f.id).run();
      });
  }
  const DiskVerifier::Report report = DiskVerifier::verify(DiskCheckFiles::of(db, disk), root, {}, {});
  EXPECT_EQ(report.missing, QStringList());
  EXPECT_EQ(report.unreadable, QStringList());
  EXPECT_EQ(report.damaged, QStringList{QStringLiteral("P-Test/2-RUSHS/") + FsName::decode("damaged\xE9.MP4")});
  EXPECT_EQ(report.checked, 4);
}
