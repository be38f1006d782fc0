#pragma once

#include "core/ingest/media_kind.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

class Query;
class Row;

// A file on a disk (table "file"); its id is also the rowid of its full-text row. Declared with the disks so that a
// disk scan reads and writes the same record the library keeps; the library defines how it maps onto its table
// (columns, binding, reading) and its hash, in core/database/file_record.cpp.
struct FileRecord {
  static constexpr const char* tableName = "file";
  static constexpr const char* primaryKey = "id";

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

  static QList<const char*> columns();
  void bindColumns(Query& query) const;
  static FileRecord fromRow(const Row& row);

  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

size_t qHash(const FileRecord& f, size_t seed = 0);
