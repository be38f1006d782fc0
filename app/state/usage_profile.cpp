/*
 * Turns a usage profile into its stored word and back, and into the French sentence shown to the
 * user.
 */
#include "app/state/usage_profile.h"

QString toString(UsageProfile p) {
  switch (p) {
    case UsageProfile::unset: return QStringLiteral("unset");
    case UsageProfile::solo: return QStringLiteral("solo");
    case UsageProfile::team: return QStringLiteral("team");
    case UsageProfile::event: return QStringLiteral("event");
  }
  // Reached only by a value outside the enumeration, which gives a null string.
  return {};
}

std::optional<UsageProfile> usageProfileFromString(const QString& s) {
  // Searching through toString() keeps one table of words for both directions; the match is exact,
  // case included.
  for (UsageProfile p : allUsageProfiles())
    if (toString(p) == s) return p;
  return std::nullopt;
}

QList<UsageProfile> allUsageProfiles() {
  // A profile left out here could be written but not read back.
  return {UsageProfile::unset, UsageProfile::solo, UsageProfile::team, UsageProfile::event};
}

QString shownName(UsageProfile p) {
  switch (p) {
    case UsageProfile::unset: return QStringLiteral("Pas encore choisi");
    case UsageProfile::solo: return QStringLiteral("Je travaille seul");
    case UsageProfile::team: return QStringLiteral("Je travaille en équipe");
    case UsageProfile::event: return QStringLiteral("Je filme des événements");
  }
  return {};
}
