/*
 * Converts a disk and year pair to JSON and back, never giving a half-filled record.
 */
#include "app/state/continuous_archive.h"

#include "app/state/json_coding.h"

QJsonObject ContinuousArchive::toJson() const {
  QJsonObject o;
  JsonCoding::put(o, QStringLiteral("diskUUID"), diskUUID);
  JsonCoding::put(o, QStringLiteral("year"), year);
  return o;
}

std::optional<ContinuousArchive> ContinuousArchive::fromJson(const QJsonObject& o) {
  try {
    return ContinuousArchive{JsonCoding::member<QString>(o, QStringLiteral("diskUUID")),
                             JsonCoding::member<qint64>(o, QStringLiteral("year"))};
  } catch (const JsonCoding::Unreadable&) {
    // Read through JsonCoding, this becomes Unreadable again and fails the enclosing map too.
    return std::nullopt;
  }
}
