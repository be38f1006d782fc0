// AppDatabase: the ingest history: what one card offload leaves in the library, and the looks back over it.
#include "core/database/app_database.h"
#include "core/database/bulk_write_cache.h"
#include "core/database/file_table.h"
#include "core/database/known_projects.h"

#include "core/copy/card_fingerprint.h"
#include "core/copy/card_hash_check.h"
#include "core/ingest/copy_progress.h"
#include "core/copy/xxh64.h"
#include "core/database/record_table.h"
#include "core/database/verified_disks.h"
#include "core/ingest/card_inspector.h"
#include "core/volumes/volume_scanner.h"
#include "platform/heap_tuning.h"
#include "platform/physical_disk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <utility>
#include <vector>

// The size member of a stored fingerprint, as the library's index holds it; NULL for a text that is no JSON.
#define FINGERPRINT_SIZE "(CASE WHEN json_valid(fileFingerprint) THEN json_extract(fileFingerprint, '$.size') END)"

namespace {

QString verifiedList(const CopyResult& result) {
  QSet<QString> disks;
  for (auto it = result.verified.cbegin(); it != result.verified.cend(); ++it)
    if (it.value() && !it.key().isEmpty()) disks.insert(it.key());
  return VerifiedDisks::join(disks);
}

QString plainPath(const QString& root) {
  QString path = root;
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

qint64 fingerprintSize(const QString& json) {
  const QJsonValue size = QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("size"));
  return size.isDouble() ? qint64(size.toDouble()) : 0;
}

QList<AppDatabase::PendingBackup> pendingReader(DatabaseConnection& db, Query& ingests) {
  QList<AppDatabase::PendingBackup> list;
  while (ingests.step()) {
    AppDatabase::PendingBackup p;
    p.ingestID = ingests.int64(0);
    p.project = ingests.text(1);
    p.workUUID = ingests.optionalText(2).value_or(QString());
    p.workRoot = ingests.optionalText(3).value_or(QString());
    if (p.workRoot.isEmpty()) p.workRoot = QStringLiteral("/");
    list << p;
  }
  for (AppDatabase::PendingBackup& p : list) {
    Query targets =
        db.prepare("SELECT relativeTarget FROM ingestFile WHERE ingestID = ? AND relativeTarget IS NOT NULL");
    targets.bind(p.ingestID);
    while (targets.step()) p.relativeTargets << targets.text(0);
  }
  return list;
}

// Links of files to their keywords, many rows a statement: running a statement costs about as much as the two
// small rows it writes.
void insertKeywordLinks(DatabaseConnection& db, const std::vector<std::pair<qint64, qint64>>& links) {
  constexpr size_t perStatement = 32;
  static const std::string many = [] {
    std::string sql = "INSERT INTO fileKeyword(fileID, keywordID) VALUES (?, ?)";
    for (size_t i = 1; i < perStatement; ++i) sql += ", (?, ?)";
    return sql;
  }();
  size_t i = 0;
  for (; i + perStatement <= links.size(); i += perStatement) {
    Query insert = db.prepare(many.c_str());
    for (size_t k = 0; k < perStatement; ++k) {
      insert.bindOne(int(2 * k + 1), links[i + k].first);
      insert.bindOne(int(2 * k + 2), links[i + k].second);
    }
    insert.run();
  }
  for (; i < links.size(); ++i)
    db.prepare("INSERT INTO fileKeyword(fileID, keywordID) VALUES (?, ?)").bind(links[i].first, links[i].second).run();
}

// The projects, in the order of their ids with their file counts, cut into about `parts` runs of as many files: a
// run is its first and last project id, and a project is never cut.
std::vector<std::pair<qint64, qint64>> projectRanges(const std::vector<std::pair<qint64, qint64>>& files,
                                                     qint64 parts) {
  qint64 total = 0;
  for (const auto& project : files) total += project.second;
  std::vector<std::pair<qint64, qint64>> ranges;
  qint64 seen = 0;
  for (const auto& [project, count] : files) {
    if (ranges.empty() || seen >= total * qint64(ranges.size()) / parts) ranges.emplace_back(project, project);
    ranges.back().second = project;
    seen += count;
  }
  return ranges;
}

// How many runs each connection takes in turn, and its cache meanwhile.
constexpr qint64 rangesPerReader = 32;
constexpr qint64 rangeCacheKiB = 2048;

}  // namespace

