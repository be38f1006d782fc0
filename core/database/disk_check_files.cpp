#include "core/database/disk_check_files.h"

#include "core/database/app_database.h"

namespace DiskCheckFiles {

DiskVerifier::Library of(std::shared_ptr<AppDatabase> db, const QString& volumeUUID) {
  DiskVerifier::Library library;
  library.presentFiles = [db, volumeUUID] {
    return db->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT id, relativePath, xxh64 FROM file WHERE volumeUUID = ? AND missing = 0 ORDER BY id");
      q.bind(volumeUUID);
      QList<DiskVerifier::Entry> files;
      while (q.step()) files.append({q.int64(0), q.text(1), q.optionalText(2)});
      return files;
    });
  };
  library.storeHash = [db](qint64 id, const QString& hash) {
    db->queue().write([&](DatabaseConnection& c) { c.prepare("UPDATE file SET xxh64 = ? WHERE id = ?").bind(hash, id).run(); });
  };
  return library;
}

}  // namespace DiskCheckFiles
