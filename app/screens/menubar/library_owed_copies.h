#pragma once

#include "app/menubar/owed_copies.h"

class BackupsModel;
class ProjectsModel;

// The imports the library still lists as waiting for their second copy, and why the backups part's last pass
// stopped (none without it).
class LibraryOwedCopies : public OwedCopies {
  Q_OBJECT
 public:
  explicit LibraryOwedCopies(ProjectsModel& projects, const BackupsModel* backups = nullptr, QObject* parent = nullptr);

  int pending() const override;
  std::optional<QString> problem() const override;

 private:
  ProjectsModel& projects_;
  const BackupsModel* backups_;
};
