// AppDatabase: opening the library, its backups before a migration and the mounted volumes it asks about.
// Its other parts: app_database_catalogue.cpp, app_database_ingests.cpp, app_database_marks.cpp,
// app_database_search.cpp, app_database_sub_projects.cpp.
#include "core/database/app_database.h"

#include "common/vantel_error.h"
#include "core/database/database_error.h"
#include "core/database/database_migrator.h"
#include "core/database/online_copy.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>
#include <unistd.h>

#include <memory>

namespace {

void makeFolder(const QString& folder) {
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
    throw VantelError(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(QDir::toNativeSeparators(folder)));
}

QString quoted(const QString& path) { return QStringLiteral("« %1 »").arg(QDir::toNativeSeparators(path)); }

bool writable(const QString& path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; }

// A library that cannot be written, its folder or the files SQLite keeps beside it included.
void refuseReadOnly(const QString& path) {
  const QFileInfo library(path);
  bool readOnly = !writable(library.absolutePath()) || (library.exists() && !writable(path));
  for (const char* suffix : {"-wal", "-shm"})
    if (QFileInfo::exists(path + QLatin1String(suffix)) && !writable(path + QLatin1String(suffix))) readOnly = true;
  if (readOnly) throw VantelError(DatabaseQueue::readOnlyText(path));
}

// A file that holds tables but never recorded one of our migrations is another application's: it is left as it is.
void refuseForeign(const QString& path) {
  const QFileInfo library(path);
  if (!library.exists() || library.size() == 0) return;
  const VantelError foreign(quoted(path) + QStringLiteral(" n'est pas la mémoire de Vantel : ce fichier appartient à "
                                                          "une autre application, il n'a pas été modifié. Déplace-le "
                                                          "ailleurs pour que Vantel crée sa mémoire"));
  try {
    DatabaseConnection db(path, SQLite::OPEN_READONLY);
    db.sqlite().setBusyTimeout(DatabaseQueue::busyTimeoutMs);
    Query tables = db.prepare(
        "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
        "AND name NOT LIKE 'sqlite!_%' ESCAPE '!'");
    bool any = false;
    while (tables.step()) {
      if (tables.text(0) == QLatin1String(DatabaseMigrator::bookkeepingTable)) return;
      any = true;
    }
    if (any) throw foreign;
  } catch (const SQLite::Exception& e) {
    // No SQLite header: another program's file, or ours with its first page damaged; which one cannot be told.
    if (e.getErrorCode() == SQLITE_NOTADB)
      throw VantelError(quoted(path) + QStringLiteral(" ne se lit pas comme une base de données : son début est "
                                                      "abîmé, ou il vient d'une autre application. Il n'a pas été "
                                                      "modifié. Déplace-le ailleurs pour que Vantel crée sa mémoire"));
    throw;
  }
}

[[noreturn]] void copyFailed(int code) {
  throw VantelError(QStringLiteral("la copie de la mémoire faite avant sa mise à jour n'a pas pu être achevée (%1) : "
                                   "la mise à jour n'a pas été lancée")
                        .arg(DatabaseError::codeText(code)));
}

void copyWhole(DatabaseConnection& db, const QString& copy) {
  const int result = OnlineCopy::into(db, copy);
  if (result != SQLITE_OK) copyFailed(result);
}

// The copy reads back whole, with the migrations the library had.
void checkCopy(const QString& copy, const QStringList& applied, const DatabaseMigrator& migrator) {
  bool sound = false;
  try {
    DatabaseConnection db(copy, SQLite::OPEN_READONLY);
    Query check = db.prepare("PRAGMA quick_check");
    sound = check.step() && check.text(0) == QLatin1String("ok") && migrator.appliedIdentifiers(db) == applied;
  } catch (const SQLite::Exception&) {
    sound = false;
  }
  if (!sound)
    throw VantelError(QStringLiteral("la copie de la mémoire faite avant sa mise à jour, %1, ne se relit pas en "
                                     "entier : la mise à jour n'a pas été lancée")
                          .arg(quoted(copy)));
}

// Indexes the searches read, made when the library opens rather than by a migration: the migrations, and what
// an older build finds in the file, stay the same.
void createSearchIndexes(DatabaseQueue& queue) {
  queue.write([](DatabaseConnection& db) {
    // Present files newest first and, for equal dates, in id order: the order of every search by date.
    db.execute(
        "CREATE INDEX IF NOT EXISTS file_present_date ON file(COALESCE(captureDate, modified) DESC) "
        "WHERE missing = 0");
    // Which disks hold each project: a few seeks per pair instead of a pass over every file.
    db.execute("CREATE INDEX IF NOT EXISTS file_project_volume ON file(projectID, missing, volumeUUID)");
    // The few provisional descriptions, found without reading every description.
    db.execute("CREATE INDEX IF NOT EXISTS aiInfo_provisional ON aiInfo(fileID) WHERE model LIKE '%provisoire%'");
    // The few camera names, for the search's camera filter.
    db.execute("CREATE INDEX IF NOT EXISTS file_camera_name ON file(camera || '')");
  });
}

}  // namespace

