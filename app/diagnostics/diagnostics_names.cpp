#include "app/diagnostics/diagnostics_names.h"

#include "core/database/database_connection.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Exception.h>

namespace DiagnosticsNames {

QStringList known(const QString& library, const QStringList& mountRoots) {
  QStringList names;
  if (QFileInfo(library).isFile()) {
    try {
      DatabaseConnection db(library, SQLite::OPEN_READONLY);
      // The card labels stay in the error log long after the card has left the reader, and a sub-project is a
      // folder of its own.
      for (const char* sql :
           {"SELECT name FROM volume", "SELECT label FROM volume", "SELECT name FROM project",
            "SELECT folderName FROM project", "SELECT cardLabel FROM ingest", "SELECT project FROM ingest",
            "SELECT name FROM subProject", "SELECT project FROM event"}) {
        try {
          Query q = db.prepare(sql);
          while (q.step()) names << q.text(0);
        } catch (const std::exception&) {
          // An older library lacks a table or a column: the others still name what they hold.
        }
      }
    } catch (const std::exception&) {
      // A library that cannot be read names nothing; the patterns still clean what they can.
    }
  }
  for (const QString& root : mountRoots)
    names << QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  names.removeAll(QString());
  names.removeDuplicates();
  return names;
}

}  // namespace DiagnosticsNames
