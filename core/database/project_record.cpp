/*
 * Maps a project to its table row; bindColumns must follow the order of columns(), by which the
 * generated SQL numbers its arguments.
 */
#include "core/database/project_record.h"

#include "core/database/database_connection.h"
#include "core/database/row.h"

QList<const char*> ProjectRecord::columns() { return {"id", "name", "folderName", "validated"}; }

void ProjectRecord::bindColumns(Query& query) const { query.bind(id, name, folderName, validated); }

ProjectRecord ProjectRecord::fromRow(const Row& row) {
  return {row.optionalInt64("id"), row.text("name"), row.text("folderName"), row.boolean("validated")};
}

size_t qHash(const ProjectRecord& p, size_t seed) {
  // has_value() tells an absent id from a stored -1.
  return qHashMulti(seed, p.id.value_or(-1), p.id.has_value(), p.name, p.folderName, p.validated);
}
