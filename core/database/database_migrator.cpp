/*
 * Brings a database up to date by running the registered steps it has not recorded yet, in
 * registration order. The set of recorded identifiers is read once, before the first step, and
 * decides what is skipped. Steps committed before a failure stay recorded, so a later call resumes
 * at the one that failed.
 */
#include "core/database/database_migrator.h"

#include "core/database/database_queue.h"

#include <QSet>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

namespace {

void ensureBookkeeping(DatabaseConnection& db) {
  db.execute("CREATE TABLE IF NOT EXISTS vantelMigration (identifier TEXT NOT NULL PRIMARY KEY)");
}

QSet<QString> recorded(DatabaseConnection& db) {
  QSet<QString> ids;
  // A new database has no bookkeeping table, and preparing a SELECT on it would throw; it counts
  // as nothing applied.
  Query exists = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vantelMigration'");
  if (!exists.step()) return ids;
  Query query = db.prepare("SELECT identifier FROM vantelMigration");
  while (query.step()) ids.insert(query.text(0));
  return ids;
}

void checkForeignKeys(DatabaseConnection& db, const QString& identifier) {
  // Gives one row per broken reference; the first is enough to refuse the step.
  Query check = db.prepare("PRAGMA foreign_key_check");
  if (check.step()) {
    const QString finding =
        QStringLiteral("la migration %1 laisse une référence invalide dans la table %2").arg(identifier, check.text(0));
    throw MigrationError(SQLite::Exception(finding.toStdString(), SQLITE_CONSTRAINT), identifier, finding);
  }
}

}  // namespace

void DatabaseMigrator::registerMigration(const QString& identifier, Step step) {
  // Identifiers must be unique: a pending one registered twice would run twice, and its second
  // INSERT would break the primary key.
  migrations_.append({identifier, std::move(step)});
}

QStringList DatabaseMigrator::identifiers() const {
  QStringList ids;
  for (const Migration& m : migrations_) ids << m.identifier;
  return ids;
}

QStringList DatabaseMigrator::appliedIdentifiers(DatabaseConnection& db) const {
  const QSet<QString> done = recorded(db);
  QStringList ids;
  for (const Migration& m : migrations_)
    if (done.contains(m.identifier)) ids << m.identifier;
  return ids;
}

bool DatabaseMigrator::hasCompletedMigrations(DatabaseConnection& db) const {
  return appliedIdentifiers(db).size() == migrations_.size();
}

void DatabaseMigrator::migrate(DatabaseQueue& queue, const std::optional<QString>& upTo) const {
  queue.writeWithoutTransaction([&](DatabaseConnection& db) {
    const QSet<QString> done = recorded(db);
    for (const Migration& m : migrations_) {
      if (done.contains(m.identifier)) {
        // With A, B and C registered, A recorded and `upTo` B, A is skipped, B runs and C is left.
        // An empty `upTo` equals no identifier, so nothing stops the loop early.
        if (m.identifier == upTo) break;
        continue;
      }
      // The foreign-key switch is ignored inside a transaction, so it is flipped around each one.
      db.execute("PRAGMA foreign_keys = OFF");
      try {
        // A step that throws is rolled back as the transaction goes out of scope.
        SQLite::Transaction transaction(db.sqlite(), SQLite::TransactionBehavior::IMMEDIATE);
        ensureBookkeeping(db);
        // Runs inside the open transaction, so a step must not begin its own.
        m.step(db);
        checkForeignKeys(db, m.identifier);
        db.prepare("INSERT INTO vantelMigration(identifier) VALUES (?)").bind(m.identifier).run();
        transaction.commit();
      } catch (const MigrationError&) {
        // The transaction is already gone here, so the switch takes effect. This handler comes
        // before its base class's, which would wrap the error again and lose its finding.
        db.execute("PRAGMA foreign_keys = ON");
        throw;
      } catch (const SQLite::Exception& e) {
        db.execute("PRAGMA foreign_keys = ON");
        throw MigrationError(e, m.identifier);
      } catch (...) {
        db.execute("PRAGMA foreign_keys = ON");
        throw;
      }
      db.execute("PRAGMA foreign_keys = ON");
      if (m.identifier == upTo) break;
    }
  });
}
