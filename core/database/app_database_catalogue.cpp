// AppDatabase: disks, projects, keywords and what earlier ingests copied.
#include "core/database/app_database.h"

#include "core/database/record_table.h"
#include "core/database/verified_disks.h"

#include <QUuid>

// Finds the disk's row by uuid, or starts a new record, and returns what was stored. Columns not
// assigned here keep their stored values.
VolumeRecord AppDatabase::upsertVolume(const VolumeIdentity& volume, std::optional<qint64> capacity) {
  return queue_->write([&](DatabaseConnection& db) {
    VolumeRecord record =
        Records::fetchOne<VolumeRecord>(db, volume.uuid).value_or(VolumeRecord{volume.uuid, {}, {}, {}, {}, {}});
    record.name = volume.name;
    // A caller that does not know the capacity passes nothing, as indexImported does, and the
    // figure stored earlier stays.
    if (capacity) record.capacity = capacity;
    record.lastSeen = QDateTime::currentDateTimeUtc();
    // An update that finds no row means the disk is new, so the insert follows. Both run inside
    // one write, on the same connection as the fetch.
    if (!Records::update(db, record, record.uuid)) Records::insert(db, record);
    return record;
  });
}

void AppDatabase::setVolumeLabel(const QString& uuid, const QString& label) {
  queue_->write([&](DatabaseConnection& db) {
    db.prepare("UPDATE volume SET label = ? WHERE uuid = ?").bind(label, uuid).run();
  });
}

void AppDatabase::declareVolume(const QString& name) {
  queue_->write([&](DatabaseConnection& db) {
    // The prefix marks a disk entered by hand rather than seen connected; removeDeclaredVolume
    // refuses a uuid without it. The random part lets two declared disks share a name.
    VolumeRecord record{VolumeRecord::declaredPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                        name,
                        std::nullopt,
                        std::nullopt,
                        std::nullopt,
                        name};
    Records::insert(db, record);
  });
}

void AppDatabase::removeDeclaredVolume(const QString& uuid) {
  // A connected disk's rows can never be deleted from here.
  if (!uuid.startsWith(VolumeRecord::declaredPrefix)) return;
  queue_->write([&](DatabaseConnection& db) { db.prepare("DELETE FROM volume WHERE uuid = ?").bind(uuid).run(); });
}

AppDatabase::VolumeStats AppDatabase::volumeStats(const QString& uuid) const {
  return queue_->read([&](DatabaseConnection& db) {
    // Files without a project count towards the number and the bytes but not the projects, since
    // COUNT(DISTINCT) skips NULL. Three present files of 10, 20 and 30 bytes with projects 1, 1
    // and NULL give 3, 60 and 1.
    Query query = db.prepare(
        "SELECT COUNT(*) AS n, COALESCE(SUM(size), 0) AS b, COUNT(DISTINCT projectID) AS p FROM file "
        "WHERE volumeUUID = ? AND missing = 0");
    query.bind(uuid);
    VolumeStats stats;
    if (query.step()) stats = {int(query.int64(0)), query.int64(1), int(query.int64(2))};
    return stats;
  });
}

QSet<QString> AppDatabase::volumesWithFiles() const {
  return queue_->read([](DatabaseConnection& db) {
    // One seek per disk along the file rows' (volumeUUID, relativePath) index.
    Query query = db.prepare(
        "SELECT uuid FROM volume WHERE EXISTS (SELECT 1 FROM file WHERE volumeUUID = volume.uuid AND missing = 0)");
    QSet<QString> out;
    while (query.step()) out.insert(query.text(0));
    return out;
  });
}

QList<VolumeRecord> AppDatabase::volumes() const {
  return queue_->read([](DatabaseConnection& db) { return Records::fetchAll<VolumeRecord>(db, "name ASC"); });
}

QList<ProjectRecord> AppDatabase::projects() const {
  return queue_->read([](DatabaseConnection& db) { return Records::fetchAll<ProjectRecord>(db, "folderName ASC"); });
}

QList<KnownProjects::Row> AppDatabase::knownProjects() const { return KnownProjects::read(*this); }

// Besides naming the project, this refreshes the full text of its files, which holds the project's
// name; without that, a search would still go by the old one.
void AppDatabase::validateProject(qint64 id, const QString& name) {
  queue_->write([&](DatabaseConnection& db) {
    db.prepare("UPDATE project SET name = ?, validated = 1 WHERE id = ?").bind(name, id).run();
    // The ids are gathered first and the inner block ends the SELECT, so no cursor is open on the
    // file table while reindex works.
    QList<qint64> files;
    {
      Query query = db.prepare("SELECT id FROM file WHERE projectID = ?");
      query.bind(id);
      while (query.step()) files << query.int64(0);
    }
    for (qint64 file : files) reindex(db, file);
  });
}

