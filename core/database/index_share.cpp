/*
 * Passes a library from one computer to another through a shared folder: one side publishes a
 * snapshot of its database and its thumbnails, the other merges them into its own. The receiving
 * side copies the published database to a temporary file, checks that file, attaches it as src and
 * merges it in one transaction. Row ids differ between the two libraries, so rows are matched by
 * natural keys: volume uuid with relative path, project folder name, keyword text. The merge also
 * yields the pairs of published and local file ids, by which thumbnails are renamed as they are
 * copied, after the commit.
 */
#include "core/database/index_share.h"

#include "common/vantel_error.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_error.h"
#include "core/database/database_queue.h"
#include "core/database/online_copy.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

QString shown(const QString& path) { return QStringLiteral("« %1 »").arg(QDir::toNativeSeparators(path)); }

// Tests only that the folder is there, not that it holds a library; a share without one fails
// later, when it is received.
bool holdsShare(const QString& location) {
  return QFileInfo(location + QLatin1Char('/') + IndexShare::folderName()).isDir();
}

// What the merge reads of a published library.
const struct {
  // Each table and column the merge reads through src has to be listed here. One left out would
  // surface as an SQL error in the middle of the merge instead of a refusal that names what is
  // missing.
  const char* table;
  std::vector<const char*> columns;
} publishedShape[] = {
    {"volume", {"uuid", "name", "capacity", "lastSeen", "lastScan", "label"}},
    {"project", {"id", "name", "folderName", "validated"}},
    {"file",
     {"id", "volumeUUID", "relativePath", "projectID", "kind", "size", "modified", "captureDate", "camera", "duration",
      "width", "height", "fps", "codec", "xxh64", "missing", "probed"}},
    {"keyword", {"id", "text"}},
    {"fileKeyword", {"fileID", "keywordID"}},
    {"aiInfo", {"fileID", "description", "model", "date"}},
    {"removedKeyword", {"volumeUUID", "relativePath", "text", "date"}},
};

[[noreturn]] void refused(const QString& library, const QString& why) {
  throw VantelError(QStringLiteral("la copie publiée ") + shown(library) + QStringLiteral(" est refusée : ") + why);
}

// Returns the first column of every row as text. An error becomes a value starting with "!", at
// the end of whatever was read before it, so callers that compare with an exact expected list
// refuse on errors without a separate test.
QStringList column(sqlite3* db, const char* sql, const char* argument = nullptr) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
    return {QStringLiteral("!") + QString::fromUtf8(sqlite3_errmsg(db))};
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  // SQLITE_STATIC makes no copy of the text: the argument has to outlive the statement, which is
  // finalized when this function returns.
  if (argument) sqlite3_bind_text(raw, 1, argument, -1, SQLITE_STATIC);
  QStringList values;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(raw)) == SQLITE_ROW)
    values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
  if (step != SQLITE_DONE) values << QStringLiteral("!") + QString::fromUtf8(sqlite3_errmsg(db));
  return values;
}

// Restores a connection's safety switches as they were when the merge took it.
class Guarded {
 public:
  explicit Guarded(sqlite3* db) : db_(db) {
    // A value of -1 changes nothing and only reports the current setting, so both are saved before
    // either is altered.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive_);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted_);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  }
  ~Guarded() {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, defensive_, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, trusted_, nullptr);
  }

 private:
  sqlite3* db_;
  int defensive_ = 0;
  int trusted_ = 1;
};

// A null argument means the statement has no parameter, while an empty but non-null string is
// still bound. The ids are gathered in full before returning, so the caller can then change the
// tables they came from.
QList<qint64> ids(DatabaseConnection& c, const char* sql, const QString& argument = QString()) {
  Query q = c.prepare(sql);
  if (!argument.isNull()) q.bind(argument);
  QList<qint64> out;
  while (q.step()) out << q.int64(0);
  return out;
}

qint64 single(DatabaseConnection& c, const char* sql) {
  Query q = c.prepare(sql);
  return q.step() ? q.int64(0) : 0;
}

