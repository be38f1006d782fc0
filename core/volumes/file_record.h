#pragma once

#include "core/ingest/media_kind.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// A file on a disk; its id, once the library keeps it, is also the rowid of its full-text row. Declared with the
// disks so that a disk scan reads and writes the same record the library keeps; how it maps onto the library's table
// "file" is the library's (core/database/file_table.h).
struct FileRecord {
  std::optional<qint64> id;
  QString volumeUUID;
  QString relativePath;
  std::optional<qint64> projectID;
  MediaKind kind = MediaKind::video;
  qint64 size = 0;
  QDateTime modified;
  std::optional<QDateTime> captureDate;
  std::optional<QString> camera;
  std::optional<double> duration;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<double> fps;
  std::optional<QString> codec;
  std::optional<QString> xxh64;
  bool missing = false;
  bool probed = false;

  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

size_t qHash(const FileRecord& f, size_t seed = 0);