// Removes projects whose folder name has only number characters before its first dash and that own
// no file row. "12-Coast" qualifies; "P-12", "-12" and "12" do not.
int AppDatabase::removeEmptyNumberedProjects() {
  return queue_->write([](DatabaseConnection& db) {
    int removed = 0;
    for (const ProjectRecord& project : Records::fetchAll<ProjectRecord>(db)) {
      const qsizetype dash = project.folderName.indexOf(QLatin1Char('-'));
      if (dash <= 0) continue;
      bool numbered = true;
      for (qsizetype i = 0; i < dash; ++i) numbered = numbered && project.folderName.at(i).isNumber();
      if (!numbered) continue;
      // Missing files are counted too: a project whose files are all marked missing still has rows
      // pointing at it and is kept.
      Query count = db.prepare("SELECT COUNT(*) FROM file WHERE projectID = ?");
      count.bind(*project.id);
      if (!count.step() || count.int64(0) != 0) continue;
      try {
        if (Records::remove<ProjectRecord>(db, *project.id)) ++removed;
      } catch (const SQLite::Exception&) {
        // A project that cannot go now is simply kept.
      }
    }
    return removed;
  });
}

// Finds the project of a folder, adding it on first sight. It takes the caller's connection so
// that it can run inside a write already under way, and it needs a write because it may insert.
qint64 AppDatabase::projectID(DatabaseConnection& db, const QString& folderName) {
  {
    Query query = db.prepare("SELECT id FROM project WHERE folderName = ?");
    query.bind(folderName);
    if (query.step()) return query.int64(0);
  }
  // A new project is named after its folder until validateProject gives it another name.
  ProjectRecord project{std::nullopt, folderName, folderName, folderName.startsWith(QLatin1String("P-"))};
  Records::insert(db, project);
  return *project.id;
}

void AppDatabase::addKeywords(const QStringList& texts, const QList<qint64>& to) {
  queue_->write([&](DatabaseConnection& db) {
    for (const QString& text : texts) {
      if (text.isEmpty()) continue;
      db.prepare("INSERT INTO keyword(text) VALUES (?)").bind(text).run();
      // The id is looked up instead of being taken from the insert, because the keyword may have
      // existed already.
      Query find = db.prepare("SELECT id FROM keyword WHERE text = ?");
      find.bind(text);
      if (!find.step()) continue;
      const qint64 keywordID = find.int64(0);
      for (qint64 file : to) {
        db.prepare("INSERT INTO fileKeyword(fileID, keywordID) VALUES (?, ?)").bind(file, keywordID).run();
        // Adding a keyword again cancels the note removeKeywords left for that text at the file's
        // disk and path.
        db.prepare(
              "DELETE FROM removedKeyword WHERE text = ? AND EXISTS\n"
              "  (SELECT 1 FROM file WHERE file.id = ? AND file.volumeUUID = removedKeyword.volumeUUID "
              "AND file.relativePath = removedKeyword.relativePath)")
            .bind(text, file)
            .run();
      }
    }
    // Done once per file after all the links are written, so each file is indexed with its
    // complete set of keywords.
    for (qint64 file : to) reindex(db, file);
  });
}

void AppDatabase::removeKeywords(const QStringList& texts, const QList<qint64>& from) {
  queue_->write([&](DatabaseConnection& db) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& text : texts) {
      for (qint64 file : from) {
        db.prepare("DELETE FROM fileKeyword WHERE fileID = ? AND keywordID = (SELECT id FROM keyword WHERE text = ?)")
            .bind(file, text)
            .run();
        // The removal is noted by disk and path, not by file id, so the note does not depend on
        // the file row keeping its id. An id with no file row selects nothing and notes nothing.
        db.prepare(
              "INSERT INTO removedKeyword(volumeUUID, relativePath, text, date) "
              "SELECT volumeUUID, relativePath, ?, ? FROM file WHERE id = ?")
            .bind(text, now, file)
            .run();
      }
    }
    for (qint64 file : from) reindex(db, file);
  });
}

QStringList AppDatabase::keywords(qint64 of) const {
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare(
        "SELECT k.text FROM keyword k JOIN fileKeyword fk ON fk.keywordID = k.id WHERE fk.fileID = ? ORDER BY k.text");
    query.bind(of);
    QStringList texts;
    while (query.step()) texts << query.text(0);
    return texts;
  });
}

