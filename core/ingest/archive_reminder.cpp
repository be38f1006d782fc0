#include "core/ingest/archive_reminder.h"

namespace ArchiveReminder {

bool due(const std::optional<QDateTime>& lastCheck, const QDateTime& now) {
  if (!lastCheck) return true;
  return static_cast<double>(lastCheck->msecsTo(now)) / 1000.0 >= interval;
}

}  // namespace ArchiveReminder
