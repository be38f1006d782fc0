#pragma once

#include <QString>

#include <optional>

// One line of the health section: how it is marked, what it is about, one sentence for the user.
struct HealthLine {
  enum class Level { ok = 0, watch = 1, bad = 2 };

  Level level = Level::ok;
  QString title;
  QString detail;

  static std::optional<Level> levelFromRaw(int raw);

  friend bool operator==(const HealthLine&, const HealthLine&) = default;
};
