#include "core/database/app_database.h"
#include "core/database/database_migrator.h"
#include "core/database/database_queue.h"
#include "core/database/library_date.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include "common/vantel_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// This is the order in which the steps are applied and recorded, not the order of their names: v13
// comes after the equipe steps. Tests below use mid(0, 12) for a library left at v12, so a step
// added among the first twelve would change what they expect.
const QStringList allMigrations{"v1",
                                "v2",
                                "v3",
                                "v4",
                                "v5",
                                "v6",
                                "v7",
                                "v8",
                                "v9",
                                "v10",
                                "v11",
                                "v12",
                                "equipe-v1",
                                "equipe-v2",
                                "equipe-sequences",
                                "equipe-cles",
                                "equipe-cles-retires",
                                "equipe-dates-en-avance",
                                "equipe-lu-avant",
                                "equipe-vignettes-en-attente",
                                "equipe-sequences-en-avance",
                                "v13",
                                "copies-abimees"};

// Opens a pool of its own on the file and runs no migration, so it tells what is recorded there
// even while a Library is open on the same path or after an opening has failed.
QStringList appliedOn(const QString& path) {
  auto queue = DatabaseQueue::pool(path);
  return queue->read([](DatabaseConnection& db) { return Library::migrator().appliedIdentifiers(db); });
}

// A folder that does not exist gives an empty list, so isEmpty() holds both when no copy was made
// and when not even the folder was.
QStringList backupsBeside(const QString& library) {
  return QDir(QFileInfo(library).absolutePath() + QStringLiteral("/Sauvegardes de la mémoire"))
      .entryList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name);
}

// A library file brought up to `upTo` only, as an older build left it.
std::unique_ptr<DatabaseQueue> olderLibrary(const QString& path, const QString& upTo) {
  auto queue = DatabaseQueue::pool(path);
  // Going through the migrator, not Library::open, skips the copy and the index that opening adds.
  // The queue returned still holds the file, so callers drop it before they open the library.
  Library::migrator().migrate(*queue, upTo);
  return queue;
}

// An SQLite error comes out of the queue as SQLite::Exception; ConstraintsAndCascades relies on
// this to recognise a refused row.
void exec(DatabaseQueue& queue, const char* sql) {
  queue.write([&](DatabaseConnection& db) { db.execute(sql); });
}

// Gives the first column of the first row as text, so a count is compared with "1" or "0". A NULL
// and an empty result come back as two different words, which keeps "the value was cleared" apart
// from "the row is gone".
QString textOf(DatabaseQueue& queue, const char* sql) {
  return queue.read([&](DatabaseConnection& db) {
    Query q = db.prepare(sql);
    return q.step() ? q.optionalText(0).value_or(QStringLiteral("NULL")) : QStringLiteral("no row");
  });
}

}  // namespace

