#include "core/ingest/archive_reminder.h"

#include <cmath>

namespace ArchiveReminder {

bool due(const std::optional<QDateTime>& lastCheck, const QDateTime& now) {
  if (!lastCheck) return true;
  // A check a whole interval ahead of the clock was dated by a clock far off: it proves no recent read-back.
  return std::abs(static_cast<double>(lastCheck->msecsTo(now)) / 1000.0) >= interval;
}

}  // namespace ArchiveReminder
