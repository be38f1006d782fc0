/*
 * Passes the projects model's pending backup count through as owed copies and relays its change
 * signal, caching nothing.
 */
#include "app/menubar/screens/library_owed_copies.h"

#include "app/model/projects_model.h"

LibraryOwedCopies::LibraryOwedCopies(ProjectsModel& projects, QObject* parent)
    : OwedCopies(parent), projects_(projects) {
  connect(&projects_, &ProjectsModel::pendingBackupCountChanged, this, &OwedCopies::changed);
}

int LibraryOwedCopies::pending() const { return projects_.pendingBackupCount(); }
