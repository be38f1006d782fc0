/*
 * Builds the values and rows that library tests start from, and measures the work SQLite does for
 * them. The value builders touch no database, while addFile and scalar go through the library's
 * queue. Timestamps pass through one UTC helper, so they don't vary with the machine's time zone.
 */
#pragma once

// Small builders shared by the library tests.

#include "core/ingest/copy_progress.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/file_table.h"
#include "core/database/record_table.h"
#include "core/volumes/volume_scanner.h"

#include <QDateTime>
#include <QTimeZone>

#include <sqlite3.h>

#include <atomic>
#include <ostream>

// Has to stand in the global namespace, where QString lives, for GoogleTest to find it by
// argument-dependent lookup.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace fixture {

// The steps of an in-memory library's virtual machine (its one connection), counted a hundred at a time while this
// lives.
class SqliteSteps {
 public:
  explicit SqliteSteps(const AppDatabase& db)
      : handle_(db.queue().read([](DatabaseConnection& c) { return c.sqlite().getHandle(); })) {
    // A connection holds one progress handler, so a second counter on the same library would
    // replace this one.
    sqlite3_progress_handler(
        handle_, 100,
        [](void* hundreds) {
          ++*static_cast<std::atomic<int>*>(hundreds);
          // Any other value would interrupt the running statement.
          return 0;
        },
        &hundreds_);
  }
  // Unhooks the handler before hundreds_ goes away; the library must therefore outlive the
  // counter.
  ~SqliteSteps() { sqlite3_progress_handler(handle_, 0, nullptr, nullptr); }
  // SQLite holds the address of hundreds_, and a copy's destructor would unhook the original's
  // handler.
  SqliteSteps(const SqliteSteps&) = delete;
  SqliteSteps& operator=(const SqliteSteps&) = delete;
  // Rounded to whole hundreds: two callbacks give 200, and a short query may give 0.
  int count() const { return hundreds_ * 100; }
  void restart() { hundreds_ = 0; }

 private:
  sqlite3* handle_;
  std::atomic<int> hundreds_{0};
};

inline QDateTime at(const char* iso) {
  QDateTime d = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
  // Keeps the clock reading and changes only the zone: "2026-03-05T10:00:00" becomes 10:00 UTC.
  d.setTimeZone(QTimeZone::utc());
  return d;
}

inline CardFile card(const QString& relativePath, qint64 size, MediaKind kind = MediaKind::video,
                     const char* modified = "2026-03-05T10:00:00") {
  return {QStringLiteral("/media/u/CARTE/") + relativePath, relativePath, size, at(modified), kind};
}

inline CopyResult result(const CardFile& source, const QString& target, quint64 hash, QMap<QString, bool> verified) {
  return CopyResult(PlannedCopy{source, target}, hash, std::move(verified));
}

inline IngestPlan plan(const QString& project, const QString& camera, const QList<CopyResult>& results) {
  // The project must be a folder name that existingFolder accepts, since its result is
  // dereferenced.
  IngestPlan p{*ProjectName::existingFolder(project), camera, {}, {}, 0, {}};
  for (const CopyResult& r : results) p.copies << r.file;
  return p;
}

inline VolumeIdentity disk(const QString& uuid, const QString& name) {
  return {uuid, name, true, QStringLiteral("/media/u/") + name};
}

// A file row inserted directly, with its full-text row.
inline FileRecord addFile(AppDatabase& db, const QString& volume, const QString& path, qint64 size,
                          MediaKind kind = MediaKind::video, const char* modified = "2026-03-05T10:00:00",
                          std::optional<QString> camera = std::nullopt) {
  return db.queue().write([&](DatabaseConnection& c) {
    // A further file on the same disk leaves the volume's row, and any name it has since been
    // given, as it is.
    c.prepare("INSERT OR IGNORE INTO volume(uuid, name) VALUES (?, ?)").bind(volume, volume).run();
    FileRecord f;
    f.volumeUUID = volume;
    f.relativePath = path;
    f.kind = kind;
    f.size = size;
    f.modified = at(modified);
    f.camera = camera;
    // A path outside any project, such as "vrac.txt", leaves projectID unset.
    if (const auto folder = VolumeScanner::projectFolder(path)) f.projectID = AppDatabase::projectID(c, *folder);
    Records::insert(c, f);
    // Comes after the insert, which sets the id used here.
    AppDatabase::reindex(c, *f.id);
    return f;
  });
}

inline qint64 scalar(AppDatabase& db, const char* sql) {
  return db.queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare(sql);
    // Reads the first column of the first row; -1 stands for no row at all.
    return q.step() ? q.int64(0) : qint64(-1);
  });
}

}  // namespace fixture