TEST(LibrarySchema, NewFileGetsEveryTableColumnAndIndex) {
  // Neither of the two folders in this path exists yet, so opening has to make them before SQLite
  // can create the file.
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/absent/dossier/vantel.sqlite");
  const auto db = Library::open(path);
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(appliedOn(path), allMigrations);
  // A new file has nothing to save, so its migrations run without a copy although all of them are
  // pending.
  EXPECT_TRUE(backupsBeside(path).isEmpty());

  // table → "name type notnull default pk" per column, in order
  const QMap<QString, QStringList> expected{
      {"volume",
       {"uuid TEXT 1 - 1", "name TEXT 1 - 0", "capacity INTEGER 0 - 0", "lastSeen DATETIME 0 - 0",
        "lastScan DATETIME 0 - 0", "label TEXT 0 - 0"}},
      {"project", {"id INTEGER 0 - 1", "name TEXT 1 - 0", "folderName TEXT 1 - 0", "validated BOOLEAN 1 0 0"}},
      {"file",
       {"id INTEGER 0 - 1", "volumeUUID TEXT 1 - 0", "relativePath TEXT 1 - 0", "projectID INTEGER 0 - 0",
        "kind TEXT 1 - 0", "size INTEGER 1 - 0", "modified DATETIME 1 - 0", "captureDate DATETIME 0 - 0",
        "camera TEXT 0 - 0", "duration DOUBLE 0 - 0", "width INTEGER 0 - 0", "height INTEGER 0 - 0", "fps DOUBLE 0 - 0",
        "codec TEXT 0 - 0", "xxh64 TEXT 0 - 0", "missing BOOLEAN 1 0 0", "probed BOOLEAN 1 0 0"}},
      {"keyword", {"id INTEGER 0 - 1", "text TEXT 1 - 0"}},
      {"fileKeyword", {"fileID INTEGER 1 - 1", "keywordID INTEGER 1 - 2"}},
      {"ingest",
       {"id INTEGER 0 - 1", "date DATETIME 1 - 0", "camera TEXT 1 - 0", "project TEXT 1 - 0", "cardLabel TEXT 0 - 0",
        "mode INTEGER 1 - 0", "status TEXT 1 - 0", "duration DOUBLE 0 - 0", "workUUID TEXT 0 - 0",
        "workRoot TEXT 0 - 0", "cardOperator TEXT 0 - 0", "cardFiles TEXT 0 - 0"}},
      {"ingestFile",
       {"ingestID INTEGER 1 - 0", "fileFingerprint TEXT 1 - 0", "verifiedOn TEXT 1 - 0", "relativeTarget TEXT 0 - 0",
        "xxh64 TEXT 0 - 0"}},
      {"scanState", {"volumeUUID TEXT 1 - 1", "lastFolder TEXT 1 - 0"}},
      {"fileFTS", {"text  0 - 0"}},
      {"event",
       {"id INTEGER 0 - 1", "project TEXT 1 - 0", "workUUID TEXT 1 - 0", "mirrorUUID TEXT 0 - 0",
        "archiveUUID TEXT 0 - 0", "startedAt DATETIME 1 - 0", "closedAt DATETIME 0 - 0"}},
      {"aiInfo", {"fileID INTEGER 0 - 1", "description TEXT 1 - 0", "model TEXT 0 - 0", "date DATETIME 1 - 0"}},
      {"removedKeyword",
       {"volumeUUID TEXT 1 - 1", "relativePath TEXT 1 - 2", "text TEXT 1 - 3", "date DATETIME 1 - 0"}},
      {"missingSince", {"fileID INTEGER 0 - 1", "date DATETIME 1 - 0"}},
      {"damagedCopy",
       {"volumeUUID TEXT 1 - 1", "relativePath TEXT 1 - 2", "xxh64 TEXT 0 - 0", "unreadable BOOLEAN 1 - 0",
        "since DATETIME 1 - 0", "project TEXT 0 - 0", "relativeTarget TEXT 0 - 0"}},
      {"subProject", {"project TEXT 1 - 1", "name TEXT 1 - 2", "created DATETIME 1 - 0"}},
      {"teamComputer", {"id TEXT 1 - 1", "person TEXT 0 - 0", "name TEXT 0 - 0", "seenAt DATETIME 0 - 0"}},
      {"teamVolume",
       {"uuid TEXT 1 - 1", "computerID TEXT 1 - 0", "seenAt DATETIME 1 - 0", "free INTEGER 0 - 0", "role TEXT 0 - 0",
        "sent TEXT 0 - 0"}},
      {"teamSent",
       {"volumeUUID TEXT 1 - 1", "relativePath TEXT 1 - 2", "meta TEXT 0 - 0", "words TEXT 0 - 0",
        "goneSince DATETIME 0 - 0", "thumb BOOLEAN 1 0 0"}},
      {"teamStamp", {"key TEXT 1 - 1", "stamp TEXT 1 - 0"}},
      {"teamSequence", {"computerID TEXT 1 - 1", "last INTEGER 1 - 0"}},
      {"teamMemberKey", {"computerID TEXT 1 - 1", "publicKey TEXT 1 - 0"}},
      {"teamRoster", {"generation INTEGER 1 - 1", "computerID TEXT 1 - 2", "boxed BOOLEAN 1 0 0"}},
      {"teamRecordDate",
       {"computerID TEXT 1 - 1", "volumeUUID TEXT 1 - 2", "relativePath TEXT 1 - 3", "date INTEGER 1 - 0"}},
      {"teamKeyWait", {"generation INTEGER 1 - 1", "since INTEGER 1 - 0"}},
      {"teamRecordLeap",
       {"computerID TEXT 1 - 1", "volumeUUID TEXT 1 - 2", "relativePath TEXT 1 - 3", "below INTEGER 1 - 0",
        "first INTEGER 1 - 0"}},
      {"teamRosterLeft", {"generation INTEGER 1 - 1", "computerID TEXT 1 - 2"}},
      {"teamReadBefore", {"team TEXT 1 - 1", "since INTEGER 1 - 0", "began INTEGER 1 - 0"}},
      {"teamPictureWait", {"temporary TEXT 1 - 1", "name TEXT 1 - 0"}},
      {"teamSequenceLeap", {"computerID TEXT 1 - 1", "below INTEGER 1 - 0", "first INTEGER 1 - 0"}},
      {"aiTask", {"id TEXT 1 - 1", "fileID INTEGER 1 - 0", "sent DATETIME 1 - 0"}},
      {"aiCount", {"volumeUUID TEXT 1 - 1", "files INTEGER 1 - 0", "described INTEGER 1 - 0"}},
      {"aiCountMark", {"upTo INTEGER 1 - 0"}},
  };

  db->queue().read([&](DatabaseConnection& c) {
    QStringList tables;
    // In LIKE, an underscore stands for exactly one character: 'fileFTS_%' drops the tables that
    // full-text search keeps for itself but not fileFTS, which has nothing after the S. The
    // migrator's own table is left out too, since it is not part of the expected map.
    Query list = c.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "AND name NOT LIKE 'fileFTS_%' AND name <> 'vantelMigration' ORDER BY name");
    while (list.step()) tables << list.text(0);
    QStringList want = expected.keys();
    // SQLite orders names by their bytes and this sort is case-sensitive, which comes to the same
    // for these ASCII names.
    want.sort();
    EXPECT_EQ(tables, want);

    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
      Query info = c.prepareOnce(QStringLiteral("PRAGMA table_info(%1)").arg(it.key()));
      QStringList columns;
      while (info.step())
        columns << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(info.text(1), info.text(2), QString::number(info.int64(3)),
                            info.optionalText(4).value_or(QStringLiteral("-")), QString::number(info.int64(5)));
      EXPECT_EQ(columns, it.value()) << it.key().toStdString();
    }

    QStringList indexes;
    // Indexes that SQLite makes for UNIQUE and PRIMARY KEY have no sql text and are left out here.
    // The uniqueness they enforce is tested in ConstraintsAndCascades.
    Query idx =
        c.prepare("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
    while (idx.step()) indexes << idx.text(0) + QLatin1Char('@') + idx.text(1);
    EXPECT_EQ(indexes, QStringList({"aiInfo_provisional@aiInfo", "file_camera_name@file", "file_name_size@file",
                                    "file_present_date@file", "file_project_volume@file", "ingestFile_fp@ingestFile",
                                    "ingestFile_fp_size@ingestFile"}));
    // index_info gives one row per column in key order, so the first row is the leading column. It
    // must be size, whatever the index's name suggests, for a lookup by size alone to use the
    // index.
    Query sizeIndex = c.prepare("PRAGMA index_info(file_name_size)");
    ASSERT_TRUE(sizeIndex.step());
    EXPECT_EQ(sizeIndex.text(2), QStringLiteral("size"));
  });

  // The full-text table folds case and accents.
  db->queue().write([](DatabaseConnection& c) {
    c.execute("INSERT INTO fileFTS(rowid, text) VALUES (7, 'Été à Genève')");
    // Each word is quoted so that the search syntax takes it as text and only AND as an operator.
    Query q = c.prepare(R"(SELECT rowid FROM fileFTS WHERE fileFTS MATCH '"ete" AND "geneve"')");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.int64(0), 7);
  });
}

