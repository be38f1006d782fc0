/*
 * Converts 0, 1 or 2 into a level; other numbers give nothing.
 */
#include "core/volumes/health_line.h"

std::optional<HealthLine::Level> HealthLine::levelFromRaw(int raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return Level(raw);
}