qint64 AppDatabase::recordIngest(const IngestPlan& plan, const QList<CopyResult>& results, int mode,
                                 IngestRecord::Status status, const std::optional<QString>& cardLabel,
                                 const QDateTime& started, const QDateTime& ended, const Destination& work,
                                 const std::optional<QList<FileFingerprint>>& cardFiles,
                                 const QHash<FileFingerprint, quint64>& cardDigests) {
  return queue_->write([&](DatabaseConnection& db) {
    IngestRecord ingest{std::nullopt, started, plan.camera, plan.project.folderName(),
                        cardLabel,    mode,    status,      double(started.msecsTo(ended)) / 1000.0};
    Records::insert(db, ingest);
    const qint64 id = *ingest.id;
    db.prepare("UPDATE ingest SET workUUID = ?, workRoot = ? WHERE id = ?")
        .bind(work.volumeUUID, plainPath(work.rootPath), id)
        .run();
    if (cardFiles) {
      QJsonArray array;
      // The digests read from the card go with its files: only they let a later look call one of them saved.
      for (const FileFingerprint& f : *cardFiles) {
        QJsonObject entry = f.toJsonObject();
        if (const auto d = cardDigests.constFind(f); d != cardDigests.cend())
          entry.insert(QStringLiteral("xxh64"), xxh64Hex(*d));
        array.append(entry);
      }
      db.prepare("UPDATE ingest SET cardFiles = ? WHERE id = ?")
          .bind(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)), id)
          .run();
    }
    for (const CopyResult& result : results) {
      const QString verified = verifiedList(result);
      const std::optional<QString> digest =
          verified.isEmpty() ? std::nullopt : std::optional<QString>(xxh64Hex(result.sourceHash));
      db.prepare(
            "INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget, xxh64) "
            "VALUES (?, ?, ?, ?, ?)")
          .bind(id, QString::fromUtf8(fingerprintOf(result.file.source).toJson()), verified, result.file.relativeTarget,
                digest)
          .run();
    }
    return id;
  });
}

void AppDatabase::setIngestStatus(qint64 ingestID, IngestRecord::Status status) {
  queue_->write([&](DatabaseConnection& db) {
    db.prepare("UPDATE ingest SET status = ? WHERE id = ?").bind(toString(status), ingestID).run();
  });
}

void AppDatabase::setCardOperator(qint64 ingestID, const std::optional<QString>& name) {
  queue_->write([&](DatabaseConnection& db) {
    db.prepare("UPDATE ingest SET cardOperator = ? WHERE id = ?").bind(name, ingestID).run();
  });
}

void AppDatabase::setPhysicalDisksSource(std::function<QHash<QString, QString>()> source) {
  std::lock_guard guard(disksLock_);
  disksSource_ = std::move(source);
}

QHash<QString, QString> AppDatabase::physicalDisks() const {
  std::function<QHash<QString, QString>()> source;
  {
    std::lock_guard guard(disksLock_);
    source = disksSource_;
  }
  QHash<QString, QString> now;
  if (source) {
    now = source();
  } else {
    for (const VolumeIdentity& volume : VolumeIdentity::mounted())
      if (volume.rootPath)
        if (const auto disk = PhysicalDisk::of(*volume.rootPath)) now.insert(volume.uuid, *disk);
  }
  std::lock_guard guard(disksLock_);
  disksSeen_.insert(now);
  return disksSeen_;
}

