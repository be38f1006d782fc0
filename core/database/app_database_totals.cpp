// AppDatabase: the library's totals, kept as the file rows change.
#include "core/database/app_database.h"
#include "core/database/bulk_write_cache.h"
#include "core/database/database_queue.h"
#include "core/database/row.h"

#include <SQLiteCpp/Exception.h>

#include <QSet>

#include <iterator>

namespace {

// A clip's name: its path's last part. A clip copied to two disks is one file: present rows of one name and size
// count once across disks, as the clip's copies are found, and apart on one disk, where they are two files. So the
// files are, over each name and size, the most rows one disk holds of it; clipCopies keeps those rows per disk.
#define NAME_OF(row) \
  "replace(" row ".relativePath, rtrim(" row ".relativePath, replace(" row ".relativePath, '/', '')), '')"
#define SAME_NAME(row) "name = " NAME_OF(row) " AND size = " row ".size"
#define COPY_OF(row) SAME_NAME(row) " AND volumeUUID = " row ".volumeUUID"
#define ON_THIS_DISK(row) "(SELECT n FROM clipCopies WHERE " COPY_OF(row) ")"
#define MOST_ELSEWHERE(row) \
  "(SELECT COALESCE(MAX(n), 0) FROM clipCopies WHERE " SAME_NAME(row) " AND volumeUUID <> " row ".volumeUUID)"
// A row's name and size leave or come: the files move by one when its disk held the most rows of them, alone when
// one leaves, or as many as another disk when one comes.
#define LEAVES(row) \
  "UPDATE clipCount SET files = files - (COALESCE(" ON_THIS_DISK(row) ", 0) > " MOST_ELSEWHERE(row) ");"          \
  " DELETE FROM clipCopies WHERE " COPY_OF(row) " AND n = 1;"                                        \
  " UPDATE clipCopies SET n = n - 1 WHERE " COPY_OF(row) ";"
#define COMES(row) \
  "UPDATE clipCount SET files = files + (COALESCE(" ON_THIS_DISK(row) ", 0) >= " MOST_ELSEWHERE(row) ");" \
  " INSERT INTO clipCopies(name, size, volumeUUID, n) VALUES (" NAME_OF(row) ", " row ".size, " row     \
  ".volumeUUID, 1) ON CONFLICT (name, size, volumeUUID) DO UPDATE SET n = n + 1;"
#define MARK "(SELECT upTo FROM clipCount)"
#define CHANGED                                                                                               \
  "(old.id IS NOT new.id OR old.volumeUUID IS NOT new.volumeUUID OR old.relativePath IS NOT new.relativePath" \
  " OR old.size IS NOT new.size)"

struct Trigger {
  const char* name;
  const char* sql;
};

// The counts hold the files up to a mark, and the triggers follow the changes of those only: a new file costs no
// trigger, and is counted from its id on until the next fold moves the mark past it.
const Trigger totalTriggers[] = {
    {"clipCount_fileInsert",
     "AFTER INSERT ON file WHEN new.missing = 0 AND new.id <= " MARK " BEGIN " COMES("new") " END"},
    {"clipCount_fileDelete",
     "AFTER DELETE ON file WHEN old.missing = 0 AND old.id <= " MARK " BEGIN " LEAVES("old") " END"},
    {"clipCount_fileLeaves",
     "AFTER UPDATE OF id, volumeUUID, relativePath, size, missing ON file WHEN old.missing = 0 AND old.id <= " MARK
     " AND (NOT (new.missing = 0) OR " CHANGED ") BEGIN " LEAVES("old") " END"},
    {"clipCount_fileComes",
     "AFTER UPDATE OF id, volumeUUID, relativePath, size, missing ON file WHEN new.missing = 0 AND new.id <= " MARK
     " AND (NOT (old.missing = 0) OR " CHANGED ") BEGIN " COMES("new") " END"},
};

// The present files past the mark and up to ?1 (all above it when null), by name, size and disk: a walk of the
// newest rows only.
#define PAST_THE_MARK \
  "past AS (SELECT " NAME_OF("file") " AS name, size, volumeUUID, COUNT(*) AS n FROM file NOT INDEXED"          \
  " WHERE id > (SELECT upTo FROM clipCount) AND (?1 IS NULL OR id <= ?1) AND missing = 0 GROUP BY 1, 2, 3)"
// What the files past the mark add to the count: over each of their names and sizes, the most rows one disk holds
// with them, less the most without.
#define ADDED_PAST_THE_MARK                                                                                  \
  "SELECT COALESCE(SUM(most - was), 0) FROM (SELECT MAX(old + added) AS most, MAX(old) AS was FROM ("        \
  "SELECT p.name, p.size, COALESCE(c.n, 0) AS old, p.n AS added FROM past p LEFT JOIN clipCopies c"          \
  " ON c.name = p.name AND c.size = p.size AND c.volumeUUID = p.volumeUUID"                                  \
  " UNION ALL SELECT c.name, c.size, c.n, 0 FROM (SELECT DISTINCT name, size FROM past) k JOIN clipCopies c" \
  " ON c.name = k.name AND c.size = k.size) GROUP BY name, size)"

// The files past the mark counted in, the mark moved to the newest file; inside the caller's write.
void fold(DatabaseConnection& db) {
  qint64 newest = 0;
  {
    Query last = db.prepare("SELECT COALESCE(MAX(id), 0) FROM file");
    if (last.step()) newest = last.int64(0);
  }
  db.prepare("WITH " PAST_THE_MARK " UPDATE clipCount SET files = files + (" ADDED_PAST_THE_MARK ")")
      .bind(newest)
      .run();
  db.prepare("WITH " PAST_THE_MARK
             " INSERT INTO clipCopies(name, size, volumeUUID, n) SELECT name, size, volumeUUID, n FROM past WHERE true"
             " ON CONFLICT (name, size, volumeUUID) DO UPDATE SET n = n + excluded.n")
      .bind(newest)
      .run();
  db.prepare("UPDATE clipCount SET upTo = ?").bind(newest).run();
}

// Whether the counts' tables and triggers are all there, and how many ids the newest file is past the mark.
struct Kept {
  bool whole = false;
  qint64 behind = 0;
};

Kept kept(DatabaseConnection& db) {
  QSet<QString> present;
  {
    Query q = db.prepare("SELECT name FROM sqlite_master WHERE name GLOB 'clipCo*'");
    while (q.step()) present.insert(q.text(0));
  }
  Kept state;
  state.whole = present.contains(QStringLiteral("clipCount")) && present.contains(QStringLiteral("clipCopies")) &&
                present.size() == qsizetype(std::size(totalTriggers)) + 2;
  for (const Trigger& t : totalTriggers) state.whole = state.whole && present.contains(QString::fromLatin1(t.name));
  if (!state.whole) return state;
  Query marks = db.prepare("SELECT COUNT(*), COALESCE((SELECT MAX(id) FROM file), 0) - MAX(upTo) FROM clipCount");
  state.whole = marks.step() && marks.int64(0) == 1;
  if (state.whole) state.behind = marks.optionalInt64(1).value_or(0);
  return state;
}

// New, or a part lost: made again and counted once from the rows, in the same write.
void keep(DatabaseConnection& db) {
  if (kept(db).whole) return fold(db);
  const BulkWriteCache cache(db);
  QStringList triggers;
  {
    Query q = db.prepare("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name GLOB 'clipCount_*'");
    while (q.step()) triggers << q.text(0);
  }
  for (const QString& name : std::as_const(triggers))
    db.prepareOnce(QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(name)).run();
  db.execute("DROP TABLE IF EXISTS clipCopies");
  db.execute("DROP TABLE IF EXISTS clipCount");
  db.execute(
      "CREATE TABLE clipCopies (name TEXT NOT NULL, size INTEGER NOT NULL, volumeUUID TEXT NOT NULL,"
      " n INTEGER NOT NULL, PRIMARY KEY (name, size, volumeUUID)) WITHOUT ROWID");
  db.execute("CREATE TABLE clipCount (files INTEGER NOT NULL, upTo INTEGER NOT NULL)");
  for (const Trigger& t : totalTriggers) db.execute(("CREATE TRIGGER " + QByteArray(t.name) + ' ' + t.sql).constData());
  // Every row at once: the copies grouped in one pass, then the most of each name and size along their order.
  db.execute("INSERT INTO clipCopies(name, size, volumeUUID, n) SELECT " NAME_OF(
      "file") " AS name, size, volumeUUID,"
              " COUNT(*) FROM file WHERE missing = 0 GROUP BY 1, 2, 3");
  db.execute(
      "INSERT INTO clipCount(files, upTo) SELECT (SELECT COALESCE(SUM(most), 0) FROM (SELECT MAX(n) AS most FROM"
      " clipCopies GROUP BY name, size)), COALESCE((SELECT MAX(id) FROM file), 0)");
}

// The distinct disks of the file rows, missing ones included: one seek per disk along the disk and path index.
constexpr const char* disksOfFiles =
    "WITH RECURSIVE disk(uuid) AS (SELECT (SELECT volumeUUID FROM file ORDER BY volumeUUID LIMIT 1)"
    " UNION ALL SELECT (SELECT volumeUUID FROM file WHERE volumeUUID > disk.uuid ORDER BY volumeUUID LIMIT 1)"
    " FROM disk WHERE disk.uuid IS NOT NULL) SELECT COUNT(uuid) FROM disk";

}  // namespace