struct Merged {
  int added = 0;
  QList<IndexShare::ThumbnailLink> mapping;
};

// The later of two dates, absent only when both are: a disk never scanned on either side stays never scanned.
#define LATER(column)                                                                                                 \
  "CASE WHEN volume." column " IS NULL THEN excluded." column " WHEN excluded." column " IS NULL THEN volume." column \
  " ELSE max(volume." column ", excluded." column ") END"

// Runs inside the caller's transaction with the published library attached as src. The order of
// the steps matters: what is to be reindexed is often known only by comparing both sides before a
// statement makes them equal.
Merged merge(DatabaseConnection& c) {
  QSet<qint64> reindex;
  QStringList newer;
  {
    // Volumes unknown here or scanned more recently by the publisher, a missing scan date counting
    // as 0: 200 there against 100 here is newer, 100 against 100 is not. This has to be read
    // before the volumes are merged, since that raises the local lastScan to the later date and
    // the comparison would then find nothing.
    Query q = c.prepare(
        "SELECT s.uuid FROM src.volume s LEFT JOIN main.volume m ON m.uuid = s.uuid"
        " WHERE m.uuid IS NULL OR coalesce(s.lastScan, 0) > coalesce(m.lastScan, 0) ORDER BY s.uuid");
    while (q.step()) newer << q.text(0);
  }
  // The local capacity and label win when present, and the name follows the more recent scan.
  // Expressions in SET see the row as it was before the update, so the name still compares with
  // the old lastScan. LATER tests for null because SQLite's two-argument max() returns null as
  // soon as one side is null: null and 500 must give 500. "WHERE true" keeps the parser from
  // reading ON CONFLICT as the ON of a join.
  c.execute(
      "INSERT INTO main.volume (uuid, name, capacity, lastSeen, lastScan, label)"
      " SELECT uuid, name, capacity, lastSeen, lastScan, label FROM src.volume WHERE true"
      " ON CONFLICT (uuid) DO UPDATE SET"
      " name = CASE WHEN coalesce(excluded.lastScan, 0) > coalesce(volume.lastScan, 0) THEN excluded.name"
      " ELSE volume.name END,"
      " capacity = coalesce(volume.capacity, excluded.capacity),"
      " lastSeen = " LATER("lastSeen") ","
      " lastScan = " LATER("lastScan") ","
      " label = coalesce(volume.label, excluded.label)");

  // A project whose folder name exists here is left as it is, name and validated included.
  c.execute(
      "INSERT INTO main.project (name, folderName, validated) SELECT name, folderName, validated FROM src.project s"
      " WHERE NOT EXISTS (SELECT 1 FROM main.project m WHERE m.folderName = s.folderName)");
  const qint64 before = single(c, "SELECT count(*) FROM main.file");
  // Taken before the insert: the rows added next get ids above it, which is how they are found
  // again for reindexing.
  const qint64 highest = single(c, "SELECT coalesce(max(id), 0) FROM main.file");
  // Only files absent here by volume and path are added. The published projectID means nothing in
  // this library, so it is translated through the folder name: project 3 there and project 9 here
  // with the same folderName gives 9. A file without a project gets null.
  c.execute(
      "INSERT INTO main.file (volumeUUID, relativePath, projectID, kind, size, modified, captureDate, camera,"
      " duration, width, height, fps, codec, xxh64, missing, probed)"
      " SELECT s.volumeUUID, s.relativePath,"
      " (SELECT mp.id FROM main.project mp JOIN src.project sp ON sp.folderName = mp.folderName"
      "  WHERE sp.id = s.projectID),"
      " s.kind, s.size, s.modified, s.captureDate, s.camera, s.duration, s.width, s.height, s.fps, s.codec,"
      " s.xxh64, s.missing, s.probed FROM src.file s"
      " WHERE NOT EXISTS (SELECT 1 FROM main.file m WHERE m.volumeUUID = s.volumeUUID"
      "  AND m.relativePath = s.relativePath)");
  const qint64 after = single(c, "SELECT count(*) FROM main.file");
  Query added = c.prepare("SELECT id FROM main.file WHERE id > ?");
  added.bind(highest);
  while (added.step()) reindex.insert(added.int64(0));

  for (const QString& uuid : newer) {
    // Takes in all local files of the volume, including those the publisher does not have.
    for (qint64 id : ids(c, "SELECT id FROM main.file WHERE volumeUUID = ?", uuid)) reindex.insert(id);
    // For a volume the publisher scanned later, its size, modified and missing replace the local
    // ones outright. The other details replace them only when not null, so a file the publisher
    // has not probed does not erase what is known here, and probed never goes back down. The local
    // projectID and kind are not touched.
    c.prepare(
         "UPDATE main.file AS m SET size = s.size, modified = s.modified, missing = s.missing,"
         " captureDate = coalesce(s.captureDate, m.captureDate), camera = coalesce(s.camera, m.camera),"
         " duration = coalesce(s.duration, m.duration), width = coalesce(s.width, m.width),"
         " height = coalesce(s.height, m.height), fps = coalesce(s.fps, m.fps), codec = coalesce(s.codec, m.codec),"
         " xxh64 = coalesce(s.xxh64, m.xxh64), probed = max(m.probed, s.probed)"
         " FROM src.file AS s WHERE m.volumeUUID = ? AND s.volumeUUID = m.volumeUUID"
         " AND s.relativePath = m.relativePath")
        .bind(uuid)
        .run();
  }

  c.execute(
      "INSERT INTO main.removedKeyword (volumeUUID, relativePath, text, date)"
      " SELECT s.volumeUUID, s.relativePath, s.text, s.date FROM src.removedKeyword s"
      " WHERE NOT EXISTS (SELECT 1 FROM main.removedKeyword m WHERE m.volumeUUID = s.volumeUUID"
      "  AND m.relativePath = s.relativePath AND m.text = s.text AND m.date >= s.date)");
  const char* removedLinks =
      "SELECT fk.fileID, fk.keywordID FROM main.fileKeyword fk JOIN main.keyword k ON k.id = fk.keywordID"
      " JOIN main.file f ON f.id = fk.fileID JOIN main.removedKeyword r ON r.volumeUUID = f.volumeUUID"
      " AND r.relativePath = f.relativePath AND r.text = k.text";
  // Has to run before the DELETE below, after which the removed links can no longer tell which
  // files they belonged to.
  for (qint64 id : ids(c,
                       "SELECT DISTINCT fk.fileID FROM main.fileKeyword fk JOIN main.keyword k ON k.id = fk.keywordID"
                       " JOIN main.file f ON f.id = fk.fileID JOIN main.removedKeyword r ON r.volumeUUID = f.volumeUUID"
                       " AND r.relativePath = f.relativePath AND r.text = k.text"))
    reindex.insert(id);
  // By now main.removedKeyword also holds removals made by the publisher, so these reach local
  // links too. No date is compared: a recorded removal takes the link away whenever the link was
  // made.
  c.prepareOnce(QStringLiteral("DELETE FROM main.fileKeyword WHERE (fileID, keywordID) IN (") +
                QLatin1String(removedLinks) + QLatin1Char(')'))
      .run();

  c.execute("INSERT INTO main.keyword (text) SELECT text FROM src.keyword");
  // Finds the files about to gain a keyword, so it runs after the keyword texts are in and before
  // the links are. It does not look at removals, and can therefore name a file whose link is
  // withheld below.
  for (qint64 id : ids(c,
                       "SELECT DISTINCT mf.id FROM src.fileKeyword sfk JOIN src.file sf ON sf.id = sfk.fileID"
                       " JOIN src.keyword sk ON sk.id = sfk.keywordID"
                       " JOIN main.file mf ON mf.volumeUUID = sf.volumeUUID AND mf.relativePath = sf.relativePath"
                       " JOIN main.keyword mk ON mk.text = sk.text"
                       " WHERE NOT EXISTS (SELECT 1 FROM main.fileKeyword x WHERE x.fileID = mf.id"
                       "  AND x.keywordID = mk.id)"))
    reindex.insert(id);
  // Same condition as the aiInfo insert below, evaluated first because afterwards the dates would
  // be equal and no file would be found.
  for (qint64 id : ids(c,
                       "SELECT mf.id FROM src.aiInfo sa JOIN src.file sf ON sf.id = sa.fileID"
                       " JOIN main.file mf ON mf.volumeUUID = sf.volumeUUID AND mf.relativePath = sf.relativePath"
                       " LEFT JOIN main.aiInfo ma ON ma.fileID = mf.id WHERE ma.fileID IS NULL OR sa.date > ma.date"))
    reindex.insert(id);
  // Both ids are translated, the file by volume and path, the keyword by its text. A removal known
  // on either side withholds the link; without that test, the links deleted above would come back
  // from the publisher.
  c.execute(
      "INSERT INTO main.fileKeyword (fileID, keywordID)"
      " SELECT mf.id, mk.id FROM src.fileKeyword sfk JOIN src.file sf ON sf.id = sfk.fileID"
      " JOIN src.keyword sk ON sk.id = sfk.keywordID"
      " JOIN main.file mf ON mf.volumeUUID = sf.volumeUUID AND mf.relativePath = sf.relativePath"
      " JOIN main.keyword mk ON mk.text = sk.text"
      " WHERE NOT EXISTS (SELECT 1 FROM main.removedKeyword r WHERE r.volumeUUID = mf.volumeUUID"
      "  AND r.relativePath = mf.relativePath AND r.text = mk.text)");
  // The more recent description wins; on equal dates the local one stays.
  c.execute(
      "INSERT INTO main.aiInfo (fileID, description, model, date)"
      " SELECT mf.id, sa.description, sa.model, sa.date FROM src.aiInfo sa JOIN src.file sf ON sf.id = sa.fileID"
      " JOIN main.file mf ON mf.volumeUUID = sf.volumeUUID AND mf.relativePath = sf.relativePath WHERE true"
      " ON CONFLICT (fileID) DO UPDATE SET description = excluded.description, model = excluded.model,"
      " date = excluded.date WHERE excluded.date > aiInfo.date");

  Merged merged;
  merged.added = int(after - before);
  // Covers every published file that has a local row, not only those just added, so a later
  // receive can still bring thumbnails that an earlier one did not.
  Query map = c.prepare(
      "SELECT sf.volumeUUID, sf.id, mf.id FROM src.file sf JOIN main.file mf ON mf.volumeUUID = sf.volumeUUID"
      " AND mf.relativePath = sf.relativePath ORDER BY sf.id");
  while (map.step()) merged.mapping.append({map.text(0), map.int64(1), map.int64(2)});
  // Left to the end so that each file is reindexed once, from its final details, keywords and
  // description. The set absorbs files reported by several steps.
  for (qint64 id : reindex) AppDatabase::reindex(c, id);
  return merged;
}