// Foreign keys and the synchronous level are settings of a connection, not of the file, so a
// connection opened without them would silently go without. The journal mode is kept in the file
// itself.
TEST(LibrarySchema, PoolConnectionsUseWalNormalSyncAndForeignKeys) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/vantel.sqlite");
  const auto db = Library::open(path);
  for (const auto& setting : {std::pair("PRAGMA journal_mode", "wal"), std::pair("PRAGMA foreign_keys", "1")}) {
    // Named, not a structured binding: the lambda below captures them, which clang refuses.
    const char* const pragma = setting.first;
    const char* const value = setting.second;
    EXPECT_EQ(textOf(db->queue(), pragma), QString::fromLatin1(value)) << pragma;
    // textOf reads through the queue's read side, which says nothing of the connection that
    // writes, so the same question is put to the writer.
    db->queue().write([&](DatabaseConnection& c) {
      Query q = c.prepare(pragma);
      ASSERT_TRUE(q.step());
      EXPECT_EQ(q.text(0), QString::fromLatin1(value)) << pragma << " on the writer";
    });
  }
  db->queue().write([](DatabaseConnection& c) {
    Query q = c.prepare("PRAGMA synchronous");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.int64(0), 1);  // NORMAL
  });
}

TEST(LibrarySchema, ReopeningAnUpToDateLibraryMakesNoCopyAndChangesNothing) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/vantel.sqlite");
  // The Library is a temporary and closes at the end of this statement, so the next line opens the
  // file afresh.
  Library::open(path)->declareVolume(QStringLiteral("Disque rouge"));
  const auto again = Library::open(path);
  EXPECT_TRUE(backupsBeside(path).isEmpty());
  EXPECT_EQ(again->volumes().size(), 1);
  EXPECT_EQ(appliedOn(path), allMigrations);
}

TEST(LibrarySchema, SearchIndexComesWithOpeningNotWithAMigration) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/vantel.sqlite");
  const char* dateIndex = "SELECT sql FROM sqlite_master WHERE name = 'file_present_date'";
  {
    // Up to date, as a build without the index left it.
    auto earlier = olderLibrary(path, QStringLiteral("copies-abimees"));
    EXPECT_EQ(textOf(*earlier, dateIndex), QStringLiteral("no row"));
  }
  const auto db = Library::open(path);
  EXPECT_EQ(appliedOn(path), allMigrations);
  // Adding the index does not count as a migration: no new identifier is recorded and no copy is
  // made.
  EXPECT_TRUE(backupsBeside(path).isEmpty());
  // SQLite keeps the statement's text from the index name on as it was written, so even a change
  // of spacing shows here. The expression matters: SQLite uses such an index only for queries that
  // repeat it and whose conditions imply missing = 0.
  EXPECT_EQ(textOf(db->queue(), dateIndex),
            QStringLiteral("CREATE INDEX file_present_date ON file(COALESCE(captureDate, modified) DESC) "
                           "WHERE missing = 0"));
  // The first library is still open here, and making the index a second time must neither fail nor
  // add another.
  Library::open(path);  // already there
  EXPECT_EQ(textOf(db->queue(), "SELECT count(*) FROM sqlite_master WHERE name = 'file_present_date'"),
            QStringLiteral("1"));
}

