/*
 * Hashes the same fields that equality compares, so equal records hash alike; an absent value is
 * hashed as -1 or an empty value.
 */
#include "core/volumes/file_record.h"

size_t qHash(const FileRecord& f, size_t seed) {
  seed = qHashMulti(seed, f.id.value_or(-1), f.volumeUUID, f.relativePath, f.projectID.value_or(-1), toString(f.kind),
                    f.size, f.modified, f.captureDate.value_or(QDateTime()), f.camera.value_or(QString()));
  return qHashMulti(seed, f.duration.value_or(-1), f.width.value_or(-1), f.height.value_or(-1), f.fps.value_or(-1),
                    f.codec.value_or(QString()), f.xxh64.value_or(QString()), f.missing, f.probed);
}
