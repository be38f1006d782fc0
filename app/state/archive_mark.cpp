/*
 * Stores an archive record as a JSON object and reads it back; both directions must use the same
 * keys.
 */
#include "app/state/archive_mark.h"

#include "app/state/json_coding.h"

QJsonObject ArchiveMark::toJson() const {
  QJsonObject o;
  JsonCoding::put(o, QStringLiteral("date"), date);
  JsonCoding::put(o, QStringLiteral("disk"), disk);
  JsonCoding::put(o, QStringLiteral("year"), year);
  JsonCoding::put(o, QStringLiteral("files"), files);
  JsonCoding::put(o, QStringLiteral("changedSince"), changedSince);
  // Left out when it has no value; the reader then gives none.
  JsonCoding::put(o, QStringLiteral("diskUUID"), diskUUID);
  return o;
}

std::optional<ArchiveMark> ArchiveMark::fromJson(const QJsonObject& o) {
  using JsonCoding::member;
  try {
    // Filled by position, so the order must stay that of the struct's fields.
    return ArchiveMark{member<QDateTime>(o, QStringLiteral("date")),
                       member<QString>(o, QStringLiteral("disk")),
                       member<qint64>(o, QStringLiteral("year")),
                       member<qint64>(o, QStringLiteral("files")),
                       member<bool>(o, QStringLiteral("changedSince")),
                       member<std::optional<QString>>(o, QStringLiteral("diskUUID"))};
  } catch (const JsonCoding::Unreadable&) {
    // A fractional year such as 2024.5 ends here too.
    return std::nullopt;
  }
}
