/*
 * Turns the place of the project server into a name or a number and back. Reading searches
 * allCases() in both forms, so a member left out of that list could be written but not read again.
 */
#include "core/database/resolve_server_place.h"

#include "core/database/numbered_enum.h"

QString toString(ResolveServerPlace value) {
  switch (value) {
    case ResolveServerPlace::aucun: return QStringLiteral("aucun");
    case ResolveServerPlace::ceMac: return QStringLiteral("ceMac");
    case ResolveServerPlace::autreMac: return QStringLiteral("autreMac");
  }
  return {};
}

// The match is exact, case included: "cemac" gives nullopt.
std::optional<ResolveServerPlace> resolveServerPlaceFromString(const QString& name) {
  for (ResolveServerPlace value : ResolveServerPlaces::allCases())
    if (toString(value) == name) return value;
  return std::nullopt;
}

namespace ResolveServerPlaces {
const QList<ResolveServerPlace>& allCases() {
  static const QList<ResolveServerPlace> all{ResolveServerPlace::aucun, ResolveServerPlace::ceMac,
                                             ResolveServerPlace::autreMac};
  return all;
}
std::optional<ResolveServerPlace> fromInt(qint64 value) { return NumberedEnum::fromInt(allCases(), value); }
QJsonValue toJson(ResolveServerPlace place) { return int(place); }
// JSON 1 gives ceMac; 1.5, 7 and the text "1" give nullopt.
std::optional<ResolveServerPlace> fromJson(const QJsonValue& value) {
  return NumberedEnum::fromJson(allCases(), value);
}
}  // namespace ResolveServerPlaces