AppDatabase::AppDatabase(std::unique_ptr<DatabaseQueue> queue)
    : queue_(std::move(queue)),
      rank_(std::make_unique<SearchRank>(*queue_)),
      mountedSource_(&VolumeIdentity::mountedUUIDs) {}

QString AppDatabase::appSupport() { return AppPaths::appSupport(); }

namespace {

// SQLite's finding is English and technical ("*** in database main ***\nOn tree page 37 cell 2: …"): what is told
// is the page it names, or the kind of damage.
QString pageFinding(const QString& found) {
  static const QRegularExpression page(QStringLiteral("\\bpage (\\d+)"), QRegularExpression::CaseInsensitiveOption);
  if (const QRegularExpressionMatch m = page.match(found); m.hasMatch())
    return QStringLiteral("page %1 illisible").arg(m.captured(1));
  if (found.contains(QLatin1String(" index "))) return QStringLiteral("un index ne correspond plus aux fichiers");
  return QStringLiteral("une partie du fichier ne se relit plus");
}

}  // namespace

AppDatabase::PageCheck AppDatabase::checkPages(ReadInterrupt* giveWay) const {
  try {
    return queue_->read([giveWay](DatabaseConnection& db) -> PageCheck {
      // Every page passes once: read, not mapped, so that they do not stay in the application's memory.
      db.unmap();
      try {
        const ReadInterrupt::Watch watch(giveWay, db.sqlite().getHandle());
        if (giveWay && giveWay->asked()) return {false, std::nullopt};
        Query check = db.prepare("PRAGMA quick_check(1)");
        if (!check.step()) return {true, QStringLiteral("le contrôle n'a rien répondu")};
        const QString found = check.text(0);
        if (found == QLatin1String("ok")) return {};
        return {true, pageFinding(found)};
      } catch (const SQLite::Exception& e) {
        if (e.getErrorCode() == SQLITE_INTERRUPT && giveWay && giveWay->asked()) return {false, std::nullopt};
        throw;
      }
    });
  } catch (const std::exception& e) {
    return {true, DatabaseError::describe(e)};
  }
}

QString AppDatabase::backupFolderName() { return QStringLiteral("Sauvegardes de la mémoire"); }

std::shared_ptr<AppDatabase> AppDatabase::open(const QString& path, const DatabaseMigrator& migrator) {
  makeFolder(QFileInfo(path).absolutePath());
  // Both checks come before SQLite writes anything: it would give the "-wal" and "-shm" files it makes the mode of
  // a read-only library, and turn another application's file to WAL before the migrations change it.
  refuseReadOnly(path);
  refuseForeign(path);
  std::unique_ptr<DatabaseQueue> pool = DatabaseQueue::pool(path);
  backupBeforeMigration(*pool, path, migrator);
  std::shared_ptr<AppDatabase> db(new AppDatabase(std::move(pool)));
  migrator.migrate(db->queue());
  indexFingerprintSizes(db->queue());
  createSearchIndexes(db->queue());
  keepDescriptionCounts(db->queue());
  return db;
}

std::shared_ptr<AppDatabase> AppDatabase::inMemory(const DatabaseMigrator& migrator) {
  std::shared_ptr<AppDatabase> db(new AppDatabase(DatabaseQueue::inMemory()));
  migrator.migrate(db->queue());
  indexFingerprintSizes(db->queue());
  createSearchIndexes(db->queue());
  keepDescriptionCounts(db->queue());
  return db;
}

void AppDatabase::backupBeforeMigration(DatabaseQueue& pool, const QString& path, const DatabaseMigrator& migrator) {
  const auto [applied, complete] = pool.read([&](DatabaseConnection& db) {
    return std::pair(migrator.appliedIdentifiers(db), migrator.hasCompletedMigrations(db));
  });
  if (applied.isEmpty() || complete) return;

  const QFileInfo library(path);
  const QString folder = library.absolutePath() + QLatin1Char('/') + backupFolderName();
  makeFolder(folder);
  const QString stamp = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
  const QString copy = folder + QLatin1Char('/') + library.completeBaseName() + QStringLiteral("-avant-") +
                       applied.last() + QLatin1Char('-') + stamp + QStringLiteral(".sqlite");
  const bool existed = QFileInfo::exists(copy);
  try {
    pool.writeWithoutTransaction([&](DatabaseConnection& db) { copyWhole(db, copy); });
    checkCopy(copy, applied, migrator);
  } catch (...) {
    if (!existed) QFile::remove(copy);
    throw;
  }
}

void AppDatabase::setMountedVolumesSource(std::function<QSet<QString>()> source) { mountedSource_ = std::move(source); }

QSet<QString> AppDatabase::mountedUUIDs() const { return mountedSource_(); }
