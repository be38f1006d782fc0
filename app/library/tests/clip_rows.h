/*
 * Makes FileRow values in two ways: Clip fills one in memory, and addFile inserts the disk and the
 * file into a library and returns the matching row. Both give the file the same fixed modification
 * time and use one text as the disk's uuid and name. A Clip has an id only if the test passes one,
 * while addFile's row carries the id from the insert.
 */
#pragma once

// Library rows for the clip detail's tests, built in memory or written to a library.

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/file_table.h"
#include "core/database/file_row.h"
#include "core/database/record_table.h"

#include <QDateTime>
#include <QTimeZone>

#include <ostream>

// Stands in the global namespace beside QString, since GoogleTest finds PrintTo by
// argument-dependent lookup. Failures then show the text in quotes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace clips {

// A text without an offset is parsed as local time. Setting the zone afterwards keeps the clock
// reading and makes it UTC, so "2026-03-05T10:00:00" is 10:00 UTC on any machine.
inline QDateTime at(const char* iso) {
  QDateTime d = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
  d.setTimeZone(QTimeZone::utc());
  return d;
}

// The constructor swaps an empty path for the default one, so clips built without a path share it
// and look like copies of one file.
struct Clip {
  QString disk;
  QString path;  // empty: a clip of the wedding
  bool missing = false;
  bool mounted = false;
  std::optional<qint64> id;
  MediaKind kind = MediaKind::video;
  std::optional<QString> hash;

  Clip(const char* disk, const QString& path = {}, bool missing = false, bool mounted = false,
       std::optional<qint64> id = {}, MediaKind kind = MediaKind::video, std::optional<QString> hash = {})
      : disk(QString::fromUtf8(disk)),
        path(path.isEmpty() ? QStringLiteral("P-Mariage/2-RUSHS/A001C003.MOV") : path),
        missing(missing),
        mounted(mounted),
        id(id),
        kind(kind),
        hash(std::move(hash)) {}

  FileRow make() const {
    FileRow r;
    r.file.id = id;
    r.file.volumeUUID = disk;
    r.file.relativePath = path;
    r.file.kind = kind;
    r.file.size = 1000;
    r.file.modified = at("2026-03-05T10:00:00");
    r.file.missing = missing;
    r.file.xxh64 = hash;
    r.volume.uuid = disk;
    r.volume.name = disk;
    r.isMounted = mounted;
    return r;
  }
  // Implicit on purpose of use: a case table can list Clips directly where a FileRow or a QList of
  // them is expected.
  operator FileRow() const { return make(); }
};

// A file written to the library with its disk, as a scan would; its full-text row made.
inline FileRow addFile(AppDatabase& db, const QString& disk, const QString& path, qint64 size = 1000,
                       MediaKind kind = MediaKind::video, bool missing = false) {
  return db.queue().write([&](DatabaseConnection& c) {
    // A second file on the same disk finds the volume already there, and OR IGNORE leaves that row
    // as it is.
    c.prepare("INSERT OR IGNORE INTO volume(uuid, name) VALUES (?, ?)").bind(disk, disk).run();
    FileRecord f;
    f.volumeUUID = disk;
    f.relativePath = path;
    f.kind = kind;
    f.size = size;
    f.modified = at("2026-03-05T10:00:00");
    f.missing = missing;
    Records::insert(c, f);
    // Needs the id that the insert has just put into the record, so it must come after it.
    AppDatabase::reindex(c, *f.id);
    FileRow row;
    row.file = f;
    row.volume.uuid = disk;
    row.volume.name = disk;
    return row;
  });
}

}  // namespace clips
