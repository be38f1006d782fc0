/*
 * Gives each use of a disk its name and its number, and reads both back by way of the one list in
 * allCases.
 */
#include "core/database/disk_use.h"

#include "core/database/numbered_enum.h"

QString toString(DiskUse value) {
  switch (value) {
    case DiskUse::travail: return QStringLiteral("travail");
    case DiskUse::sauvegarde: return QStringLiteral("sauvegarde");
    case DiskUse::archive: return QStringLiteral("archive");
  }
  // Reached only by a number cast to the enum that names no member, such as 3; the name is then a
  // null string.
  return {};
}

// The match is exact, case included: "archive" gives a use, "Archive" gives none.
std::optional<DiskUse> diskUseFromString(const QString& name) {
  for (DiskUse value : DiskUses::allCases())
    if (toString(value) == name) return value;
  return std::nullopt;
}

namespace DiskUses {
const QList<DiskUse>& allCases() {
  static const QList<DiskUse> all{DiskUse::travail, DiskUse::sauvegarde, DiskUse::archive};
  return all;
}
std::optional<DiskUse> fromInt(qint64 value) { return NumberedEnum::fromInt(allCases(), value); }
QJsonValue toJson(DiskUse use) { return int(use); }
std::optional<DiskUse> fromJson(const QJsonValue& value) { return NumberedEnum::fromJson(allCases(), value); }
}  // namespace DiskUses