// A thumbnail on its way in stands beside its name, and is never taken for one.
constexpr QLatin1StringView copying(".part");

// Copied beside its name, flushed, then moved in: neither a power cut nor a pulled disk leaves a cut picture under
// its name, here or on the computers that take it from here. False when it is not in place.
bool copyWhole(const QString& from, const QString& to) {
  // In the same folder as the final name, so the last step is a move within one folder and not a
  // second copy.
  const QString part = to + copying;
  try {
    FileHandle in = FileHandle::openRead(from);
    FileHandle out = FileHandle::create(part);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (qint64 n; (n = in.read(buffer.data(), buffer.size())) > 0;) out.write(buffer.constData(), n);
    // The content has to reach the disk before the move; otherwise a power cut could leave the
    // final name on a picture that was never fully written.
    out.flushToMedium();
    out.close();
    FileIO::moveNoReplace(part, to);
    return true;
  } catch (const FileError&) {
    // A picture that fails is skipped without ending the pass. As its name stays absent from the
    // destination, the next pass tries it again.
    FileIO::removeFile(part);
    return false;
  }
}

// The names of a folder of thumbnails moved in by copyWhole reach the disk, or the copy is not said made.
void syncThumbnails(const QString& folder) {
  try {
    FileIO::syncFolder(folder);
  } catch (const FileError& e) {
    throw VantelError(QStringLiteral("Vignettes non écrites jusqu'au disque dans ") + shown(folder) +
                      QStringLiteral(" : ") + e.description());
  }
}

}  // namespace