int AppDatabase::notSavedTwice(const QSet<FileFingerprint>& files, const CardHashCheck::CardDigest& cardDigest) const {
  if (files.isEmpty()) return 0;
  const QHash<QString, QString> disks = physicalDisks();
  const auto recorded = queue_->read([&](DatabaseConnection& db) { return verifiedDigests(db, files, disks); });
  return CardHashCheck::notSavedTwice(files, recorded, cardDigest);
}

int AppDatabase::notSavedTwice(DatabaseConnection& db, const QSet<FileFingerprint>& files,
                               const QHash<QString, QString>& disks, const CardHashCheck::CardDigest& cardDigest) {
  if (files.isEmpty()) return 0;
  return CardHashCheck::notSavedTwice(files, verifiedDigests(db, files, disks), cardDigest);
}

QHash<FileFingerprint, CardHashCheck::DisksByDigest> AppDatabase::verifiedDigests(
    DatabaseConnection& db, const QSet<FileFingerprint>& files, const QHash<QString, QString>& disks) {
  if (files.isEmpty()) return {};
  // Only the rows of the sizes asked for are decoded: the index on the size inside the stored fingerprint finds
  // them, whatever the member order or number form of the stored text. A row that is no JSON has no size there
  // and would not decode either.
  QJsonArray sizes;
  QSet<qint64> seen;
  for (const FileFingerprint& f : files)
    if (!seen.contains(f.size)) {
      seen.insert(f.size);
      sizes.append(double(f.size));
    }
  QHash<FileFingerprint, QHash<quint64, QSet<QString>>> volumes;
  Query query = db.prepare("SELECT fileFingerprint, verifiedOn, xxh64 FROM ingestFile WHERE " FINGERPRINT_SIZE
                           " IN (SELECT value FROM json_each(?))");
  query.bind(QString::fromUtf8(QJsonDocument(sizes).toJson(QJsonDocument::Compact)));
  while (query.step()) {
    // A row without a digest says nothing of the bytes its disks hold.
    bool parsed = false;
    const quint64 digest = query.text(2).toULongLong(&parsed, 16);
    if (!parsed) continue;
    const auto fingerprint = FileFingerprint::fromJson(query.text(0).toUtf8());
    if (fingerprint && files.contains(*fingerprint))
      volumes[*fingerprint][digest].unite(VerifiedDisks::parse(query.text(1)));
  }
  // Two volumes of one drive are one copy.
  QHash<FileFingerprint, CardHashCheck::DisksByDigest> onDisks;
  for (auto it = volumes.cbegin(); it != volumes.cend(); ++it) {
    CardHashCheck::DisksByDigest& byDigest = onDisks[it.key()];
    for (auto d = it->cbegin(); d != it->cend(); ++d)
      byDigest.insert(d.key(), VerifiedDisks::physical(d.value(), disks));
  }
  return onDisks;
}

void AppDatabase::indexFingerprintSizes(DatabaseQueue& queue) {
  queue.write([](DatabaseConnection& db) {
    db.execute("CREATE INDEX IF NOT EXISTS ingestFile_fp_size ON ingestFile(" FINGERPRINT_SIZE ")");
  });
}

