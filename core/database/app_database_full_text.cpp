// AppDatabase: upkeep of the full-text index.
#include "core/database/app_database.h"

#include "core/database/database_connection.h"
#include "core/database/database_queue.h"

#include <sqlite3.h>

int AppDatabase::fullTextSegments() const {
  return queue_->read([](DatabaseConnection& db) {
    Query count = db.prepare("SELECT count(DISTINCT segid) FROM fileFTS_idx");
    return count.step() ? int(count.int64(0)) : 0;
  });
}

bool AppDatabase::mergeFullText(ReadInterrupt* giveWay) const {
  // Merging rewrites the whole index (a second at a million files): after each card it would be that much written
  // for a segment of a few hundred rows.
  if (fullTextSegments() <= mostFullTextSegments) return true;
  while (true) {
    if (giveWay && giveWay->asked()) return false;
    // A negative count merges segments whatever their level; SQLite changes fewer than two rows once nothing is
    // left to merge.
    const bool merged = queue_->write([](DatabaseConnection& db) {
      sqlite3* handle = db.sqlite().getHandle();
      const int before = sqlite3_total_changes(handle);
      db.prepare("INSERT INTO fileFTS(fileFTS, rank) VALUES ('merge', ?)").bind(-fullTextMergePages).run();
      return sqlite3_total_changes(handle) - before >= 2;
    });
    if (!merged) return true;
  }
}
