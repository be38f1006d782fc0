/*
 * Classes a project's storage from two disk sets and a flag; one shared archive disk outranks the
 * rest.
 */
#include "core/events/backup_state.h"

namespace BackupStates {

BackupState of(const QSet<QString>& disks, const QSet<QString>& archive, bool oneDiskFiles) {
  if (disks.intersects(archive)) return BackupState::archived;
  return disks.size() < 2 || oneDiskFiles ? BackupState::single : BackupState::saved;
}

}  // namespace BackupStates