void AppDatabase::indexImported(const VolumeIdentity& volume, const QString& pathPrefix,
                                const QList<CopyResult>& results, const QHash<QString, MediaInfo>& infos,
                                const QHash<QString, QStringList>& keywords, const QSet<QString>& unread) {
  upsertVolume(volume, std::nullopt);
  queue_->write([&](DatabaseConnection& db) {
    // A card of tens of thousands of files would fill the writer's whole page cache with the pages of this one
    // write, at the end of a copy that holds the card's results already: a smaller cache while it runs, the pages
    // it no longer holds spilled to the journal and read again from the system's cache.
    const BulkWriteCache cache(db);
    // The full-text rows are rebuilt once every other row of the call is written: a write to another table
    // between two full-text inserts makes SQLite flush the full-text index each time.
    QList<qint64> written;  // rows that were there before: their full text is read back from the library
    // Rows this call adds: no keyword, description or full-text row of theirs existed, so their text is made from
    // what the call wrote.
    struct Added {
      qint64 id;
      QString path, camera, projectName;
      std::vector<qint64> keywords;
    };
    std::vector<Added> added;
    QHash<QString, qint64> projects;  // folder name → id, within this write
    QHash<qint64, QString> projectNames;
    struct Keyword {
      qint64 id;
      QString text;  // as the library keeps it
    };
    QHash<QString, Keyword> keywordIDs;
    QHash<qint64, QString> keywordTexts;
    QHash<QString, QString> cameras;               // model → the name the library keeps
    std::vector<std::pair<qint64, qint64>> links;  // (file, keyword), in the order they were met
    for (const CopyResult& result : results) {
      const CardFile& source = result.file.source;
      if (!result.verified.value(volume.uuid, false)) continue;
      if (source.kind != MediaKind::video && source.kind != MediaKind::photo && source.kind != MediaKind::audio)
        continue;
      const QString path = pathPrefix.isEmpty() ? result.file.relativeTarget
                                                : pathPrefix + QLatin1Char('/') + result.file.relativeTarget;

      FileRecord file;
      {
        Query find = db.prepare("SELECT * FROM file WHERE volumeUUID = ? AND relativePath = ?");
        find.bind(volume.uuid, path);
        if (find.step())
          file = Records::Mapping<FileRecord>::fromRow(Row(find));
        else {
          file.volumeUUID = volume.uuid;
          file.relativePath = path;
          file.kind = source.kind;
        }
      }
      const auto info = infos.constFind(source.path);
      const MediaInfo media = info != infos.constEnd() ? *info : MediaInfo{};
      const bool probed = info != infos.constEnd() && !unread.contains(source.path);
      file.size = source.size;
      file.modified = source.modified;
      file.missing = false;
      file.probed = probed;
      file.xxh64 = xxh64Hex(result.sourceHash);
      file.captureDate = media.captureDate;
      file.duration = media.duration;
      file.width = media.width;
      file.height = media.height;
      file.fps = media.fps;
      file.codec = media.codec;
      if (media.cameraModel) {
        auto camera = cameras.constFind(*media.cameraModel);
        if (camera == cameras.constEnd())
          camera = cameras.insert(*media.cameraModel,
                                  CardInspector::shortCameraName(*media.cameraModel, CardInspector::defaultShortNames())
                                      .value_or(*media.cameraModel));
        file.camera = *camera;
      } else {
        file.camera.reset();
      }
      if (const auto folder = VolumeScanner::projectFolder(path)) {
        auto known = projects.constFind(*folder);
        if (known == projects.constEnd()) known = projects.insert(*folder, projectID(db, *folder));
        file.projectID = *known;
      }

      const bool existed = file.id && Records::update(db, file, *file.id);
      if (!existed) Records::insert(db, file);

      std::vector<qint64> fileKeywords;
      for (const QString& text : keywords.value(source.path)) {
        if (text.isEmpty()) continue;
        auto keyword = keywordIDs.constFind(text);
        if (keyword == keywordIDs.constEnd()) {
          // An existing keyword, whatever its ASCII case, is kept with its first spelling.
          db.prepare("INSERT INTO keyword(text) VALUES (?)").bind(text).run();
          Query find = db.prepare("SELECT id, text FROM keyword WHERE text = ?");
          find.bind(text);
          if (!find.step()) continue;
          keyword = keywordIDs.insert(text, {find.int64(0), find.text(1)});
          keywordTexts.insert(keyword->id, keyword->text);
        }
        links.emplace_back(*file.id, keyword->id);
        fileKeywords.push_back(keyword->id);
      }
      if (existed) {
        written << *file.id;
        continue;
      }
      QString projectName;
      if (file.projectID) {
        auto name = projectNames.constFind(*file.projectID);
        if (name == projectNames.constEnd()) {
          Query find = db.prepare("SELECT name FROM project WHERE id = ?");
          find.bind(*file.projectID);
          name = projectNames.insert(*file.projectID, find.step() ? find.text(0) : QString());
        }
        projectName = *name;
      }
      added.push_back({*file.id, path, file.camera.value_or(QString()), projectName, std::move(fileKeywords)});
    }
    insertKeywordLinks(db, links);
    // A full-text row or a description already under a new id (left behind by a removal) goes through the rebuild
    // that reads the library, as for any other file.
    {
      Query last = db.prepare(
          "SELECT max(coalesce((SELECT rowid FROM fileFTS ORDER BY rowid DESC LIMIT 1), 0), "
          "coalesce((SELECT max(fileID) FROM aiInfo), 0))");
      const qint64 highest = last.step() ? last.int64(0) : 0;
      for (const Added& file : added)
        if (file.id <= highest) written << file.id;
    }
    reindex(db, written);
    // A row added and then met again in the same call was written over: the library's copy is the one indexed.
    const QSet<qint64> rewritten(written.cbegin(), written.cend());
    for (Added& file : added) {
      if (rewritten.contains(file.id)) continue;
      // In the order of their ids, without repeats, as the library lists them.
      std::sort(file.keywords.begin(), file.keywords.end());
      file.keywords.erase(std::unique(file.keywords.begin(), file.keywords.end()), file.keywords.end());
      QStringList texts;
      for (qint64 id : file.keywords) texts << keywordTexts.value(id);
      insertFullText(db, file.id, file.path, file.camera, file.projectName, QString(), texts);
    }
  });
}

