#include "core/database/resolve_server_place.h"

#include "core/database/numbered_enum.h"

namespace ResolveServerPlaces {
const QList<ResolveServerPlace>& allCases() {
  static const QList<ResolveServerPlace> all{ResolveServerPlace::aucun, ResolveServerPlace::ceMac,
                                             ResolveServerPlace::autreMac};
  return all;
}
std::optional<ResolveServerPlace> fromInt(qint64 value) { return NumberedEnum::fromInt(allCases(), value); }
QJsonValue toJson(ResolveServerPlace place) { return int(place); }
std::optional<ResolveServerPlace> fromJson(const QJsonValue& value) { return NumberedEnum::fromJson(allCases(), value); }
}  // namespace ResolveServerPlaces
