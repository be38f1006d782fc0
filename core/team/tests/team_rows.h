#pragma once
// What the team tests send and read back of a library.
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/team/team_change.h"

#include <QDateTime>
#include <QStringList>

namespace vantel::teamtest {

// What was recorded of each file sent or received, every column, one line a row.
inline QStringList sentRows(AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    QStringList rows;
    Query q = c.prepare(
        "SELECT volumeUUID, relativePath, meta, words, goneSince, thumb FROM teamSent ORDER BY volumeUUID, "
        "relativePath");
    while (q.step()) {
      QStringList row;
      for (int i = 0; i < 6; ++i) row << (q.isNull(i) ? QStringLiteral("<null>") : q.text(i));
      rows << row.join(u'|');
    }
    return rows;
  });
}

// A video of ten bytes on the disk DISK-A, changed now.
inline TeamChange diskAVideo(const char* path) {
  TeamChange f = TeamChange::of(TeamChange::Kind::file);
  f.volume = QStringLiteral("DISK-A");
  f.path = QString::fromUtf8(path);
  f.mediaKind = QStringLiteral("video");
  f.size = 10;
  f.modified = QDateTime::currentDateTimeUtc();
  return f;
}

}  // namespace vantel::teamtest
