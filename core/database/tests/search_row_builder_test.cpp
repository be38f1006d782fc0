#include "core/database/search_row_builder.h"

#include "core/database/file_table.h"
#include "core/database/record_table.h"
#include "core/library/library.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using fixture::addFile;

int columnsOf(DatabaseConnection& c, const char* table) {
  Query q = c.prepareOnce(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
  int n = 0;
  while (q.step()) ++n;
  return n;
}

// Each file's row built from a Query of `file.*` and from a statement of SQLite's own whose file columns come after
// another, both in id order; a file whose disk is gone gives none.
std::pair<QList<std::optional<FileRow>>, QList<std::optional<FileRow>>> built(AppDatabase& db,
                                                                              const QSet<QString>& mounted) {
  return db.queue().read([&](DatabaseConnection& c) {
    const int fileColumns = columnsOf(c, "file"), volumeColumns = columnsOf(c, "volume");
    QList<std::optional<FileRow>> fromQuery, fromStatement;
    {
      RowBuilder builder(c, fileColumns, volumeColumns, mounted);
      Query q = c.prepare("SELECT * FROM file ORDER BY id");
      while (q.step()) fromQuery << builder.row(q);
    }
    RowBuilder builder(c, fileColumns, volumeColumns, mounted);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(c.sqlite().getHandle(), "SELECT file.id, file.* FROM file ORDER BY id", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      FileRow row;
      fromStatement << (builder.fill(statement, row, 1) ? std::optional(row) : std::nullopt);
    }
    sqlite3_finalize(statement);
    return std::pair(fromQuery, fromStatement);
  });
}

// The row any record read gives: the file, its disk and its project.
FileRow expected(AppDatabase& db, qint64 id, bool mounted) {
  return db.queue().read([&](DatabaseConnection& c) {
    FileRow row;
    row.file = *Records::fetchOne<FileRecord>(c, id);
    Query volume = c.prepare("SELECT * FROM volume WHERE uuid = ?");
    volume.bind(row.file.volumeUUID);
    volume.step();
    row.volume = VolumeRecord::fromRow(Row(volume));
    if (row.file.projectID) {
      Query project = c.prepare("SELECT * FROM project WHERE id = ?");
      project.bind(*row.file.projectID);
      if (project.step()) row.project = ProjectRecord::fromRow(Row(project));
    }
    row.isMounted = mounted;
    return row;
  });
}

}  // namespace

// Rows as the library writes them and a row whose value is stored otherwise (a text as a blob) are built as a
// record read builds them, each with its disk, its project and whether its disk is mounted; a row whose disk row is
// gone is no row.
TEST(RowBuilder, BuildsTheRowsARecordReadGives) {
  const auto db = Library::inMemory();
  const FileRecord plain = addFile(*db, "A", "P-Mariage/2-RUSHS/A001.MOV", 10, MediaKind::video, "2026-03-05T10:00:00",
                                   QStringLiteral("FX6"));
  const FileRecord blob = addFile(*db, "A", "P-Mariage/2-RUSHS/A002.MOV", 20, MediaKind::video, "2026-03-05T10:00:00",
                                  QStringLiteral("FX6"));
  const FileRecord real = addFile(*db, "B", "A003.MOV", 30, MediaKind::photo);
  addFile(*db, "C", "A005.MOV", 50);
  db->queue().writeWithoutTransaction([&](DatabaseConnection& c) {
    c.prepare("UPDATE file SET camera = CAST(camera AS BLOB), duration = 2 WHERE id = ?").bind(*blob.id).run();
    c.prepare("UPDATE file SET fps = 25, width = 1920, duration = 1.5 WHERE id = ?").bind(*real.id).run();
    c.execute("PRAGMA foreign_keys = OFF");
    c.execute("DELETE FROM volume WHERE uuid = 'C'");
    c.execute("PRAGMA foreign_keys = ON");
  });
  const QSet<QString> mounted{QStringLiteral("B")};
  const auto [fromQuery, fromStatement] = built(*db, mounted);
  const QList<std::optional<FileRow>> want{expected(*db, *plain.id, false), expected(*db, *blob.id, false),
                                           expected(*db, *real.id, true), std::nullopt};
  ASSERT_EQ(fromQuery.size(), want.size());
  ASSERT_EQ(fromStatement.size(), want.size());
  for (qsizetype i = 0; i < want.size(); ++i) {
    EXPECT_EQ(fromQuery[i], want[i]) << "query, row " << i;
    EXPECT_EQ(fromStatement[i], want[i]) << "statement, row " << i;
  }
  EXPECT_TRUE(want[0]->project.has_value());
  EXPECT_FALSE(want[2]->project.has_value());
}
