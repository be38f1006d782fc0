#pragma once

class DatabaseMigrator;

// The remote team's local store inside the library.
namespace TeamStore {

// Appends the team's migrations, in their order, to the library's list.
void registerIn(DatabaseMigrator& migrator);

}  // namespace TeamStore
