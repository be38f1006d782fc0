/*
 * Follows one clip with a copy on each of two disks through a disk check that fails and one that
 * passes, and reads the search's result line after each step. Only SECOURS has a real file in a
 * temporary folder; TRAVAIL exists in the library alone.
 */
#include "app/library/library_state.h"
#include "app/library/library_texts.h"
#include "app/library/tests/clip_rows.h"
#include "core/copy/xxh64.h"
#include "core/database/disk_check_files.h"
#include "core/library/library.h"
#include "core/volumes/disk_verifier.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace vantel::test;

// A clip on two disks whose copy on one a disk check found changed: the search still lists both lines, but its count
// no longer says « 2 copies ». The sound disk read again clears it.
TEST(DamagedCopyCount, ACopyTheDiskCheckFoundBadIsNotCountedAmongTheCopies) {
  const std::shared_ptr<AppDatabase> db = Library::inMemory();
  const QString path = QStringLiteral("P-Noces/2-RUSHS/A001.MP4");
  const QString root = makeTempDir(QStringLiteral("secours"));
  const QByteArray before("les octets d'avant");
  ASSERT_TRUE(writeFile(root + QLatin1Char('/') + path, before));
  XXH64Hasher h;
  h.update(before);
  const QString digest = xxh64Hex(h.finalize());
  clips::addFile(*db, "TRAVAIL", path, before.size());
  clips::addFile(*db, "SECOURS", path, before.size());
  // Without a WHERE clause both rows get the digest of the original bytes, so the two count as
  // equal copies until the check.
  db->queue().write([&](DatabaseConnection& c) { c.prepare("UPDATE file SET xxh64 = ?").bind(digest).run(); });

  // Starts from a fresh state and searches again each time, so a changed line can only come from
  // what the check stored in the library.
  const auto counted = [&] {
    LibraryState state;
    state.text = QStringLiteral("A001");
    LibrarySearch::apply(state,
                         LibrarySearch::run(db.get(), LibrarySearch::request(state, {}, QDateTime::currentDateTime())));
    EXPECT_EQ(state.rows.size(), 2);  // both lines stay listed
    return LibraryTexts::results(state, [](qint64 n) { return QString::number(n) + QStringLiteral(" o"); });
  };
  // The size is that of one copy: 18 bytes, not 36 for the two.
  EXPECT_EQ(counted(), QStringLiteral("1 résultat · 2 copies · 18 o"));

  // The new text is 19 bytes in UTF-8, as é takes two, but the line below still gives the 18
  // recorded in the library.
  ASSERT_TRUE(writeFile(root + QLatin1Char('/') + path, "les octets changés"));
  ASSERT_EQ(DiskVerifier::verify(DiskCheckFiles::of(db, "SECOURS"), root, {}, {}).damaged, QStringList{path});
  EXPECT_EQ(counted(), QStringLiteral("1 résultat · 18 o"));

  ASSERT_TRUE(writeFile(root + QLatin1Char('/') + path, before));
  // This call also lifts the mark left by the earlier check, so it must run before the last count.
  ASSERT_TRUE(DiskVerifier::verify(DiskCheckFiles::of(db, "SECOURS"), root, {}, {}).damaged.isEmpty());
  EXPECT_EQ(counted(), QStringLiteral("1 résultat · 2 copies · 18 o"));
}
