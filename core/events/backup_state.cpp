#include "core/events/backup_state.h"

namespace BackupStates {

BackupState of(const QSet<QString>& disks, const QSet<QString>& archive) {
  if (disks.intersects(archive)) return BackupState::archived;
  return disks.size() < 2 ? BackupState::single : BackupState::saved;
}

}  // namespace BackupStates
