#pragma once

class DatabaseMigrator;

// The remote team's local store inside the library.
namespace TeamStore {

// Appends the team's two migrations, "equipe-v1" then "equipe-v2", to the library's list.
void registerIn(DatabaseMigrator& migrator);

}  // namespace TeamStore
