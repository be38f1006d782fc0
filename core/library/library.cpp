#include "core/library/library.h"

#include "core/database/app_database.h"
#include "core/database/database_migrator.h"
#include "core/database/schema.h"
#include "core/team/team_store.h"

namespace Library {

// Identifiers and order are what older libraries recorded; a new step goes at the end.
DatabaseMigrator migrator() {
  DatabaseMigrator m;
  Schema::registerCatalogue(m);
  TeamStore::registerIn(m);
  Schema::registerDescriptionTasks(m);
  Schema::registerDamagedCopies(m);
  return m;
}

std::shared_ptr<AppDatabase> open(const QString& path) { return AppDatabase::open(path, migrator()); }

std::shared_ptr<AppDatabase> inMemory() { return AppDatabase::inMemory(migrator()); }

}  // namespace Library