AppDatabase::Stats AppDatabase::stats() const {
  const Kept state = queue_->read([](DatabaseConnection& db) { return kept(db); });
  bool counted = state.whole;
  if (!state.whole || state.behind > 0) {
    try {
      queue_->write([](DatabaseConnection& db) { keep(db); });
      counted = true;
    } catch (const SQLite::Exception&) {
      // A library that cannot be written to (read only, its disk full) is counted from its rows.
    }
  }
  return queue_->read([&](DatabaseConnection& db) {
    Stats stats;
    if (counted) {
      // Files written since the fold are added as the fold would.
      Query files =
          db.prepare("WITH " PAST_THE_MARK " SELECT (SELECT files FROM clipCount) + (" ADDED_PAST_THE_MARK ")");
      files.bindOne(1, std::nullopt);
      if (files.step()) stats.files = int(files.optionalInt64(0).value_or(0));
    } else {
      Query files = db.prepare("SELECT SUM(n) FROM (SELECT MAX(n) AS n FROM (SELECT COUNT(*) AS n, size, " NAME_OF(
          "file") " AS name"
                  " FROM file WHERE missing = 0 GROUP BY volumeUUID, name, size) GROUP BY name, size)");
      if (files.step()) stats.files = int(files.optionalInt64(0).value_or(0));
    }
    Query volumes = db.prepare(disksOfFiles);
    if (volumes.step()) stats.volumes = int(volumes.optionalInt64(0).value_or(0));
    Query lastScan = db.prepare("SELECT MAX(lastScan) AS lastScan FROM volume");
    if (lastScan.step()) stats.lastScan = Row(lastScan).optionalDate("lastScan");
    return stats;
  });
}
