#pragma once

class DatabaseMigrator;

// The library's own schema steps. Other modules keep tables in the same file; the full ordered list is assembled
// where the library is opened (core/library), so this module calls into none of them.
namespace Schema {

// "v1" … "v12": the catalogue, the ingests, the events and their fixes of older data.
void registerCatalogue(DatabaseMigrator& m);
// "v13": the table of descriptions asked of the describer. It shipped after the team's tables.
void registerDescriptionTasks(DatabaseMigrator& m);
// "copies-abimees": the copies a disk check found bad.
void registerDamagedCopies(DatabaseMigrator& m);

}  // namespace Schema
