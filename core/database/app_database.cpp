#include "core/database/app_database.h"

#include "core/common/vantel_error.h"
#include "core/database/schema.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

void makeFolder(const QString& folder) {
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
    throw VantelError(QStringLiteral("Impossible de créer le dossier « %1 ».").arg(QDir::toNativeSeparators(folder)));
}

// Indexes the searches read, made when the library opens rather than by a migration: the migrations, and what
// an older build finds in the file, stay the same.
void createSearchIndexes(DatabaseQueue& queue) {
  queue.write([](DatabaseConnection& db) {
    // Present files newest first and, for equal dates, in id order: the order of every search by date.
    db.execute(
        "CREATE INDEX IF NOT EXISTS file_present_date ON file(COALESCE(captureDate, modified) DESC) "
        "WHERE missing = 0");
  });
}

}  // namespace

AppDatabase::AppDatabase(std::unique_ptr<DatabaseQueue> queue)
    : queue_(std::move(queue)), mountedSource_(&VolumeIdentity::mountedUUIDs) {}

QString AppDatabase::appSupport() { return AppPaths::appSupport(); }

QString AppDatabase::backupFolderName() { return QStringLiteral("Sauvegardes de la mémoire"); }

std::shared_ptr<AppDatabase> AppDatabase::open(const QString& path) {
  makeFolder(QFileInfo(path).absolutePath());
  std::unique_ptr<DatabaseQueue> pool = DatabaseQueue::pool(path);
  backupBeforeMigration(*pool, path);
  std::shared_ptr<AppDatabase> db(new AppDatabase(std::move(pool)));
  Schema::migrator().migrate(db->queue());
  createSearchIndexes(db->queue());
  return db;
}

std::shared_ptr<AppDatabase> AppDatabase::inMemory() {
  std::shared_ptr<AppDatabase> db(new AppDatabase(DatabaseQueue::inMemory()));
  Schema::migrator().migrate(db->queue());
  createSearchIndexes(db->queue());
  return db;
}

void AppDatabase::backupBeforeMigration(DatabaseQueue& pool, const QString& path) {
  const DatabaseMigrator migrator = Schema::migrator();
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
  // The online backup copies the committed state, write-ahead log included, all pages in one step.
  pool.writeWithoutTransaction(
      [&](DatabaseConnection& db) { db.sqlite().backup(copy.toStdString().c_str(), SQLite::Database::Save); });
}

void AppDatabase::setMountedVolumesSource(std::function<QSet<QString>()> source) {
  mountedSource_ = std::move(source);
}

QSet<QString> AppDatabase::mountedUUIDs() const { return mountedSource_(); }
