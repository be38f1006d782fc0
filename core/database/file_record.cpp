/*
 * Carries a file record into a statement and back out of a row, and hashes it. Columns are listed
 * in the order their values are bound, while reading goes by name.
 */
#include "core/volumes/file_record.h"

#include "core/database/database_connection.h"
#include "core/database/row.h"

QList<const char*> FileRecord::columns() {
  return {"id",       "volumeUUID", "relativePath", "projectID", "kind",  "size",  "modified", "captureDate", "camera",
          "duration", "width",      "height",       "fps",       "codec", "xxh64", "missing",  "probed"};
}

// The values must keep the order of columns(): kind is fifth in both, probed seventeenth. A swap
// here would put a value under another column's name.
void FileRecord::bindColumns(Query& query) const {
  query.bind(id, volumeUUID, relativePath, projectID, toString(kind), size, modified, captureDate, camera, duration,
             width, height, fps, codec, xxh64, missing, probed);
}

FileRecord FileRecord::fromRow(const Row& row) {
  FileRecord f;
  f.id = row.optionalInt64("id");
  f.volumeUUID = row.text("volumeUUID");
  f.relativePath = row.text("relativePath");
  f.projectID = row.optionalInt64("projectID");
  const QString kind = row.text("kind");
  // The kind is stored as its name; one that mediaKindFromString does not know refuses the whole
  // row, with the text found quoted in the error.
  const auto parsed = mediaKindFromString(kind);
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

// An absent number hashes as -1 and an absent text as an empty one, so a record without a width
// and one whose width is -1 collide here; equality has to tell them apart.
size_t qHash(const FileRecord& f, size_t seed) {
  seed = qHashMulti(seed, f.id.value_or(-1), f.volumeUUID, f.relativePath, f.projectID.value_or(-1), toString(f.kind),
                    f.size, f.modified, f.captureDate.value_or(QDateTime()), f.camera.value_or(QString()));
  return qHashMulti(seed, f.duration.value_or(-1), f.width.value_or(-1), f.height.value_or(-1), f.fps.value_or(-1),
                    f.codec.value_or(QString()), f.xxh64.value_or(QString()), f.missing, f.probed);
}