QHash<QString, QString> AppDatabase::cardHashes(const QString& project) const {
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare(
        "SELECT f.relativeTarget, f.xxh64 FROM ingestFile f JOIN ingest i ON i.id = f.ingestID "
        "WHERE i.project = ? AND f.relativeTarget IS NOT NULL AND f.xxh64 IS NOT NULL ORDER BY i.date, f.rowid");
    query.bind(project);
    QHash<QString, QString> hashes;
    while (query.step()) hashes.insert(query.text(0), query.text(1));
    return hashes;
  });
}

QList<IngestRecord> AppDatabase::ingests(int limit) const {
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare("SELECT * FROM ingest ORDER BY date DESC LIMIT ?");
    query.bind(limit);
    QList<IngestRecord> list;
    while (query.step()) list << IngestRecord::fromRow(Row(query));
    return list;
  });
}

int AppDatabase::singleCopyCount(const QString& project, const QSet<QString>& ignoring) const {
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare("SELECT workUUID FROM ingest WHERE status = 'single' AND project = ?");
    query.bind(project);
    int count = 0;
    while (query.step())
      if (!ignoring.contains(query.optionalText(0).value_or(QString()))) ++count;
    return count;
  });
}

void AppDatabase::planBackup(const QString& project) {
  queue_->write([&](DatabaseConnection& db) {
    db.prepare("UPDATE ingest SET status = 'backupPending' WHERE project = ? AND status = 'single'")
        .bind(project)
        .run();
  });
}

QList<AppDatabase::PendingBackup> AppDatabase::pendingBackups() const {
  return queue_->read([](DatabaseConnection& db) {
    Query query = db.prepare("SELECT id, project, workUUID, workRoot FROM ingest WHERE status = 'backupPending'");
    return pendingReader(db, query);
  });
}

QList<AppDatabase::PendingBackup> AppDatabase::ingests(const QDateTime& since) const {
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare("SELECT id, project, workUUID, workRoot FROM ingest WHERE date >= ?");
    query.bind(since);
    return pendingReader(db, query);
  });
}

QHash<QString, QSet<QString>> AppDatabase::projectVolumes() const {
  return queue_->read([](DatabaseConnection& db) {
    QHash<QString, QSet<QString>> map;
    ProjectVolumes::read(db, false,
                         [&](const QString& project, const QString& volume) { map[project].insert(volume); });
    return map;
  });
}

