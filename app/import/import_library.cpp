/*
 * Writes an ingest's operator and counts under-copied files through the library database, letting
 * its errors reach the caller.
 */
#include "app/import/import_library.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"

namespace ImportLibrary {

void setCardOperator(AppDatabase& db, qint64 ingest, const QString& name) {
  db.queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE ingest SET cardOperator = ? WHERE id = ?").bind(name, ingest).run();
  });
}

int notSavedTwice(const AppDatabase& db, const QSet<FileFingerprint>& files) {
  if (files.isEmpty()) return 0;
  const auto disks = db.verifiedOn();
  int count = 0;
  // A fingerprint missing from the map yields an empty default, so 0 < 2 counts it.
  for (const FileFingerprint& f : files)
    if (disks.value(f).size() < 2) ++count;
  return count;
}

}  // namespace ImportLibrary