TEST(LibrarySchema, OlderLibraryIsCopiedOnceBeforeTheLastThreeMigrations) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/vantel.sqlite");
  {
    auto older = olderLibrary(path, QStringLiteral("v12"));
    // This row is the mark looked for in the copy, to show that it holds the library's data and
    // not just its tables.
    exec(*older, "INSERT INTO volume(uuid, name) VALUES ('U1', 'Rushs')");
  }
  // The copy's name carries whole seconds only. One made at 10:00:00.900 is stamped 10:00:00,
  // which would come before an exact starting time, so a second is taken off.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  const auto db = Library::open(path);
  EXPECT_EQ(appliedOn(path), allMigrations);

  const QStringList copies = backupsBeside(path);
  ASSERT_EQ(copies.size(), 1);
  const QString& name = copies.first();
  ASSERT_TRUE(name.startsWith(QStringLiteral("vantel-avant-v12-")) && name.endsWith(QStringLiteral(".sqlite")))
      << name.toStdString();
  // The prefix "vantel-avant-v12-" is 17 characters long and the stamp 19. Another step name in
  // the prefix would move the stamp.
  const QDateTime stamp = QDateTime::fromString(name.mid(17, 19), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
  EXPECT_TRUE(stamp.isValid());
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, QDateTime::currentDateTime());

  const QString copy = QFileInfo(path).absolutePath() + QStringLiteral("/Sauvegardes de la mémoire/") + name;
  // A plain pool opens the copy without migrating it, so it is seen as it was written.
  auto copied = DatabaseQueue::pool(copy);
  EXPECT_EQ(copied->read([](DatabaseConnection& c) { return Library::migrator().appliedIdentifiers(c); }).last(),
            QStringLiteral("v12"));
  EXPECT_EQ(textOf(*copied, "SELECT name FROM volume"), QStringLiteral("Rushs"));
  // A library open at its latest step has this table, so its absence shows that the copy was taken
  // before the later steps ran.
  EXPECT_EQ(textOf(*copied, "SELECT count(*) FROM sqlite_master WHERE name = 'teamComputer'"), QStringLiteral("0"));

  Library::open(path);  // nothing pending any more
  EXPECT_EQ(backupsBeside(path).size(), 1);
}

TEST(LibrarySchema, CopyFolderThatCannotBeMadeStopsTheOpeningBeforeAnyMigration) {
  const QString dir = vantel::test::makeTempDir();
  const QString path = dir + QStringLiteral("/vantel.sqlite");
  // The queue returned is dropped at once, which closes the file before the library is opened.
  olderLibrary(path, QStringLiteral("v12"));
  // A plain file takes the name that the folder needs, so the folder cannot be made.
  ASSERT_TRUE(vantel::test::writeFile(dir + QStringLiteral("/Sauvegardes de la mémoire"), "un fichier"));
  EXPECT_ANY_THROW(Library::open(path));
  // The library stays at v12: without its copy, not even the first pending step may run.
  EXPECT_EQ(appliedOn(path), allMigrations.mid(0, 12));
}

