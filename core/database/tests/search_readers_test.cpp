#include "core/database/search_readers.h"

#include "core/database/database_queue.h"
#include "core/library/library.h"
#include "library_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <numeric>

namespace {

int columnsOf(DatabaseConnection& c, const char* table) {
  Query q = c.prepareOnce(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
  int n = 0;
  while (q.step()) ++n;
  return n;
}

// A library in a file, so that a read has helpers: 3,000 files on two disks, every third one without a capture
// date, and 2,000 ids later a file whose disk row is gone.
struct ReadersTest : ::testing::Test {
  QTemporaryDir folder;
  std::shared_ptr<AppDatabase> db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
  void SetUp() override {
    db->queue().write([](DatabaseConnection& c) {
      c.execute("INSERT INTO volume (uuid, name) VALUES ('A', 'Un'), ('B', 'Deux')");
      c.execute(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
          "INSERT INTO file (volumeUUID, relativePath, kind, size, modified, captureDate) "
          "SELECT CASE i % 2 WHEN 0 THEN 'A' ELSE 'B' END, 'C' || i || '.MOV', 'video', i % 7, "
          "'2026-01-01 00:00:00.000', CASE WHEN i % 3 = 0 THEN NULL ELSE '2026-02-' || (10 + i % 9) || "
          "' 00:00:00.000' END FROM n");
    });
    db->queue().writeWithoutTransaction([](DatabaseConnection& c) {
      c.execute("PRAGMA foreign_keys = OFF");
      c.execute(
          "INSERT INTO file (id, volumeUUID, relativePath, kind, size, modified) VALUES (5000, 'Z', 'Z.MOV', 'video', "
          "1, '2026-01-01 00:00:00.000')");
      c.execute("PRAGMA foreign_keys = ON");
    });
  }
  // Runs `work` with readers of a read with as many helpers as it got, up to `helpers`.
  template <class Work>
  void withReaders(int helpers, Work work) {
    db->queue().readBeside(helpers, [&](DatabaseConnection& c, const std::vector<DatabaseConnection*>& others) {
      const SearchReaders readers(c, others, columnsOf(c, "file"), columnsOf(c, "volume"), {});
      work(readers, others.size());
    });
  }
};

std::vector<qint64> idsOf(const QList<FileRow>& rows) {
  std::vector<qint64> ids;
  for (const FileRow& row : rows) ids.push_back(*row.file.id);
  return ids;
}

}  // namespace

// The rows come in the order of the ids asked for, split among the helpers or not; an id not in the table, or
// whose disk is gone, leaves no row and closes up the list.
TEST_F(ReadersTest, RowsComeInTheOrderAsked) {
  std::vector<qint64> asked(2500);
  std::iota(asked.begin(), asked.end(), 1);
  std::reverse(asked.begin(), asked.begin() + 1200);
  std::rotate(asked.begin(), asked.begin() + 700, asked.end());
  std::vector<qint64> withGaps = asked;
  withGaps.insert(withGaps.begin() + 10, 5000);
  withGaps.insert(withGaps.begin() + 2000, 4000);
  for (const int helpers : {0, 2}) {
    withReaders(helpers, [&](const SearchReaders& readers, size_t got) {
      EXPECT_EQ(size_t(helpers), got);
      EXPECT_EQ(idsOf(readers.rowsOf(asked)), asked) << helpers;
      EXPECT_EQ(idsOf(readers.rowsOf(withGaps)), asked) << helpers;
      const QList<FileRow> rows = readers.rowsOf({7});
      ASSERT_EQ(rows.size(), 1);
      EXPECT_EQ(rows[0].file.relativePath, QStringLiteral("C7.MOV"));
      EXPECT_EQ(rows[0].volume.uuid, QStringLiteral("B"));
    });
  }
}

// The ids a condition keeps stay in the order given; the first by key are in SQLite's order (texts byte by byte,
// integers largest first, equal keys by id), the same with helpers, and a key of another type is left to SQLite.
TEST_F(ReadersTest, KeptAndFirstByKeyAsSQLiteWould) {
  std::vector<qint64> ids(3000);
  std::iota(ids.begin(), ids.end(), 1);
  std::reverse(ids.begin(), ids.end());
  const auto sqliteOrder = [&](const char* order, int limit) {
    return db->queue().read([&](DatabaseConnection& c) {
      std::vector<qint64> out;
      Query q = c.prepareOnce(QStringLiteral("SELECT id FROM file WHERE id <= 3000 AND size > 2 ORDER BY %1 LIMIT %2")
                                  .arg(QLatin1String(order))
                                  .arg(limit));
      while (q.step()) out.push_back(q.int64(0));
      return out;
    });
  };
  const std::vector<qint64> bySize = sqliteOrder("size DESC, id", 500);
  const std::vector<qint64> byDate = sqliteOrder("COALESCE(captureDate, modified) DESC, id", 700);
  for (const int helpers : {0, 2}) {
    withReaders(helpers, [&](const SearchReaders& readers, size_t) {
      const QList<SearchStatement::Argument> two{qint64(2)};
      const std::vector<qint64> kept = readers.keptOf(
          "SELECT file.id FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value WHERE file.size > ?", ids,
          two);
      std::vector<qint64> want;
      for (qint64 id : ids)
        if (id % 7 > 2) want.push_back(id);
      EXPECT_EQ(kept, want) << helpers;

      std::vector<qint64> first;
      ASSERT_TRUE(readers.firstByKey(
          "SELECT file.id, file.size FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value WHERE size > ?",
          ids, two, SQLITE_INTEGER, 500, first));
      EXPECT_EQ(first, bySize) << helpers;
      ASSERT_TRUE(
          readers.firstByKey("SELECT file.id, COALESCE(file.captureDate, file.modified) FROM json_each(?) AS "
                             "hit CROSS JOIN file ON file.id = hit.value WHERE size > ?",
                             ids, two, SQLITE_TEXT, 700, first));
      EXPECT_EQ(first, byDate) << helpers;
      EXPECT_FALSE(readers.firstByKey(
          "SELECT file.id, file.captureDate FROM json_each(?) AS hit CROSS JOIN file ON file.id = hit.value WHERE "
          "size > ?",
          ids, two, SQLITE_TEXT, 700, first))
          << helpers;
    });
  }
}