QString IndexShare::folderName() { return QStringLiteral("Vantel-Partage"); }

// Accepts a single folder entry and nothing that could lead elsewhere once joined to a folder:
// "a..b" passes, while "..", "a/b" and an empty name do not.
bool IndexShare::plainName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
         name != QLatin1String(".") && name != QLatin1String("..");
}

// Requires each part between slashes to be a real name. "DCIM/a.mov" passes; "/a" and "a//b" fail
// on an empty part, "DCIM/../a" on "..".
bool IndexShare::plainRelativePath(const QByteArray& path) {
  if (path.isEmpty() || path.contains('\0')) return false;
  for (const QByteArray& part : path.split('/'))
    if (part.isEmpty() || part == "." || part == "..") return false;
  return true;
}

// Returns the folder that contains the share, not the share itself, whereas receive() expects the
// share folder. Each location is tried first, then its direct entries, and no deeper; locations
// are taken in the order given.
std::optional<QString> IndexShare::find(const QStringList& locations) {
  for (const QString& location : locations) {
    if (holdsShare(location)) return location;
    QStringList entries;
    for (const QFileInfo& entry : QDir(location).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
      entries << entry.absoluteFilePath();
    // Sorted by UTF-8 bytes so that the choice between several shares does not depend on the order
    // or the locale in which the folder is listed.
    std::sort(entries.begin(), entries.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    for (const QString& entry : entries)
      if (holdsShare(entry)) return entry;
  }
  return std::nullopt;
}

// Returns the share folder. The library goes in place before the thumbnails, and a thumbnail that
// cannot be copied does not undo the publication.
QString IndexShare::publish(AppDatabase& db, const QString& thumbnails, const QString& to) {
  QString share = QDir(to).filePath(folderName());
  const QString sharedThumbs = share + QStringLiteral("/Thumbnails");
  if (!QDir().mkpath(sharedThumbs))
    throw VantelError(QStringLiteral("Impossible de créer le dossier ") + shown(sharedThumbs));
  const QString part = share + QStringLiteral("/vantel.sqlite.part");
  // A publication cut short can have left this file behind; the copy starts from nothing.
  QFile::remove(part);
  const int result = db.queue().read([&](DatabaseConnection& c) { return OnlineCopy::into(c, part); });
  if (result != SQLITE_OK)
    throw VantelError(QStringLiteral("Écriture de ") + shown(part) + QStringLiteral(" inachevée : ") +
                      DatabaseError::codeText(result));
  // Receivers read the copy with an untrusted schema, which refuses indexes on JSON functions; theirs are made
  // again when their own library opens.
  try {
    // The connection lives only within this block, so it is closed, with any pending SQLite work
    // on the file done, before the file takes its final name.
    DatabaseConnection copy(part, SQLite::OPEN_READWRITE);
    copy.execute("DROP INDEX IF EXISTS ingestFile_fp_size");
  } catch (const SQLite::Exception& e) {
    throw VantelError(QStringLiteral("Écriture de ") + shown(part) + QStringLiteral(" inachevée : ") +
                      DatabaseError::describe(e));
  }
  const QString published = share + QStringLiteral("/vantel.sqlite");
  // rename() replaces an existing file in one step: a receiver opening the name finds the previous
  // library or the new one, never a mixture. QFile::rename would refuse because the name is taken.
  if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(published).constData()) != 0)
    throw VantelError(QStringLiteral("Impossible de mettre en place ") + shown(published));
  try {
    FileIO::syncFolder(share);
  } catch (const FileError& e) {
    throw VantelError(QStringLiteral("Impossible de mettre en place ") + shown(published) + QStringLiteral(" : ") +
                      e.description());
  }
  const QStringList present = QDir(sharedThumbs).entryList(QDir::Files | QDir::Hidden);
  // Thumbnails are compared by name alone; one already in the share is not copied again, even if
  // its content differs.
  const QSet<QString> there(present.begin(), present.end());
  bool moved = false;
  for (const QString& name : QDir(thumbnails).entryList(QDir::Files | QDir::Hidden))
    if (plainName(name) && !name.endsWith(copying) && !there.contains(name))
      moved |= copyWhole(thumbnails + QLatin1Char('/') + name, sharedThumbs + QLatin1Char('/') + name);
  if (moved) syncThumbnails(sharedThumbs);
  return share;
}