QStringList AppDatabase::allKeywords() const {
  return queue_->read([](DatabaseConnection& db) {
    // Lists keywords that no file carries any more as well, since removeKeywords deletes links but
    // not keywords.
    Query query = db.prepare("SELECT text FROM keyword ORDER BY text");
    QStringList texts;
    while (query.step()) texts << query.text(0);
    return texts;
  });
}

// Maps each project to its files' latest recorded target, with the disks it was verified on and
// the digest for each. Rows are read oldest first, so a later row for the same fingerprint
// replaces an earlier one, except where the two are merged below.
QHash<QString, QHash<FileFingerprint, KnownCopy>> AppDatabase::knownCopies() const {
  return queue_->read([](DatabaseConnection& db) {
    QHash<QString, QHash<FileFingerprint, KnownCopy>> known;
    Query query = db.prepare(
        "SELECT i.project, f.fileFingerprint, f.verifiedOn, f.relativeTarget, f.xxh64 FROM ingestFile f JOIN ingest i "
        "ON i.id = f.ingestID\n"
        "WHERE f.relativeTarget IS NOT NULL ORDER BY i.date, f.rowid");
    while (query.step()) {
      const auto fingerprint = FileFingerprint::fromJson(query.text(1).toUtf8());
      if (!fingerprint) continue;
      KnownCopy copy{query.text(3), VerifiedDisks::parse(query.text(2)), {}};
      // The digest each disk's copy was verified against; a row without one tells nothing of the bytes.
      bool parsed = false;
      const quint64 digest = query.text(4).toULongLong(&parsed, 16);
      if (parsed)
        for (const QString& volume : std::as_const(copy.verifiedOn)) copy.hashes.insert(volume, digest);
      QHash<FileFingerprint, KnownCopy>& ofProject = known[query.text(0)];
      // Only rows with the same target are merged; a different target drops the older disks and
      // digests. Where both rows have a digest for a disk, the newer wins: disks X and Y with
      // digest a1, then Y alone with b2, give X a1 and Y b2.
      if (const auto it = ofProject.constFind(*fingerprint);
          it != ofProject.constEnd() && it->relativeTarget == copy.relativeTarget) {
        copy.verifiedOn.unite(it->verifiedOn);
        for (auto h = it->hashes.cbegin(); h != it->hashes.cend(); ++h)
          if (!copy.hashes.contains(h.key())) copy.hashes.insert(h.key(), h.value());
      }
      ofProject.insert(*fingerprint, copy);
    }
    return known;
  });
}

// Gathers disks over every ingest, whatever the project or target. These are volume ids: two
// volumes of one drive remain two entries, unlike in importedFingerprints.
QHash<FileFingerprint, QSet<QString>> AppDatabase::verifiedOn() const {
  return queue_->read([](DatabaseConnection& db) {
    QHash<FileFingerprint, QSet<QString>> disks;
    Query query = db.prepare("SELECT fileFingerprint, verifiedOn FROM ingestFile");
    while (query.step()) {
      const auto fingerprint = FileFingerprint::fromJson(query.text(0).toUtf8());
      if (fingerprint) disks[*fingerprint].unite(VerifiedDisks::parse(query.text(1)));
    }
    return disks;
  });
}

QSet<FileFingerprint> AppDatabase::importedFingerprints() const {
  // Asked for before the read, because it may query the mounted volumes and should not hold a
  // database connection meanwhile.
  const QHash<QString, QString> disks = physicalDisks();
  return queue_->read([&](DatabaseConnection& db) {
    // Counted as distinct physical disks: one disk listed twice, or two volumes of one drive, never make two copies.
    QSet<FileFingerprint> imported;
    Query query = db.prepare(
        "SELECT f.fileFingerprint, f.verifiedOn, i.mode FROM ingestFile f JOIN ingest i ON i.id = f.ingestID\n"
        "WHERE f.verifiedOn <> ''");
    while (query.step()) {
      // Each ingest row must reach its own mode's number of disks, and at least one; rows of
      // separate ingests are not added up. With mode 2, two volumes of one drive count as 1 and
      // the row is passed over.
      if (VerifiedDisks::physical(VerifiedDisks::parse(query.text(1)), disks).size() < qMax<qint64>(1, query.int64(2)))
        continue;
      if (const auto fingerprint = FileFingerprint::fromJson(query.text(0).toUtf8())) imported.insert(*fingerprint);
    }
    return imported;
  });
}
