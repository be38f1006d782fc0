/*
 * Turns a layout into its word and back; the match is exact, so "Shared" gives no layout.
 */
#include "app/state/resolve_layout.h"

QString toString(ResolveLayout l) {
  return l == ResolveLayout::shared ? QStringLiteral("shared") : QStringLiteral("perSubProject");
}

std::optional<ResolveLayout> resolveLayoutFromString(const QString& s) {
  if (s == QLatin1String("shared")) return ResolveLayout::shared;
  if (s == QLatin1String("perSubProject")) return ResolveLayout::perSubProject;
  return std::nullopt;
}