QSet<QString> AppDatabase::projectsWithOneDiskFiles(const QSet<QString>& hidden) const {
  return *projectsWithOneDiskFiles(hidden, nullptr);
}

std::optional<QSet<QString>> AppDatabase::projectsWithOneDiskFiles(const QSet<QString>& hidden,
                                                                   ReadInterrupt* giveWay) const {
  QJsonArray skipped;
  for (const QString& uuid : hidden) skipped.append(uuid);
  const QString skippedText = QString::fromUtf8(QJsonDocument(skipped).toJson(QJsonDocument::Compact));
  // Two volumes of one drive (two partitions) are one copy: each such volume stands for its drive. Without them the
  // statement reads the column as it is.
  QHash<QString, int> volumesOfDrive;
  const QHash<QString, QString> drives = physicalDisks();
  for (const QString& drive : drives) ++volumesOfDrive[drive];
  QJsonObject shared;
  for (auto it = drives.cbegin(); it != drives.cend(); ++it)
    if (volumesOfDrive.value(*it) >= 2 && !hidden.contains(it.key()))
      shared.insert(it.key(), QStringLiteral("disk:") + *it);
  const QString sharedText = QString::fromUtf8(QJsonDocument(shared).toJson(QJsonDocument::Compact));
  // A copy a disk check found bad is no copy: its row stands for no disk. Most libraries have none, and then the
  // statement looks for none.
  const bool anyDamaged =
      queue_->read([](DatabaseConnection& db) { return db.prepare("SELECT 1 FROM damagedCopy LIMIT 1").step(); });
  const QString disk = shared.isEmpty() ? QStringLiteral("f.volumeUUID")
                                        : QStringLiteral(
                                              "COALESCE((SELECT value FROM json_each(?4) WHERE key = "
                                              "f.volumeUUID), f.volumeUUID)");
  // A file's place inside its project is what follows the project's folder, wherever that folder lies on each
  // disk; a path that does not name the folder is a place of its own. Files under a "_SUPPRIMES" folder were set
  // aside by a copy on its destination and are listed by no copy: never anywhere else. One pass over the present
  // files of a range of projects, grouped by project and place.
  const QByteArray sql =
      QStringLiteral(
          "SELECT p.folderName FROM project p WHERE p.id IN (SELECT project FROM ("
          " SELECT f.projectID AS project, %2 AS volume,"
          "  CASE WHEN instr(f.relativePath, p.folderName || '/') = 1"
          "    OR substr(f.relativePath, instr(f.relativePath, p.folderName || '/') - 1, 1) = '/'"
          "   THEN substr(f.relativePath, instr(f.relativePath, p.folderName || '/') + length(p.folderName) + 1)"
          "   ELSE f.relativePath END AS inside"
          " FROM file f JOIN project p ON p.id = f.projectID"
          " WHERE f.projectID BETWEEN ?1 AND ?2 AND f.missing = 0"
          "  AND instr('/' || f.relativePath, '/_SUPPRIMES/') = 0%1)"
          " GROUP BY project, inside HAVING MIN(volume) = MAX(volume) OR MIN(volume) IS NULL)")
          .arg(hidden.isEmpty() ? QString()
                                : QStringLiteral(" AND f.volumeUUID NOT IN (SELECT value FROM json_each(?3))"),
               !anyDamaged ? disk
                           : QStringLiteral("CASE WHEN EXISTS (SELECT 1 FROM damagedCopy d WHERE d.volumeUUID = "
                                            "f.volumeUUID AND d.relativePath = f.relativePath) THEN NULL ELSE ") +
                                 disk + QStringLiteral(" END"))
          .toUtf8();
  const auto range = [&](DatabaseConnection& db, qint64 first, qint64 last) {
    Query query = db.prepare(sql.constData());
    if (!shared.isEmpty())
      query.bind(first, last, skippedText, sharedText);
    else if (hidden.isEmpty())
      query.bind(first, last);
    else
      query.bind(first, last, skippedText);
    QSet<QString> projects;
    while (query.step()) projects.insert(query.text(0));
    return projects;
  };
  const auto interrupted = [giveWay](const SQLite::Exception& e) {
    return e.getErrorCode() == SQLITE_INTERRUPT && giveWay && giveWay->asked();
  };
  std::optional<QSet<QString>> oneDisk;
  try {
    oneDisk = queue_->readBeside(
        DatabaseQueue::maxReaders - 1,
        [&](DatabaseConnection& db, const std::vector<DatabaseConnection*>& helpers) {
          // The projects cut into ranges of about as many files, many more than the connections, each connection
          // taking the next range left when done with one: each groups a small part of the table at a time (its
          // sort of a quarter of the table put the library screen over its memory bound), and all group at once.
          std::vector<std::pair<qint64, qint64>> files;
          {
            const ReadInterrupt::Watch watch(giveWay, db.sqlite().getHandle());
            Query counts = db.prepare(
                "SELECT projectID, COUNT(*) FROM file WHERE projectID IS NOT NULL AND missing = 0 GROUP BY projectID");
            while (counts.step()) files.emplace_back(counts.int64(0), counts.int64(1));
          }
          const qint64 parts = (qint64(helpers.size()) + 1) * rangesPerReader;
          const std::vector<std::pair<qint64, qint64>> ranges = projectRanges(files, parts);
          std::atomic<size_t> next{0};
          const auto take = [&](DatabaseConnection& c) {
            // Each row is passed once: the reader's own cache would hold 16 MB of pages for nothing, and its sort
            // as much before it spills. A range's sort fits in the smaller one.
            const BulkWriteCache cache(c, rangeCacheKiB);
            // Ended before the cache gets its size back, which an ask would interrupt while the watch lives.
            const ReadInterrupt::Watch watch(giveWay, c.sqlite().getHandle());
            QSet<QString> projects;
            for (size_t i = next++; i < ranges.size() && !(giveWay && giveWay->asked()); i = next++)
              projects.unite(range(c, ranges[i].first, ranges[i].second));
            return projects;
          };
          std::vector<std::future<QSet<QString>>> others;
          for (size_t i = 0; i < helpers.size() && i + 1 < ranges.size(); ++i)
            others.push_back(std::async(std::launch::async, [&, i] { return take(*helpers[i]); }));
          QSet<QString> projects = take(db);
          for (std::future<QSet<QString>>& other : others) projects.unite(other.get());
          return projects;
        },
        DatabaseQueue::Pages::read);
  } catch (const SQLite::Exception& e) {
    if (!interrupted(e)) throw;
  }
  // Asked before its end, what it found is only part of the table.
  if (giveWay && giveWay->asked()) oneDisk.reset();
  // Every reader's cache and sort of the whole table, freed now, would stay resident in the heap: handed back.
  HeapTuning::releaseFreePages();
  return oneDisk;
}

