/*
 * Converts a disk's identity and folder to JSON and back, refusing an object that lacks either.
 */
#include "app/state/disk_role.h"

#include "app/state/json_coding.h"

QJsonObject DiskRole::toJson() const {
  QJsonObject o;
  JsonCoding::put(o, QStringLiteral("uuid"), uuid);
  JsonCoding::put(o, QStringLiteral("folder"), folder);
  return o;
}

std::optional<DiskRole> DiskRole::fromJson(const QJsonObject& o) {
  try {
    // An empty folder passes, being a string; only an absent or non-string one throws.
    return DiskRole{JsonCoding::member<QString>(o, QStringLiteral("uuid")),
                    JsonCoding::member<QString>(o, QStringLiteral("folder"))};
  } catch (const JsonCoding::Unreadable&) {
    return std::nullopt;
  }
}