// Steps after v6 correct the status of mode 1 ingests. A 'backupPending' one stays so only if an
// event of its project covers its date, both ends included and an open event having no end: ingest
// 3, at 20:00:00.000, stays, while ingest 4, one millisecond later, becomes 'single'. A 'complete'
// one outside any event becomes 'single' when its files name one disk in all, so 'W,W' counts as
// one and an empty entry as none. With no file rows there is nothing to judge by, and it stays.
TEST(LibrarySchema, DataFixesOfOlderLibraries) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/vantel.sqlite");
  {
    auto older = olderLibrary(path, QStringLiteral("v6"));
    exec(*older,
         "INSERT INTO volume(uuid, name) VALUES ('W', 'Travail'), ('B', 'Sauvegarde');"
         "INSERT INTO event(project, workUUID, startedAt, closedAt) VALUES"
         " ('P-Ouvert', 'W', '2026-01-10 08:00:00.000', NULL),"
         " ('P-Ferme', 'W', '2026-01-10 08:00:00.000', '2026-01-12 20:00:00.000');"
         // id, project, date, status, mode
         "INSERT INTO ingest(id, date, camera, project, mode, status) VALUES"
         " (1, '2026-01-11 09:00:00.000', 'A', 'P-Ouvert', 1, 'backupPending'),"  // inside an open event
         " (2, '2026-01-10 08:00:00.000', 'A', 'P-Ferme', 1, 'backupPending'),"   // exactly at the start
         " (3, '2026-01-12 20:00:00.000', 'A', 'P-Ferme', 1, 'backupPending'),"   // exactly at the end
         " (4, '2026-01-12 20:00:00.001', 'A', 'P-Ferme', 1, 'backupPending'),"   // just after the end
         " (5, '2026-01-11 09:00:00.000', 'A', 'P-Autre', 1, 'backupPending'),"   // no event of its project
         " (6, '2026-02-01 09:00:00.000', 'A', 'P-Seul', 1, 'complete'),"         // files on one disk
         " (7, '2026-02-01 09:00:00.000', 'A', 'P-Seul', 1, 'complete'),"         // no file rows
         " (8, '2026-02-01 09:00:00.000', 'A', 'P-Seul', 1, 'complete'),"         // one file on two disks
         " (9, '2026-02-01 09:00:00.000', 'A', 'P-Seul', 2, 'complete'),"         // another mode
         " (10, '2026-01-11 09:00:00.000', 'A', 'P-Ouvert', 1, 'complete'),"      // covered by an event
         " (11, '2026-02-01 09:00:00.000', 'A', 'P-Seul', 1, 'complete');"        // one disk listed twice
         "INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn) VALUES"
         " (6, '{}', 'W'), (6, '{}', ''), (8, '{}', 'W'), (8, '{}', 'B,W'), (9, '{}', 'W'), (10, '{}', 'W'),"
         " (11, '{}', 'W,W');"
         "INSERT INTO file(id, volumeUUID, relativePath, kind, size, modified, missing) VALUES"
         " (1, 'W', 'a.mov', 'video', 1, '2026-01-01 00:00:00.000', 1),"
         " (2, 'W', 'b.mov', 'video', 1, '2026-01-01 00:00:00.000', 0),"
         " (3, 'W', 'c.mov', 'video', 1, '2026-01-01 00:00:00.000', 1);");
  }
  // The moment is taken before opening, with a millisecond off as a margin, in UTC like the stored
  // dates it is compared with.
  const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
  const auto db = Library::open(path);
  ASSERT_EQ(backupsBeside(path).size(), 1);
  EXPECT_TRUE(backupsBeside(path).first().startsWith(QStringLiteral("vantel-avant-v6-")));

  const QMap<int, QString> expectedStatus{
      {1, "backupPending"}, {2, "backupPending"}, {3, "backupPending"}, {4, "single"},    {5, "single"},  {6, "single"},
      {7, "complete"},      {8, "complete"},      {9, "complete"},      {10, "complete"}, {11, "single"},
  };
  db->queue().read([&](DatabaseConnection& c) {
    for (auto it = expectedStatus.cbegin(); it != expectedStatus.cend(); ++it) {
      Query q = c.prepare("SELECT status FROM ingest WHERE id = ?");
      q.bind(it.key());
      ASSERT_TRUE(q.step());
      EXPECT_EQ(q.text(0), it.value()) << "ingest " << it.key();
    }
    // Only files 1 and 3 were marked missing, so only they may get a date; file 2 is present.
    Query missing = c.prepare("SELECT fileID, date FROM missingSince ORDER BY fileID");
    QList<qint64> ids;
    QStringList dates;
    while (missing.step()) {
      ids << missing.int64(0);
      dates << missing.text(1);
    }
    EXPECT_EQ(ids, QList<qint64>({1, 3}));
    ASSERT_EQ(dates.size(), 2);
    EXPECT_EQ(dates[0], dates[1]);  // one moment for every row
    // Comparing texts works as comparing dates here, because toText writes fixed-width fields from
    // the year down to the milliseconds.
    EXPECT_GE(dates[0], LibraryDate::toText(before));
  });
}

// The counterpart of the test above: the one file takes the default of missing, 0, so the step
// that fills missingSince must find nothing to add.
TEST(LibrarySchema, NoMissingFileLeavesMissingSinceEmpty) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/vantel.sqlite");
  {
    auto older = olderLibrary(path, QStringLiteral("v10"));
    exec(*older,
         "INSERT INTO volume(uuid, name) VALUES ('W', 'Travail');"
         "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES"
         " ('W', 'a.mov', 'video', 1, '2026-01-01 00:00:00.000')");
  }
  const auto db = Library::open(path);
  EXPECT_EQ(textOf(db->queue(), "SELECT count(*) FROM missingSince"), QStringLiteral("0"));
}

