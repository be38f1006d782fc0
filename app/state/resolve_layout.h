#pragma once

#include <QString>

#include <optional>

// During an event: one DaVinci Resolve project for the whole project, or one per sub-project.
enum class ResolveLayout { shared, perSubProject };

QString toString(ResolveLayout l);
std::optional<ResolveLayout> resolveLayoutFromString(const QString& s);
