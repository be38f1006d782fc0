#pragma once

// A test computer's library, as the application opens it for the team, and what the road tests ask of it.
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_migrator.h"
#include "core/database/schema.h"
#include "core/team/team_client.h"
#include "core/team/team_store.h"

#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace annuaire_test {

inline std::shared_ptr<AppDatabase> openTeamLibrary(const QTemporaryDir& home) {
  DatabaseMigrator m;
  Schema::registerCatalogue(m);
  TeamStore::registerIn(m);
  Schema::registerDescriptionTasks(m);
  return AppDatabase::open(home.filePath(QStringLiteral("Vantel.sqlite")), m);
}

inline bool hasDiskNamed(AppDatabase& db, const QString& name) {
  return db.queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare("SELECT COUNT(*) FROM volume WHERE name = ?");
    q.bind(name);
    return q.step() && q.int64(0) > 0;
  });
}

// A computer of the team: its id, its token, its library in a home of its own, where its reading of the directory
// stands.
struct TeamHome {
  QString id;
  QString token = TeamClient::newToken();
  QTemporaryDir home;
  std::shared_ptr<AppDatabase> db;
  qint64 since = 0;
  explicit TeamHome(QString name) : id(std::move(name)), db(openTeamLibrary(home)) {}
};

}  // namespace annuaire_test
