/*
 * Ties a sub-project record to its table row; columns() and bindColumns() keep the same field
 * order, so change them together.
 */
#include "core/events/sub_project_record.h"

#include "core/database/database_connection.h"
#include "core/database/row.h"

QList<const char*> SubProjectRecord::columns() { return {"project", "name", "created"}; }

void SubProjectRecord::bindColumns(Query& query) const { query.bind(project, name, created); }

SubProjectRecord SubProjectRecord::fromRow(const Row& row) {
  return {row.text("project"), row.text("name"), row.date("created")};
}
