#pragma once

#include "app/menubar/owed_copies.h"

class ProjectsModel;

// The imports the library still lists as waiting for their second copy; no stopped copy is known here.
class LibraryOwedCopies : public OwedCopies {
  Q_OBJECT
 public:
  explicit LibraryOwedCopies(ProjectsModel& projects, QObject* parent = nullptr);

  int pending() const override;
  std::optional<QString> problem() const override { return std::nullopt; }

 private:
  ProjectsModel& projects_;
};
