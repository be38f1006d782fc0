/*
 * Copies the main database of one SQLite connection into a file through the backup API. Both entry
 * points end in copyHandle: into lends it the application's connection, fromFile a read-only one
 * that it opens and closes itself. Failures come back as SQLite result codes.
 */
#include "core/database/online_copy.h"

#include "core/database/database_connection.h"
#include "core/database/database_queue.h"

#include <QDeadlineTimer>
#include <QFile>

#include <sqlite3.h>

#include <memory>

namespace {

using Handle = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

int copyHandle(sqlite3* source, const QString& target) {
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(QFile::encodeName(target).constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually hands out a handle even when the open fails, so it is owned before the code is
  // tested.
  const Handle closer(raw, sqlite3_close_v2);
  if (opened != SQLITE_OK) return opened;
  sqlite3_backup* backup = sqlite3_backup_init(raw, "main", source, "main");
  if (!backup) return sqlite3_errcode(raw);
  QDeadlineTimer deadline(DatabaseQueue::busyTimeoutMs);
  int step = SQLITE_OK;
  for (;;) {
    step = sqlite3_backup_step(backup, -1);
    if ((step != SQLITE_BUSY && step != SQLITE_LOCKED) || deadline.hasExpired()) break;
    sqlite3_sleep(100);
  }
  const int finished = sqlite3_backup_finish(backup);
  // The step's code comes first: sqlite3_backup_finish does not report a lock that outlasted the
  // deadline.
  if (step != SQLITE_DONE) return step == SQLITE_OK ? SQLITE_ERROR : step;
  return finished;
}

}  // namespace

int OnlineCopy::into(DatabaseConnection& source, const QString& target) {
  return copyHandle(source.sqlite().getHandle(), target);
}

int OnlineCopy::fromFile(const QString& source, const QString& target) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(QFile::encodeName(source).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const Handle closer(raw, sqlite3_close_v2);
  if (opened != SQLITE_OK) return opened;
  sqlite3_busy_timeout(raw, DatabaseQueue::busyTimeoutMs);
  return copyHandle(raw, target);
}
