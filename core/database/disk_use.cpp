#include "core/database/disk_use.h"

#include "core/database/numbered_enum.h"

namespace DiskUses {
const QList<DiskUse>& allCases() {
  static const QList<DiskUse> all{DiskUse::travail, DiskUse::sauvegarde, DiskUse::archive};
  return all;
}
std::optional<DiskUse> fromInt(qint64 value) { return NumberedEnum::fromInt(allCases(), value); }
QJsonValue toJson(DiskUse use) { return int(use); }
std::optional<DiskUse> fromJson(const QJsonValue& value) { return NumberedEnum::fromJson(allCases(), value); }
}  // namespace DiskUses
