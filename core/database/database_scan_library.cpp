#include "core/database/database_scan_library.h"

#include "core/database/app_database.h"
#include "core/database/disk_check_files.h"
#include "core/database/file_table.h"
#include "core/database/record_table.h"
#include "core/database/row.h"
#include "core/volumes/volume_scanner.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

FileRecord toRecord(const QString& uuid, const ScanLibrary::Row& r) {
  FileRecord f = r.file;
  f.volumeUUID = uuid;
  return f;
}

// The first folder of a path (empty names left out, as a split would), none for a file at the top.
QStringView topFolder(const QString& relativePath) {
  qsizetype start = 0;
  while (start < relativePath.size() && relativePath.at(start) == QLatin1Char('/')) ++start;
  const qsizetype slash = relativePath.indexOf(QLatin1Char('/'), start);
  if (slash < 0) return {};
  // A name followed only by slashes is the path's one part.
  qsizetype rest = slash;
  while (rest < relativePath.size() && relativePath.at(rest) == QLatin1Char('/')) ++rest;
  if (rest == relativePath.size()) return {};
  return QStringView(relativePath).mid(start, slash - start);
}

QString fileName(const QString& relativePath) { return relativePath.section(QLatin1Char('/'), -1); }

// A disk check may store a file's digest, and a peer or an import a clip's facts, while its folder is probed: the
// row the scan read before has none, and writing it back whole would drop them. A changed file (another size or
// date) loses them, as the scan meant.
void keepStoredFacts(DatabaseConnection& db, FileRecord& record) {
  if (!record.id) return;
  Query q = db.prepare("SELECT * FROM file WHERE id = ?");
  q.bind(*record.id);
  if (!q.step()) return;
  const FileRecord stored = Records::Mapping<FileRecord>::fromRow(Row(q));
  if (stored.size != record.size || stored.modified != record.modified) return;
  const auto keep = [](auto& mine, const auto& theirs) {
    if (!mine) mine = theirs;
  };
  keep(record.xxh64, stored.xxh64);
  keep(record.captureDate, stored.captureDate);
  keep(record.camera, stored.camera);
  keep(record.duration, stored.duration);
  keep(record.width, stored.width);
  keep(record.height, stored.height);
  keep(record.fps, stored.fps);
  keep(record.codec, stored.codec);
}

std::optional<qint64> rowOf(DatabaseConnection& db, const QString& uuid, const QString& relativePath) {
  Query q = db.prepare("SELECT id FROM file WHERE volumeUUID = ? AND relativePath = ?");
  q.bind(uuid, relativePath);
  if (!q.step()) return std::nullopt;
  return q.int64(0);
}

void forgetRow(DatabaseConnection& db, qint64 id) {
  db.prepare("DELETE FROM fileFTS WHERE rowid = ?").bind(id).run();
  Records::remove<FileRecord>(db, id);
}

void markMissing(DatabaseConnection& db, qint64 id, const QDateTime& now) {
  db.prepare("INSERT OR IGNORE INTO missingSince(fileID, date) VALUES (?, ?)").bind(id, now).run();
}

struct Candidate {
  qint64 id;
  QString path;
  QString name;
  qint64 size;
  QDateTime modified;
  std::optional<QString> xxh64;
};

bool matches(const Candidate& a, const Candidate& b) {
  return a.size == b.size && (a.name == b.name || std::abs(a.modified.msecsTo(b.modified)) < 2000);
}

