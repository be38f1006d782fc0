/*
 * Builds the library's tables in steps, each function being one migration that the register
 * functions hand to a migrator under a name. The first step lays down the catalogue; later ones
 * add columns and tables, and a few also correct or fill rows written before them. The steps lean
 * on one another, so a new one belongs after those whose tables it uses.
 */
#include "core/database/schema.h"

#include "core/database/database_migrator.h"
#include "core/database/library_date.h"
#include "core/database/verified_disks.h"

#include <QDateTime>
#include <QList>

namespace {

// An event of the ingest's project covers it when the ingest's date lies inside the event, both ends included.
constexpr const char* coveredByEvent =
    "EXISTS (SELECT 1 FROM event e WHERE e.project = ingest.project AND ingest.date >= e.startedAt"
    " AND (e.closedAt IS NULL OR ingest.date <= e.closedAt))";

// The foreign keys decide what a deletion takes along, where SQLite enforces them: a volume takes
// its files and their keyword links, while a project only leaves its files with a NULL projectID.
void v1(DatabaseConnection& db) {
  db.execute(
      "CREATE TABLE volume ("
      "uuid TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL, capacity INTEGER, lastSeen DATETIME, lastScan DATETIME)");
  db.execute(
      "CREATE TABLE project ("
      "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, folderName TEXT NOT NULL UNIQUE,"
      " validated BOOLEAN NOT NULL DEFAULT 0)");
  // A file is identified by disk and path, so the same relative path on two disks makes two rows.
  db.execute(
      "CREATE TABLE file ("
      "id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " volumeUUID TEXT NOT NULL REFERENCES volume ON DELETE CASCADE,"
      " relativePath TEXT NOT NULL,"
      " projectID INTEGER REFERENCES project ON DELETE SET NULL,"
      " kind TEXT NOT NULL, size INTEGER NOT NULL, modified DATETIME NOT NULL, captureDate DATETIME, camera TEXT,"
      " duration DOUBLE, width INTEGER, height INTEGER, fps DOUBLE, codec TEXT, xxh64 TEXT,"
      " missing BOOLEAN NOT NULL DEFAULT 0, probed BOOLEAN NOT NULL DEFAULT 0,"
      " UNIQUE (volumeUUID, relativePath))");
  db.execute("CREATE INDEX file_name_size ON file(size)");
  // NOCASE folds ASCII letters only: "Mer" and "mer" are one keyword, "Été" and "été" are two.
  // Inserting a duplicate is skipped without an error, so the last insert id is then not that
  // keyword's.
  db.execute(
      "CREATE TABLE keyword ("
      "id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL UNIQUE ON CONFLICT IGNORE COLLATE NOCASE)");
  db.execute(
      "CREATE TABLE fileKeyword ("
      "fileID INTEGER NOT NULL REFERENCES file ON DELETE CASCADE,"
      " keywordID INTEGER NOT NULL REFERENCES keyword ON DELETE CASCADE,"
      " PRIMARY KEY (fileID, keywordID) ON CONFLICT IGNORE)");
  db.execute(
      "CREATE TABLE ingest ("
      "id INTEGER PRIMARY KEY AUTOINCREMENT, date DATETIME NOT NULL, camera TEXT NOT NULL, project TEXT NOT NULL,"
      " cardLabel TEXT, mode INTEGER NOT NULL, status TEXT NOT NULL, duration DOUBLE)");
  // verifiedOn holds a list of disks as text, which v8 parses. No key forbids the same fingerprint
  // twice, within one import or across several.
  db.execute(
      "CREATE TABLE ingestFile ("
      "ingestID INTEGER NOT NULL REFERENCES ingest ON DELETE CASCADE,"
      " fileFingerprint TEXT NOT NULL, verifiedOn TEXT NOT NULL)");
  db.execute("CREATE INDEX ingestFile_fp ON ingestFile(fileFingerprint)");
  db.execute("CREATE TABLE scanState (volumeUUID TEXT NOT NULL PRIMARY KEY, lastFolder TEXT NOT NULL)");
  // Case and accents are folded, so "ete" finds "Été". The cascade from file does not reach this
  // virtual table: its rows have to be removed separately.
  db.execute("CREATE VIRTUAL TABLE fileFTS USING fts5(text, tokenize = 'unicode61 remove_diacritics 2')");
}

// The added columns allow NULL, which is what rows already in the tables get.
void v2(DatabaseConnection& db) {
  db.execute("ALTER TABLE ingestFile ADD COLUMN relativeTarget TEXT");
  db.execute("ALTER TABLE ingest ADD COLUMN workUUID TEXT");
  db.execute("ALTER TABLE ingest ADD COLUMN workRoot TEXT");
}

void v3(DatabaseConnection& db) { db.execute("ALTER TABLE volume ADD COLUMN label TEXT"); }

void v4(DatabaseConnection& db) {
  // An event with a NULL closedAt is still open and covers every later import of its project. The
  // project is matched by its text; no foreign key ties the two.
  db.execute(
      "CREATE TABLE event ("
      "id INTEGER PRIMARY KEY AUTOINCREMENT, project TEXT NOT NULL, workUUID TEXT NOT NULL, mirrorUUID TEXT,"
      " archiveUUID TEXT, startedAt DATETIME NOT NULL, closedAt DATETIME)");
  db.execute("ALTER TABLE ingest ADD COLUMN cardOperator TEXT");
}

// With fileID as the key, a file has at most one description.
void v5(DatabaseConnection& db) {
  db.execute(
      "CREATE TABLE aiInfo ("
      "fileID INTEGER PRIMARY KEY REFERENCES file ON DELETE CASCADE, description TEXT NOT NULL, model TEXT,"
      " date DATETIME NOT NULL)");
}

void v6(DatabaseConnection& db) { db.execute("ALTER TABLE ingest ADD COLUMN cardFiles TEXT"); }

// Older builds planned a second copy for every one-disk import; only event mode does.
void v7(DatabaseConnection& db) {
  // For an event from 10:00 to 12:00, an import of its project dated 12:00 stays backupPending;
  // one dated 12:01 becomes single unless another event covers it.
  db.prepareOnce(QStringLiteral("UPDATE ingest SET status = 'single' WHERE status = 'backupPending' AND NOT ") +
                 QLatin1String(coveredByEvent))
      .run();
}

// Older builds called a one-disk import complete; it is a single copy unless some file was verified on two
// different disks or an event covers it. A disk listed twice in a file's list is still one disk.
void v8(DatabaseConnection& db) {
  // The ids are collected first and the block ends the reading query, so the updates below do not
  // change the status column under a SELECT that filters on it.
  QList<qint64> candidates;
  {
    Query query =
        db.prepareOnce(QStringLiteral("SELECT id FROM ingest WHERE status = 'complete' AND mode = 1 AND NOT ") +
                       QLatin1String(coveredByEvent));
    while (query.step()) candidates << query.int64(0);
  }
  for (qint64 id : candidates) {
    // An import without file rows proves nothing about its copies and keeps its status.
    bool hasFiles = false;
    bool onTwoDisks = false;
    Query files = db.prepare("SELECT verifiedOn FROM ingestFile WHERE ingestID = ?");
    files.bind(id);
    while (files.step()) {
      hasFiles = true;
      // One file on two disks is enough to keep the whole import complete: lists of A, then A and
      // B, leave it unchanged, while A and A throughout make it single.
      if (VerifiedDisks::parse(files.text(0)).size() >= 2) onTwoDisks = true;
    }
    if (hasFiles && !onTwoDisks) db.prepare("UPDATE ingest SET status = 'single' WHERE id = ?").bind(id).run();
  }
}

void v9(DatabaseConnection& db) { db.execute("ALTER TABLE ingestFile ADD COLUMN xxh64 TEXT"); }

void v10(DatabaseConnection& db) {
  // Rows name the disk and path instead of a file id, so they outlive the file's row. Removing the
  // same keyword again, in whatever ASCII case, replaces the row and its date.
  db.execute(
      "CREATE TABLE removedKeyword ("
      "volumeUUID TEXT NOT NULL, relativePath TEXT NOT NULL, text TEXT NOT NULL COLLATE NOCASE,"
      " date DATETIME NOT NULL, PRIMARY KEY (volumeUUID, relativePath, text) ON CONFLICT REPLACE)");
}

void v11(DatabaseConnection& db) {
  db.execute(
      "CREATE TABLE missingSince ("
      "fileID INTEGER PRIMARY KEY REFERENCES file ON DELETE CASCADE, date DATETIME NOT NULL)");
  // When these files went missing was not recorded, so all of them get the moment of this
  // migration.
  db.prepare("INSERT INTO missingSince(fileID, date) SELECT id, ? FROM file WHERE missing = 1")
      .bind(QDateTime::currentDateTimeUtc())
      .run();
}

void v12(DatabaseConnection& db) {
  // Creating a sub-project that exists is ignored, which keeps its first creation date.
  db.execute(
      "CREATE TABLE subProject ("
      "project TEXT NOT NULL, name TEXT NOT NULL, created DATETIME NOT NULL,"
      " PRIMARY KEY (project, name) ON CONFLICT IGNORE)");
}

void v13(DatabaseConnection& db) {
  // The task's id is the key and fileID is not unique: a file can have several tasks, and its
  // deletion drops them.
  db.execute(
      "CREATE TABLE aiTask ("
      "id TEXT NOT NULL PRIMARY KEY, fileID INTEGER NOT NULL REFERENCES file ON DELETE CASCADE,"
      " sent DATETIME NOT NULL)");
}

// The copies a disk check found damaged or unreadable, by disk and path, with the digest they were checked against
// and the import's project file when the copy was one (its disk was taken out of that file's verified list).
void damagedCopies(DatabaseConnection& db) {
  // There is no conflict clause: recording the same disk and path twice fails unless the inserting
  // statement handles it.
  db.execute(
      "CREATE TABLE damagedCopy ("
      "volumeUUID TEXT NOT NULL, relativePath TEXT NOT NULL, xxh64 TEXT, unreadable BOOLEAN NOT NULL,"
      " since DATETIME NOT NULL, project TEXT, relativeTarget TEXT, PRIMARY KEY (volumeUUID, relativePath))");
}

}  // namespace

