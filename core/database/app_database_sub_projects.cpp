// AppDatabase: sub-projects that users create inside a project.
#include "core/database/app_database.h"

void AppDatabase::addSubProject(const QString& project, const QString& name) {
  queue_->write([&](DatabaseConnection& db) {
    Query count = db.prepare("SELECT COUNT(*) FROM subProject WHERE project = ? AND name = ?");
    count.bind(project, name);
    if (count.step() && count.int64(0) > 0) return;
    db.prepare("INSERT INTO subProject(project, name, created) VALUES (?, ?, ?)")
        .bind(project, name, QDateTime::currentDateTimeUtc())
        .run();
  });
}

QStringList AppDatabase::subProjects(const QString& project) const {
  const QString general = QStringLiteral("Général");
  return queue_->read([&](DatabaseConnection& db) {
    QStringList out{general};
    // Made within the same millisecond, they keep the order they were made in.
    Query query = db.prepare("SELECT name FROM subProject WHERE project = ? ORDER BY created ASC, rowid ASC");
    query.bind(project);
    while (query.step()) {
      const QString name = query.text(0);
      if (name != general) out.append(name);
    }
    return out;
  });
}