QHash<QString, int> AppDatabase::projectDiskCounts() const {
  QHash<QString, int> counts;
  const QHash<QString, QString> disks = physicalDisks();
  const QHash<QString, QSet<QString>> volumes = projectVolumes();
  for (auto it = volumes.cbegin(); it != volumes.cend(); ++it)
    counts.insert(it.key(), int(VerifiedDisks::physical(it.value(), disks).size()));
  return counts;
}

QHash<QString, qint64> AppDatabase::projectSizes() const {
  return queue_->read([](DatabaseConnection& db) {
    // A project's size is that of its largest copy, not the total over its disks.
    Query query = db.prepare(
        "SELECT p.folderName, COALESCE(SUM(f.size), 0) FROM file f JOIN project p ON p.id = f.projectID "
        "WHERE f.missing = 0 GROUP BY p.id, f.volumeUUID");
    QHash<QString, qint64> sizes;
    while (query.step()) {
      qint64& size = sizes[query.text(0)];
      size = qMax(size, query.int64(1));
    }
    return sizes;
  });
}

QList<AppDatabase::IngestSummary> AppDatabase::recentIngestSummaries(int limit) const {
  const QHash<QString, QString> disks = physicalDisks();
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare(
        "SELECT i.id, i.date, i.camera, i.project, i.cardLabel, i.duration, i.status, i.mode, "
        "f.fileFingerprint AS fp, f.verifiedOn AS disks "
        "FROM (SELECT * FROM ingest ORDER BY date DESC LIMIT ?) i LEFT JOIN ingestFile f ON f.ingestID = i.id "
        "ORDER BY i.date DESC, i.id, f.rowid");
    query.bind(limit);
    QList<IngestSummary> list;
    std::optional<qint64> current;
    while (query.step()) {
      const qint64 id = query.int64(0);
      if (current != id) {
        current = id;
        const Row row(query);
        IngestSummary s;
        s.date = row.date("date");
        s.camera = row.text("camera");
        s.project = row.text("project");
        s.cardLabel = row.optionalText("cardLabel");
        s.duration = row.optionalReal("duration");
        // A status no build wrote is never reported as complete.
        s.status = ingestStatusFromString(row.text("status")).value_or(IngestRecord::Status::failed);
        s.mode = int(row.int64("mode"));
        list << s;
      }
      if (query.isNull(8)) continue;
      IngestSummary& s = list.last();
      ++s.files;
      s.bytes += fingerprintSize(query.text(8));
      if (VerifiedDisks::physical(VerifiedDisks::parse(query.optionalText(9).value_or(QString())), disks).size() >= 2)
        ++s.onTwoDisks;
    }
    return list;
  });
}

