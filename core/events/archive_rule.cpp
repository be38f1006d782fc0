/*
 * Reads the need for a second copy from the backup state, once some disk holds the project.
 */
#include "core/events/archive_rule.h"

#include "core/events/backup_state.h"

namespace ArchiveRule {

bool needsSecondCopy(const QSet<QString>& disks, const QSet<QString>& archive, bool oneDiskFiles) {
  return !disks.isEmpty() && BackupStates::of(disks, archive, oneDiskFiles) == BackupState::single;
}

}  // namespace ArchiveRule