// Throws unless the library is intact, has the tables and columns the merge needs and holds only
// relative paths that stay below their root. The integrity check comes first, since the later
// queries rely on a readable file. Nothing is written to the library.
void IndexShare::checkPublished(const QString& library) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(QFile::encodeName(library).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // SQLite usually hands back a handle even when opening fails, and it still has to be closed, so
  // this stands before the result is tested. Being declared first, it also closes after the
  // statement further down is finalized.
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(raw, sqlite3_close_v2);
  if (opened != SQLITE_OK) refused(library, DatabaseError::codeText(opened));
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_exec(raw, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
  // A healthy database answers with the single row "ok"; otherwise the first problem found is
  // quoted in the refusal.
  const QStringList integrity = column(raw, "PRAGMA integrity_check");
  if (integrity != QStringList{QStringLiteral("ok")})
    refused(library, QStringLiteral("elle n'est pas intacte (") + integrity.value(0) + QLatin1Char(')'));
  for (const auto& shape : publishedShape) {
    // The name has to belong to an ordinary table. A view would pass a test by name, yet run its
    // own query each time the merge reads it.
    if (column(raw, "SELECT type FROM sqlite_schema WHERE name = ?", shape.table) !=
        QStringList{QStringLiteral("table")})
      refused(library, QStringLiteral("la table ") + QLatin1String(shape.table) + QStringLiteral(" manque"));
    const QStringList columns = column(raw, "SELECT name FROM pragma_table_info(?)", shape.table);
    for (const char* name : shape.columns)
      if (!columns.contains(QLatin1String(name)))
        refused(library, QStringLiteral("la colonne ") + QLatin1String(shape.table) + QLatin1Char('.') +
                             QLatin1String(name) + QStringLiteral(" manque"));
  }
  // Every path of another computer is later joined to a disk's folder here: one that could leave it refuses all.
  sqlite3_stmt* paths = nullptr;
  if (sqlite3_prepare_v2(raw, "SELECT relativePath FROM file UNION ALL SELECT relativePath FROM removedKeyword", -1,
                         &paths, nullptr) != SQLITE_OK)
    refused(library, DatabaseError::codeText(sqlite3_errcode(raw)));
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> pathsStatement(paths, sqlite3_finalize);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(paths)) == SQLITE_ROW) {
    // Read as bytes with their length, so a zero byte inside the path is seen instead of ending
    // it. A null path arrives empty and is refused as well.
    const QByteArray path(reinterpret_cast<const char*>(sqlite3_column_blob(paths, 0)), sqlite3_column_bytes(paths, 0));
    if (!plainRelativePath(path))
      refused(library, QStringLiteral("le chemin « %1 » sort de son disque").arg(QString::fromUtf8(path)));
  }
  // A read that stops on an error has not shown every path, so it refuses the library too.
  if (step != SQLITE_DONE) refused(library, DatabaseError::codeText(sqlite3_errcode(raw)));
}

