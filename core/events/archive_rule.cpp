#include "core/events/archive_rule.h"

namespace ArchiveRule {

bool needsSecondCopy(const QSet<QString>& disks, const QSet<QString>& archive) {
  return disks.size() == 1 && !archive.contains(*disks.cbegin());
}

}  // namespace ArchiveRule
