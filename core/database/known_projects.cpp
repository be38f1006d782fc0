#include "core/database/known_projects.h"

#include "core/database/app_database.h"
#include "core/database/row.h"

namespace KnownProjects {

QList<Row> read(const AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    Query query = c.prepare(
        "SELECT DISTINCT p.folderName AS f, v.uuid AS u, COALESCE(v.label, v.name) AS n "
        "FROM project p JOIN file fi ON fi.projectID = p.id JOIN volume v ON v.uuid = fi.volumeUUID");
    QList<Row> rows;
    while (query.step()) {
      const ::Row row(query);
      rows.append({row.text("f"), row.text("u"), row.text("n")});
    }
    return rows;
  });
}

}  // namespace KnownProjects
