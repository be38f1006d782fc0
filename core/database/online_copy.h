#pragma once

#include <QString>

class DatabaseConnection;

// SQLite's online backup of a whole database into a file, all pages in one step. A busy or locked step is tried
// again for as long as the library waits on a lock; the copy is done only when the backup says so.
class OnlineCopy {
 public:
  // Returns SQLITE_OK when `target` holds every committed page of `source` (its write-ahead log included), else
  // the SQLite result code of the step that failed. `target` is created when missing and replaced page by page.
  static int into(DatabaseConnection& source, const QString& target);
  // The same from a database file opened read-only for the copy.
  static int fromFile(const QString& source, const QString& target);
};
