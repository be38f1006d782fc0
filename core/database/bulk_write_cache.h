#pragma once

#include "core/database/database_connection.h"

#include <string>

// The writer's page cache made smaller for one bulk write (or a reader's for one read over many rows), and given its
// own size back after it: a write that passes over every row would otherwise leave the writer holding its whole
// cache, and sort in as much memory.
class BulkWriteCache {
 public:
  explicit BulkWriteCache(DatabaseConnection& db, qint64 kib = 16384) : db_(db) {
    Query size = db_.prepareOnce(QStringLiteral("PRAGMA cache_size"));
    if (size.step()) own_ = size.int64(0);
    // A size in kibibytes (negative) above the bulk write's; one given in pages is left as it is.
    smaller_ = own_ < -kib;
    if (smaller_) db_.execute(("PRAGMA cache_size = " + std::to_string(-kib)).c_str());
  }
  ~BulkWriteCache() {
    if (!smaller_) return;
    try {
      db_.execute(("PRAGMA cache_size = " + std::to_string(own_)).c_str());
    } catch (...) {
      // The write itself stands; only the cache keeps its smaller size.
    }
  }
  BulkWriteCache(const BulkWriteCache&) = delete;
  BulkWriteCache& operator=(const BulkWriteCache&) = delete;

 private:
  DatabaseConnection& db_;
  qint64 own_ = -2000;  // SQLite's own default
  bool smaller_ = false;
};