namespace Schema {

// Order matters here: v7 and v8 query the event table that v4 creates, and v11 reads the missing
// flag from v1.
void registerCatalogue(DatabaseMigrator& m) {
  m.registerMigration(QStringLiteral("v1"), v1);
  m.registerMigration(QStringLiteral("v2"), v2);
  m.registerMigration(QStringLiteral("v3"), v3);
  m.registerMigration(QStringLiteral("v4"), v4);
  m.registerMigration(QStringLiteral("v5"), v5);
  m.registerMigration(QStringLiteral("v6"), v6);
  m.registerMigration(QStringLiteral("v7"), v7);
  m.registerMigration(QStringLiteral("v8"), v8);
  m.registerMigration(QStringLiteral("v9"), v9);
  m.registerMigration(QStringLiteral("v10"), v10);
  m.registerMigration(QStringLiteral("v11"), v11);
  m.registerMigration(QStringLiteral("v12"), v12);
}

// Needs the catalogue first, since aiTask refers to file.
void registerDescriptionTasks(DatabaseMigrator& m) { m.registerMigration(QStringLiteral("v13"), v13); }

// This table refers to no other, so it does not depend on the catalogue's steps.
void registerDamagedCopies(DatabaseMigrator& m) {
  m.registerMigration(QStringLiteral("copies-abimees"), damagedCopies);
}

}  // namespace Schema
