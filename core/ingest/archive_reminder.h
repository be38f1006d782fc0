#pragma once

#include <QDateTime>

#include <optional>

// Has an archive disk gone too long without being read back?
namespace ArchiveReminder {

inline constexpr double interval = 15724800;  // 182 days, in seconds

// Never checked, or last checked an interval ago or more; a check dated an interval or more ahead counts too.
bool due(const std::optional<QDateTime>& lastCheck, const QDateTime& now);

}  // namespace ArchiveReminder