// A missing row takes its keywords, description and hash over to the one present file that matches it, when that
// file matches no other missing row.
int relinkMoved(DatabaseConnection& db, const QString& uuid,
                const std::function<bool(const QString& relativePath)>& uncertain) {
  QList<Candidate> missing;
  QJsonArray sizes;
  {
    Query q =
        db.prepare("SELECT id, relativePath, size, modified, xxh64 FROM file WHERE volumeUUID = ? AND missing = 1");
    q.bind(uuid);
    while (q.step()) {
      if (uncertain(q.text(1))) continue;
      missing.append(
          {q.int64(0), q.text(1), fileName(q.text(1)), q.int64(2), Row(q).date("modified"), q.optionalText(4)});
      sizes.append(q.int64(2));
    }
  }
  if (missing.isEmpty()) return 0;
  QMultiHash<qint64, Candidate> candidates;
  QMultiHash<qint64, const Candidate*> missingBySize;
  for (const Candidate& m : missing) missingBySize.insert(m.size, &m);
  {
    Query q = db.prepare(
        "SELECT id, relativePath, size, modified, xxh64 FROM file WHERE volumeUUID = ? AND missing = 0 "
        "AND size IN (SELECT value FROM json_each(?))");
    q.bind(uuid, QString::fromUtf8(QJsonDocument(sizes).toJson(QJsonDocument::Compact)));
    while (q.step())
      candidates.insert(q.int64(2), {q.int64(0), q.text(1), fileName(q.text(1)), q.int64(2), Row(q).date("modified"),
                                     q.optionalText(4)});
  }
  int count = 0;
  for (const Candidate& m : missing) {
    const Candidate* match = nullptr;
    int found = 0;
    for (auto it = candidates.constFind(m.size); it != candidates.cend() && it.key() == m.size; ++it)
      if (matches(m, *it)) {
        match = &*it;
        ++found;
      }
    if (found != 1) continue;
    int back = 0;
    for (auto it = missingBySize.constFind(m.size); it != missingBySize.cend() && it.key() == m.size; ++it)
      if (matches(**it, *match)) ++back;
    if (back != 1) continue;
    db.prepare("UPDATE OR IGNORE fileKeyword SET fileID = ? WHERE fileID = ?").bind(match->id, m.id).run();
    db.prepare("UPDATE OR IGNORE aiInfo SET fileID = ? WHERE fileID = ?").bind(match->id, m.id).run();
    if (!match->xxh64 && m.xxh64) db.prepare("UPDATE file SET xxh64 = ? WHERE id = ?").bind(*m.xxh64, match->id).run();
    // The same bytes moved: a copy a check found bad is still bad at its new place, until a check reads it sound.
    db.prepare("UPDATE OR IGNORE damagedCopy SET relativePath = ? WHERE volumeUUID = ? AND relativePath = ?")
        .bind(match->path, uuid, m.path)
        .run();
    db.prepare("DELETE FROM damagedCopy WHERE volumeUUID = ? AND relativePath = ?").bind(uuid, m.path).run();
    forgetRow(db, m.id);
    AppDatabase::reindex(db, match->id);
    ++count;
  }
  return count;
}

int forgetConfirmedMissing(DatabaseConnection& db, const QString& uuid, const QDateTime& before,
                           const std::function<bool(const QString& relativePath)>& uncertain) {
  QList<qint64> ids;
  QStringList paths;
  {
    Query q = db.prepare(
        "SELECT f.id, f.relativePath FROM file f JOIN missingSince m ON m.fileID = f.id "
        "WHERE f.volumeUUID = ? AND f.missing = 1 AND m.date < ?");
    q.bind(uuid, before);
    while (q.step())
      if (!uncertain(q.text(1))) {
        ids.append(q.int64(0));
        paths.append(q.text(1));
      }
  }
  // A card's copy found gone stops counting before its row goes, not only at the next check of the disk.
  DiskCheckFiles::markGone(db, uuid, paths);
  for (qint64 id : ids) forgetRow(db, id);
  return int(ids.size());
}

}  // namespace