QList<AppDatabase::ProjectSummary> AppDatabase::projectSummaries(int limit) const {
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare(
        "SELECT p.folderName AS name,\n"
        "  (SELECT MAX(i.date) FROM ingest i WHERE i.project = p.folderName) AS lastImportAt,\n"
        "  COUNT(f.id) AS files, COALESCE(SUM(f.size), 0) AS bytes,\n"
        "  SUM(CASE WHEN f.kind IN ('video', 'photo') AND EXISTS (SELECT 1 FROM aiInfo a WHERE a.fileID = f.id)"
        " THEN 1 ELSE 0 END) AS analysisDone,\n"
        "  SUM(CASE WHEN f.kind IN ('video', 'photo') THEN 1 ELSE 0 END) AS analysisTotal,\n"
        "  MAX(f.modified) AS lastFile\n"
        "FROM project p LEFT JOIN file f ON f.projectID = p.id AND f.missing = 0\n"
        "GROUP BY p.id ORDER BY COALESCE(lastImportAt, lastFile, '0') DESC LIMIT ?");
    query.bind(limit);
    QList<ProjectSummary> list;
    while (query.step()) {
      const Row row(query);
      list << ProjectSummary{row.text("name"),
                             row.optionalDate("lastImportAt"),
                             int(row.int64("files")),
                             row.int64("bytes"),
                             int(row.optionalInt64("analysisDone").value_or(0)),
                             int(row.optionalInt64("analysisTotal").value_or(0))};
    }
    return list;
  });
}

QHash<QString, QList<StatusReport::DiskProject>> AppDatabase::projectsByVolume(int limit) const {
  if (limit <= 0) return {};
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare(
        "SELECT f.volumeUUID, p.folderName, COALESCE(SUM(f.size), 0) AS bytes FROM file f "
        "JOIN project p ON p.id = f.projectID WHERE f.missing = 0 GROUP BY f.volumeUUID, p.id ORDER BY bytes DESC");
    QHash<QString, QList<StatusReport::DiskProject>> map;
    while (query.step()) {
      QList<StatusReport::DiskProject>& list = map[query.text(0)];
      if (list.size() < limit) list << StatusReport::DiskProject{query.text(1), query.int64(2)};
    }
    return map;
  });
}