// The schema settles some repeated rows by itself, so the repeats in this script raise no error.
// keyword, fileKeyword and subProject keep the row already there, while removedKeyword takes the
// later one. The other tables tried below refuse a repeat.
TEST(LibrarySchema, ConstraintsAndCascades) {
  const auto db = Library::inMemory();
  DatabaseQueue& q = db->queue();
  exec(q,
       "INSERT INTO volume(uuid, name) VALUES ('V', 'Rushs');"
       "INSERT INTO project(id, name, folderName) VALUES (1, 'Tournage', 'P-Tournage');"
       "INSERT INTO file(id, volumeUUID, relativePath, projectID, kind, size, modified) VALUES"
       " (1, 'V', 'P-Tournage/a.mov', 1, 'video', 10, '2026-01-01 00:00:00.000');"
       "INSERT INTO keyword(id, text) VALUES (1, 'Mer');"
       "INSERT INTO keyword(text) VALUES ('MER');"  // same keyword: ignored
       "INSERT INTO fileKeyword VALUES (1, 1);"
       "INSERT INTO fileKeyword VALUES (1, 1);"  // existing pair: ignored
       "INSERT INTO subProject VALUES ('P-Tournage', 'Jour 1', '2026-01-01 00:00:00.000');"
       "INSERT INTO subProject VALUES ('P-Tournage', 'Jour 1', '2026-01-02 00:00:00.000');"
       "INSERT INTO removedKeyword VALUES ('V', 'P-Tournage/a.mov', 'mer', '2026-01-01 00:00:00.000');"
       "INSERT INTO removedKeyword VALUES ('V', 'P-Tournage/a.mov', 'MER', '2026-01-03 00:00:00.000');"
       "INSERT INTO aiInfo VALUES (1, 'la mer', 'm', '2026-01-01 00:00:00.000');"
       "INSERT INTO missingSince VALUES (1, '2026-01-01 00:00:00.000');"
       "INSERT INTO aiTask VALUES ('t1', 1, '2026-01-01 00:00:00.000');"
       "INSERT INTO fileFTS(rowid, text) VALUES (1, 'a mov');"
       "INSERT INTO ingest(id, date, camera, project, mode, status) VALUES"
       " (1, '2026-01-01 00:00:00.000', 'A', 'P-Tournage', 1, 'single');"
       "INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn) VALUES (1, '{}', 'V');");
  // The first id and spelling stay: 'MER' adds neither a second keyword nor a new spelling.
  EXPECT_EQ(textOf(q, "SELECT group_concat(id || ':' || text) FROM keyword"), QStringLiteral("1:Mer"));
  EXPECT_EQ(textOf(q, "SELECT count(*) FROM fileKeyword"), QStringLiteral("1"));
  EXPECT_EQ(textOf(q, "SELECT created FROM subProject"), QStringLiteral("2026-01-01 00:00:00.000"));
  // 'mer' and 'MER' are one key here as well, but the newer date wins: one row, dated the 3rd.
  EXPECT_EQ(textOf(q, "SELECT count(*) || ' ' || max(date) FROM removedKeyword"),
            QStringLiteral("1 2026-01-03 00:00:00.000"));

  // The first statement repeats only the folder name, under another project name, so the folder
  // name alone has to be unique. The second repeats a path on the same volume.
  for (const char* duplicate :
       {"INSERT INTO project(name, folderName) VALUES ('Autre', 'P-Tournage')",
        "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES ('V', 'P-Tournage/a.mov', 'video', 1, "
        "'2026-01-01 00:00:00.000')",
        "INSERT INTO volume(uuid, name) VALUES ('V', 'Encore')"}) {
    try {
      exec(q, duplicate);
      // Reached only if the row was accepted. The loop goes on, so the other statements are still
      // tried.
      ADD_FAILURE() << "accepted: " << duplicate;
    } catch (const SQLite::Exception& e) {
      EXPECT_EQ(e.getErrorCode(), SQLITE_CONSTRAINT) << duplicate;
    }
  }

  // Deleting a project must not take its files along: the file row stays and only its projectID is
  // cleared.
  exec(q, "DELETE FROM project WHERE id = 1");
  EXPECT_EQ(textOf(q, "SELECT projectID FROM file WHERE id = 1"), QStringLiteral("NULL"));
  exec(q, "DELETE FROM ingest WHERE id = 1");
  EXPECT_EQ(textOf(q, "SELECT count(*) FROM ingestFile"), QStringLiteral("0"));
  // The volume takes its files with it, and each file takes its keyword pairs, description,
  // missing date and task. Counts cannot be negative, so a sum of 0 means that every one of these
  // tables is empty.
  exec(q, "DELETE FROM volume WHERE uuid = 'V'");
  EXPECT_EQ(textOf(q,
                   "SELECT (SELECT count(*) FROM file) + (SELECT count(*) FROM fileKeyword) + (SELECT count(*) FROM "
                   "aiInfo) + (SELECT count(*) FROM missingSince) + (SELECT count(*) FROM aiTask)"),
            QStringLiteral("0"));
  // A full-text table is virtual and can have no foreign key, so the cascade does not reach it.
  EXPECT_EQ(textOf(q, "SELECT count(*) FROM fileFTS"), QStringLiteral("1"));  // the program removes it
}

// Each step commits by itself: a failure undoes that step, keeps the ones before it and stops the
// ones after it. The next run takes up at the step that failed.
TEST(LibraryMigrator, FailingStepRollsBackAloneAndTheNextRunRetries) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/m.sqlite");
  auto queue = DatabaseQueue::pool(path);
  bool fixed = false;
  DatabaseMigrator migrator;
  migrator.registerMigration(QStringLiteral("a"), [](DatabaseConnection& db) {
    db.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    db.execute("CREATE TABLE child (parentID INTEGER REFERENCES parent)");
  });
  // fixed is captured by reference, so the same migrator fails on its first run and succeeds on
  // its second.
  migrator.registerMigration(QStringLiteral("b"), [&](DatabaseConnection& db) {
    db.execute("CREATE TABLE extra (x)");
    // Foreign keys are suspended while a step runs, and checked before it commits.
    db.execute(fixed ? "INSERT INTO parent VALUES (9)" : "INSERT INTO child VALUES (9)");
  });
  migrator.registerMigration(QStringLiteral("c"), [](DatabaseConnection& db) { db.execute("CREATE TABLE last (x)"); });

  // The bad INSERT itself goes through because enforcement is suspended; the error comes from the
  // check at the end of the step. The child row points to parent 9, which does not exist.
  try {
    migrator.migrate(*queue);
    FAIL() << "a dangling reference was committed";
  } catch (const SQLite::Exception& e) {
    EXPECT_EQ(e.getErrorCode(), SQLITE_CONSTRAINT);
  }
  EXPECT_EQ(queue->read([&](DatabaseConnection& db) { return migrator.appliedIdentifiers(db); }), QStringList{"a"});
  // 'extra' was made inside the failing step and has to go with it; 'last' belongs to the next
  // step, which must not have been tried.
  EXPECT_EQ(textOf(*queue, "SELECT count(*) FROM sqlite_master WHERE name IN ('extra', 'last')"), QStringLiteral("0"));
  EXPECT_EQ(textOf(*queue, "PRAGMA foreign_keys"), QStringLiteral("1"));
  // The failure could leave enforcement off on the connection that ran the step, and later writes
  // would then accept dangling references unnoticed. A read connection, asked just above, would
  // not show it.
  queue->write([](DatabaseConnection& db) {
    Query q = db.prepare("PRAGMA foreign_keys");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.int64(0), 1) << "the writer keeps enforcing foreign keys after a failed step";
  });

  fixed = true;
  // Step b creates 'extra' again, which would fail with "table already exists" if the first
  // attempt had left anything behind.
  migrator.migrate(*queue);
  EXPECT_EQ(queue->read([&](DatabaseConnection& db) { return migrator.appliedIdentifiers(db); }),
            QStringList({"a", "b", "c"}));
  EXPECT_TRUE(queue->read([&](DatabaseConnection& db) { return migrator.hasCompletedMigrations(db); }));
}