DatabaseScanLibrary::DatabaseScanLibrary(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

void DatabaseScanLibrary::upsertVolume(const VolumeIdentity& volume, std::optional<qint64> capacity) {
  db_->upsertVolume(volume, capacity);
}

std::optional<QString> DatabaseScanLibrary::resumePoint(const QString& uuid) {
  return db_->queue().read([&](DatabaseConnection& db) -> std::optional<QString> {
    Query q = db.prepare("SELECT lastFolder FROM scanState WHERE volumeUUID = ?");
    q.bind(uuid);
    if (!q.step()) return std::nullopt;
    return q.text(0);
  });
}

void DatabaseScanLibrary::saveResumePoint(const QString& uuid, const QString& folder) {
  db_->queue().write([&](DatabaseConnection& db) {
    db.prepare("INSERT OR REPLACE INTO scanState(volumeUUID, lastFolder) VALUES (?, ?)").bind(uuid, folder).run();
  });
}

QList<ScanLibrary::Row> DatabaseScanLibrary::folderRows(const QString& uuid, const QString& folder) {
  return db_->queue().read([&](DatabaseConnection& db) {
    // A range over the byte order: exactly the paths that begin with folder + "/" ("0" follows "/"), read through
    // the (volumeUUID, relativePath) index.
    Query q = folder.isEmpty()
                  ? db.prepare("SELECT * FROM file WHERE volumeUUID = ? AND instr(relativePath, '/') = 0")
                  : db.prepare("SELECT * FROM file WHERE volumeUUID = ? AND relativePath >= ? AND relativePath < ?");
    if (folder.isEmpty())
      q.bind(uuid);
    else
      q.bind(uuid, folder + QLatin1Char('/'), folder + QLatin1Char('0'));
    QList<Row> rows;
    while (q.step()) rows.append({Records::Mapping<FileRecord>::fromRow(::Row(q))});
    return rows;
  });
}

void DatabaseScanLibrary::writeFolder(const QString& uuid, QList<Row>& writes, const QList<Row>& gone) {
  QList<Row> stored = writes;
  db_->queue().write([&](DatabaseConnection& db) {
    QHash<QString, qint64> projects;  // a folder's files mostly share their project
    QList<qint64> written;
    written.reserve(stored.size());
    for (Row& row : stored) {
      if (!row.file.projectID)
        if (const std::optional<QString> project = VolumeScanner::projectFolder(row.file.relativePath)) {
          auto it = projects.constFind(*project);
          if (it == projects.constEnd()) it = projects.insert(*project, AppDatabase::projectID(db, *project));
          row.file.projectID = *it;
        }
      FileRecord record = toRecord(uuid, row);
      const bool known = record.id.has_value();
      // Recorded by an import since the scan read the folder: what the import wrote stands, the next scan compares.
      if (!known)
        if (const std::optional<qint64> id = rowOf(db, uuid, record.relativePath)) {
          row.file.id = id;
          continue;
        }
      keepStoredFacts(db, record);
      if (!known || !Records::update(db, record, *record.id)) Records::insert(db, record);
      row.file.id = record.id;
      row.file.xxh64 = record.xxh64;
      if (known) db.prepare("DELETE FROM missingSince WHERE fileID = ?").bind(*record.id).run();
      written.append(*record.id);
    }
    // The folder's full-text rows in one pass, each table read once for all of them.
    AppDatabase::reindex(db, written);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Row& row : gone) {
      if (!row.file.id) continue;
      FileRecord record = toRecord(uuid, row);
      keepStoredFacts(db, record);
      Records::update(db, record, *row.file.id);
      markMissing(db, *row.file.id, now);
    }
  });
  writes = stored;  // ids and project links only once committed
}

int DatabaseScanLibrary::close(const QString& uuid, const QStringList& topFolders, const QDateTime& started,
                               const std::function<bool(const QString& relativePath)>& uncertain) {
  const QSet<QString> folders(topFolders.begin(), topFolders.end());
  return db_->queue().write([&](DatabaseConnection& db) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<qint64> gone;
    {
      Query q = db.prepare("SELECT id, relativePath FROM file WHERE volumeUUID = ? AND missing = 0");
      q.bind(uuid);
      while (q.step()) {
        const QString path = q.text(1);
        const QStringView top = topFolder(path);
        if (!top.isEmpty() && !folders.contains(top.toString()) && !uncertain(path)) gone.append(q.int64(0));
      }
    }
    for (qint64 id : gone) {
      db.prepare("UPDATE file SET missing = 1 WHERE id = ?").bind(id).run();
      markMissing(db, id, now);
    }
    int count = int(gone.size());
    count += relinkMoved(db, uuid, uncertain);
    count += forgetConfirmedMissing(db, uuid, started, uncertain);
    db.prepare("DELETE FROM scanState WHERE volumeUUID = ?").bind(uuid).run();
    db.prepare("UPDATE volume SET lastScan = ? WHERE uuid = ?").bind(now, uuid).run();
    return count;
  });
}