// Takes the share folder and returns the number of files added; files merely updated are not
// counted. The merge is committed before the thumbnails are handled, so an error thrown after it
// leaves the merged library in place.
int IndexShare::receive(const QString& from, AppDatabase& db, const QString& thumbnails) {
  // Working on a private copy means that the file checked is the file merged, even if the
  // publisher replaces its library meanwhile. The unique name keeps two receptions apart.
  const QString temporary = QDir::tempPath() + QStringLiteral("/vantel-partage-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".sqlite");
  const QString published = from + QStringLiteral("/vantel.sqlite");
  if (!QFile::copy(published, temporary)) throw VantelError(QStringLiteral("Impossible de copier ") + shown(published));
  // The copy and what SQLite made beside it while reading it.
  struct Remove {
    QString path;
    ~Remove() {
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + QLatin1String(suffix));
    }
  } remove{temporary};
  checkPublished(temporary);

  // No transaction may be open around this work: SQLite refuses to detach a database that a
  // transaction is still using. The merge opens its own, inside the attachment.
  const Merged merged = db.queue().writeWithoutTransaction([&](DatabaseConnection& c) {
    // Declared before the attachment so that the connection's settings are restored only after src
    // has been detached, on success or failure.
    const Guarded guard(c.sqlite().getHandle());
    c.prepare("ATTACH DATABASE ? AS src").bind(temporary).run();
    try {
      Merged result;
      {
        // IMMEDIATE takes the write lock at once instead of midway through the merge. The inner
        // block ends the transaction before DETACH; if merge() throws, leaving the block rolls
        // everything back.
        SQLite::Transaction transaction(c.sqlite(), SQLite::TransactionBehavior::IMMEDIATE);
        result = merge(c);
        transaction.commit();
      }
      c.execute("DETACH DATABASE src");
      return result;
    } catch (...) {
      // Called directly on the handle with its result ignored, so that a failing detach cannot
      // replace the error being rethrown.
      sqlite3_exec(c.sqlite().getHandle(), "DETACH DATABASE src", nullptr, nullptr, nullptr);
      throw;
    }
  });

  if (!QDir().mkpath(thumbnails))
    throw VantelError(QStringLiteral("Impossible de créer le dossier ") + shown(thumbnails));
  const QString shared = from + QStringLiteral("/Thumbnails");
  copyThumbnails(merged.mapping, QDir(shared).entryList(QDir::Files | QDir::Hidden), shared, thumbnails);
  return merged.added;
}

