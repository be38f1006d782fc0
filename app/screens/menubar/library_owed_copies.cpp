/*
 * Holds no count or state of its own: both answers are read from the models when asked, and either
 * model's signal is passed on as changed().
 */
#include "app/screens/menubar/library_owed_copies.h"

#include "app/model/backups_model.h"
#include "app/model/projects_model.h"

LibraryOwedCopies::LibraryOwedCopies(ProjectsModel& projects, const BackupsModel* backups, QObject* parent)
    : OwedCopies(parent), projects_(projects), backups_(backups) {
  connect(&projects_, &ProjectsModel::pendingBackupCountChanged, this, &OwedCopies::changed);
  // Without a backups model, problem() stays empty.
  if (backups_) connect(backups_, &BackupsModel::changed, this, &OwedCopies::changed);
}

int LibraryOwedCopies::pending() const { return projects_.pendingBackupCount(); }

std::optional<QString> LibraryOwedCopies::problem() const {
  return backups_ ? backups_->backupProblem() : std::nullopt;
}
