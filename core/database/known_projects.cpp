#include "core/database/known_projects.h"

#include "core/database/app_database.h"
#include "core/database/row.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace KnownProjects {

QList<Row> read(const AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    QSet<std::pair<QString, QString>> pairs;
    ProjectVolumes::read(c, true, [&](const QString& project, const QString& volume) {
      pairs.insert({project, volume});
    });
    QHash<QString, QString> names;
    Query volumes = c.prepare("SELECT uuid, COALESCE(label, name) FROM volume");
    while (volumes.step()) names.insert(volumes.text(0), volumes.text(1));
    QList<Row> rows;
    for (const auto& [project, volume] : pairs)
      if (const auto it = names.constFind(volume); it != names.cend()) rows.append({project, volume, *it});
    return rows;
  });
}

}  // namespace KnownProjects

namespace ProjectVolumes {

void read(DatabaseConnection& db, bool withMissing, const std::function<void(const QString&, const QString&)>& pair) {
  // Each project's disks one after the other, each found by a seek past the one before, present files first and
  // then (when asked) the missing ones.
  const char* sql =
      "WITH RECURSIVE pv(project, folder, volume) AS ("
      " SELECT p.id, p.folderName, (SELECT f.volumeUUID FROM file f WHERE f.projectID = p.id AND f.missing = ?1"
      "   ORDER BY f.volumeUUID LIMIT 1) FROM project p"
      " UNION ALL"
      " SELECT pv.project, pv.folder, (SELECT f.volumeUUID FROM file f WHERE f.projectID = pv.project"
      "   AND f.missing = ?1 AND f.volumeUUID > pv.volume ORDER BY f.volumeUUID LIMIT 1)"
      " FROM pv WHERE pv.volume IS NOT NULL)"
      " SELECT folder, volume FROM pv WHERE volume IS NOT NULL";
  // A disk on which a check found a copy of the project bad does not hold the project whole: it is no copy of it.
  QSet<std::pair<QString, QString>> damaged;
  if (!withMissing) {
    // The few damaged copies first, each file found by its place: the planner, left to itself, walks every file.
    Query bad = db.prepare(
        "SELECT p.folderName, d.volumeUUID FROM damagedCopy d CROSS JOIN file f ON f.volumeUUID = d.volumeUUID"
        " AND f.relativePath = d.relativePath JOIN project p ON p.id = f.projectID"
        " UNION SELECT project, volumeUUID FROM damagedCopy WHERE project IS NOT NULL");
    while (bad.step()) damaged.insert({bad.text(0), bad.text(1)});
  }
  for (const bool missing : withMissing ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
    Query query = db.prepare(sql);
    query.bind(missing);
    while (query.step())
      if (damaged.isEmpty() || !damaged.contains({query.text(0), query.text(1)})) pair(query.text(0), query.text(1));
  }
}

}  // namespace ProjectVolumes