// Thumbnail names read as volume, file id and a last piece, joined by "_". With a link from
// published id 12 to local id 40 on volume ABC, "ABC_12_0.jpg" is found under the key "ABC_12" and
// copied as "ABC_40_0.jpg". Names without a link are ignored. Returns the number copied.
int IndexShare::copyThumbnails(const QList<ThumbnailLink>& mapping, const QStringList& names, const QString& shared,
                               const QString& local) {
  QHash<QString, qint64> lookup;
  for (const ThumbnailLink& link : mapping) {
    // A slash cannot stand in a file name, so the key spells it "%2F", as the thumbnail names must
    // for a match.
    const QString key = QString(link.volumeUUID).replace(QLatin1Char('/'), QStringLiteral("%2F")) + QLatin1Char('_') +
                        QString::number(link.publishedID);
    if (!lookup.contains(key)) lookup.insert(key, link.localID);
  }
  int copied = 0;
  for (const QString& name : names) {
    if (!plainName(name) || name.endsWith(copying)) continue;
    const QStringList pieces = name.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // Volume, id and last piece are the minimum; a volume that itself contains "_" simply gives
    // more pieces, rejoined below.
    if (pieces.size() < 3) continue;
    const auto found = lookup.constFind(pieces.mid(0, pieces.size() - 1).join(QLatin1Char('_')));
    if (found == lookup.constEnd()) continue;
    const QString renamed = pieces.mid(0, pieces.size() - 2).join(QLatin1Char('_')) + QLatin1Char('_') +
                            QString::number(*found) + QLatin1Char('_') + pieces.last();
    if (!plainName(renamed)) continue;
    const QString target = local + QLatin1Char('/') + renamed;
    // A thumbnail already here is kept. exists() follows links and answers false for a broken one,
    // hence the second test.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) continue;
    if (copyWhole(shared + QLatin1Char('/') + name, target)) ++copied;
  }
  // One flush of the folder covers all the names moved in, and is skipped when there are none.
  if (copied > 0) syncThumbnails(local);
  return copied;
}
