/*
 * Maps a VolumeRecord to and from its table row, and hashes it consistently with its equality.
 */
#include "core/database/volume_record.h"

#include "core/database/database_connection.h"
#include "core/database/row.h"

// bindColumns must keep this same order, since it binds by position.
QList<const char*> VolumeRecord::columns() { return {"uuid", "name", "capacity", "lastSeen", "lastScan", "label"}; }

void VolumeRecord::bindColumns(Query& query) const { query.bind(uuid, name, capacity, lastSeen, lastScan, label); }

VolumeRecord VolumeRecord::fromRow(const Row& row) {
  return {row.text("uuid"),
          row.text("name"),
          row.optionalInt64("capacity"),
          row.optionalDate("lastSeen"),
          row.optionalDate("lastScan"),
          row.optionalText("label")};
}

size_t qHash(const VolumeRecord& v, size_t seed) {
  // An absent label and an empty one are unequal records, so has_value() is hashed as well.
  return qHashMulti(seed, v.uuid, v.name, v.capacity.value_or(-1), v.lastSeen.value_or(QDateTime()),
                    v.lastScan.value_or(QDateTime()), v.label.value_or(QString()), v.label.has_value());
}