namespace {

QByteArray bytesOf(const QString& path) { return vantel::test::readFile(path); }

// Sets the immutable attribute (root) or takes the write permission away (others); undone when it goes.
class ReadOnly {
 public:
  // Root is not held back by permission bits, hence the immutable attribute for root. A folder
  // keeps its execute bit, without which the files inside could not be reached at all. After a
  // first failure the && skips the paths that remain. The loop reads paths_, since the parameter
  // has been moved from.
  explicit ReadOnly(QStringList paths) : paths_(std::move(paths)) {
    for (const QString& p : paths_)
      ok_ = ok_ &&
            (vantel::test::isRoot() ? vantel::test::runProgram(QStringLiteral("chattr"), {QStringLiteral("+i"), p}) == 0
                                    : QFile::setPermissions(p, QFileInfo(p).isDir() ? QFile::ReadOwner | QFile::ExeOwner
                                                                                    : QFile::ReadOwner));
  }
  // Without this the temporary folder could not be emptied afterwards. Every path is restored,
  // including those the constructor did not reach.
  ~ReadOnly() {
    for (const QString& p : paths_) {
      if (vantel::test::isRoot())
        vantel::test::runProgram(QStringLiteral("chattr"), {QStringLiteral("-i"), p});
      else
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
  }
  // To be asked before relying on the state: chattr may be absent, or the file system may not know
  // the attribute.
  bool ok() const { return ok_; }

 private:
  QStringList paths_;
  bool ok_ = true;
};

// Turns the outcome into one text to compare. The prefix keeps a raw library error from passing
// for one of the program's own sentences, and a success reads "opened".
QString descriptionOf(const std::function<void()>& open) {
  try {
    open();
  } catch (const VantelError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return QStringLiteral("not our error: ") + QString::fromUtf8(e.what());
  }
  return QStringLiteral("opened");
}

}  // namespace

// A refusal must come before anything is written: the bytes stay the same, no journal appears and
// no folder for copies is made. The text differs according to whether the file can be read as a
// database at all.
TEST(LibraryOpening, AFileOfAnotherApplicationIsRefusedAndLeftAsItWas) {
  const QString another = QStringLiteral("appartient à une autre application, il n'a pas été modifié");
  // Without a header, the file may as well be ours, damaged: neither is claimed.
  const QString unreadable = QStringLiteral(
      " ne se lit pas comme une base de données : son début est abîmé, ou il vient d'une autre application. Il n'a "
      "pas été modifié.");
  const struct {
    const char* name;
    std::function<void(const QString&)> make;
    const QString& said;
  } cases[] = {
      {"another application's database",
       [](const QString& path) {
         // Goes out of scope at the end of this function, so the database is closed before its
         // bytes are taken for the comparison.
         SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         other.exec(
             "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT); INSERT INTO moz_places VALUES (1, 'x')");
       },
       another},
      {"not a database at all", [](const QString& path) { vantel::test::writeFile(path, QByteArray(4096, 'v')); },
       unreadable},
      {"our library with its header overwritten",
       [](const QString& path) {
         Library::open(path);  // closed at once: its journal is folded into the file
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         // SQLite's file header is exactly the first 100 bytes. The pages after it stay intact,
         // yet the file no longer reads as a database.
         file.write(QByteArray(100, '\x5a'));
       },
       unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dir = vantel::test::makeTempDir();
    const QString path = dir + QStringLiteral("/vantel.sqlite");
    c.make(path);
    const QByteArray before = bytesOf(path);
    const QString description = descriptionOf([&] { Library::open(path); });
    EXPECT_TRUE(description.contains(c.said)) << description.toStdString();
    EXPECT_EQ(bytesOf(path), before);
    // Switching the file to WAL or writing to it in that mode would create this one.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Sauvegardes de la mémoire")));
  }
  // An empty file, or one that holds only the migrations' bookkeeping, is ours.
  for (const bool bookkeeping : {false, true}) {
    const QString path = vantel::test::makeTempDir() + QStringLiteral("/vantel.sqlite");
    vantel::test::writeFile(path, {});
    if (bookkeeping) {
      SQLite::Database own(path.toStdString(), SQLite::OPEN_READWRITE);
      // The table exists but lists no step, so every migration is still to run, as it is for the
      // empty file.
      own.exec("CREATE TABLE vantelMigration (identifier TEXT NOT NULL PRIMARY KEY)");
    }
    Library::open(path);
    EXPECT_EQ(appliedOn(path), allMigrations);
  }
}

TEST(LibraryOpening, AReadOnlyLibraryIsRefusedAndNothingIsMadeBesideIt) {
  // With only the folder read-only, the file itself could still be written, but SQLite could not
  // create its -wal and -shm beside it. Both cases must give the same refusal.
  for (const bool folderToo : {false, true}) {
    SCOPED_TRACE(folderToo ? "its folder read-only" : "the file read-only");
    const QString dir = vantel::test::makeTempDir();
    const QString path = dir + QStringLiteral("/vantel.sqlite");
    Library::open(path)->declareVolume(QStringLiteral("Disque rouge"));
    ASSERT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));  // the last connection took them away
    const QByteArray before = bytesOf(path);
    // Stays in force until the end of this round, so the checks below run while the library is
    // still read-only. Reading its bytes is still allowed.
    ReadOnly readOnly(folderToo ? QStringList{dir} : QStringList{path});
    // Skipping leaves the whole test, so the second round is not tried either.
    if (!readOnly.ok()) GTEST_SKIP() << "cannot make the library read-only here";
    EXPECT_EQ(descriptionOf([&] { Library::open(path); }),
              QStringLiteral("« %1 » est en lecture seule : Vantel ne peut rien y noter. Donne-toi le droit d'écrire "
                             "dans ce fichier et dans son dossier")
                  .arg(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
    EXPECT_EQ(bytesOf(path), before);
  }
}

TEST(LibraryOpening, TheCopyBeforeMigratingIsCompleteOrTheMigrationDoesNotRun) {
  for (const bool freedInTime : {false, true}) {
    SCOPED_TRACE(freedInTime ? "the copy's file freed while it waits" : "the copy's file stays locked");
    const QString dir = vantel::test::makeTempDir();
    const QString path = dir + QStringLiteral("/vantel.sqlite");
    {
      auto older = olderLibrary(path, QStringLiteral("v12"));
      exec(*older, "INSERT INTO volume(uuid, name) VALUES ('U1', 'Rushs')");
    }
    // Another program holds every file the copy may be written to over the next minutes.
    const QString folder = dir + QStringLiteral("/Sauvegardes de la mémoire");
    // The holders below create their files in this folder, so it has to exist before the library
    // would make it.
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<std::unique_ptr<SQLite::Database>> holders;
    QStringList names;
    // The copy's name depends on the second at which it is made, so one file is locked for each
    // second from 2 before now to 180 after: 183 files, whichever second the opening falls on.
    for (int s = -2; s <= 180; ++s) {
      const QString name = folder + QStringLiteral("/vantel-avant-v12-") +
                           QLocale::c().toString(now.addSecs(s), QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                           QStringLiteral(".sqlite");
      holders.push_back(
          std::make_unique<SQLite::Database>(name.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE));
      // The exclusive lock keeps other connections from writing, or even reading, until the holder
      // closes. Nothing is written, so the file stays at 0 bytes.
      holders.back()->exec("BEGIN EXCLUSIVE");
      names << name;
    }
    std::thread freeing;
    if (freedInTime)
      freeing = std::thread([&holders] {
        // For this round to succeed, the copy has to wait for the lock to go and not give up at
        // the first refusal.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holders.clear();
      });
    const QString description = descriptionOf([&] { Library::open(path); });
    // The join comes first because that thread empties holders too, and the two must not do so at
    // once. A thread still joinable when destroyed would also end the program.
    if (freeing.joinable()) freeing.join();
    holders.clear();
    if (!freedInTime) {
      EXPECT_TRUE(
          description.startsWith(QStringLiteral("la copie de la mémoire faite avant sa mise à jour n'a pas "
                                                "pu être achevée (")))
          << description.toStdString();
      // An unfinished copy counts as no copy: the library is left at v12.
      EXPECT_EQ(appliedOn(path), allMigrations.mid(0, 12));
      continue;
    }
    EXPECT_EQ(description, QStringLiteral("opened"));
    EXPECT_EQ(appliedOn(path), allMigrations);
    int whole = 0;
    for (const QString& name : names) {
      // The files that were only locked are still empty, so any content marks a file the copy was
      // written to.
      if (QFileInfo(name).size() == 0) continue;
      auto copied = DatabaseQueue::pool(name);
      EXPECT_EQ(textOf(*copied, "SELECT name FROM volume"), QStringLiteral("Rushs"));
      EXPECT_EQ(copied->read([](DatabaseConnection& c) { return Library::migrator().appliedIdentifiers(c); }),
                allMigrations.mid(0, 12));
      ++whole;
    }
    // Exactly one file was written: waiting for the lock must not leave a partial copy under one
    // second's name and another under the next.
    EXPECT_EQ(whole, 1);
  }
}
