/*
 * Maps a file record onto the library's table for the generic record code: the column names, the
 * values bound for them, and the record read back from a row. FileRecord's own members do the same
 * separately, so a column added or renamed has to change in both places.
 */
#include "core/database/file_table.h"

namespace Records {

QList<const char*> Mapping<FileRecord>::columns() {
  return {"id",       "volumeUUID", "relativePath", "projectID", "kind",  "size",  "modified", "captureDate", "camera",
          "duration", "width",      "height",       "fps",       "codec", "xxh64", "missing",  "probed"};
}

// Seventeen values in the order of columns(), with the kind written as its name, the form fromRow
// reads.
void Mapping<FileRecord>::bind(const FileRecord& f, Query& query) {
  query.bind(f.id, f.volumeUUID, f.relativePath, f.projectID, toString(f.kind), f.size, f.modified, f.captureDate,
             f.camera, f.duration, f.width, f.height, f.fps, f.codec, f.xxh64, f.missing, f.probed);
}

FileRecord Mapping<FileRecord>::fromRow(const Row& row) {
  FileRecord f;
  f.id = row.optionalInt64("id");
  f.volumeUUID = row.text("volumeUUID");
  f.relativePath = row.text("relativePath");
  f.projectID = row.optionalInt64("projectID");
  const QString kind = row.text("kind");
  const auto parsed = mediaKindFromString(kind);
  // Throws rather than picking a default kind, so a row with an unknown one never becomes a
  // record.
  if (!parsed) throw RowDecodingError(QStringLiteral("ligne illisible : type de fichier inconnu « %1 »").arg(kind));
  f.kind = *parsed;
  f.size = row.int64("size");
  f.modified = row.date("modified");
  f.captureDate = row.optionalDate("captureDate");
  f.camera = row.optionalText("camera");
  f.duration = row.optionalReal("duration");
  f.width = row.optionalInt("width");
  f.height = row.optionalInt("height");
  f.fps = row.optionalReal("fps");
  f.codec = row.optionalText("codec");
  f.xxh64 = row.optionalText("xxh64");
  f.missing = row.boolean("missing");
  f.probed = row.boolean("probed");
  return f;
}

}  // namespace Records
