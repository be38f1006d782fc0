/*
 * Declares a dialog that owns its choices until they are accepted; its accessors expose the
 * widgets and both chosen UUIDs for reading.
 */
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class DiskChoice;
class DisksModel;
class ProjectsModel;
class QLabel;
class QLineEdit;
class QPushButton;
class SpaceCache;

// "Nouveau projet": the name and the two disks of a new project; "Créer" hands them to the projects and closes.
class NewProjectSheet : public QDialog {
  Q_OBJECT

 public:
  NewProjectSheet(DisksModel& disks, ProjectsModel& projects, QWidget* parent = nullptr);

  QLineEdit* nameField() const { return name_; }
  QLabel* folderLine() const { return folder_; }
  DiskChoice* workChoice() const { return workChoice_; }
  DiskChoice* backupChoice() const { return backupChoice_; }
  QPushButton* createButton() const { return create_; }
  const std::optional<QString>& work() const { return work_; }
  const std::optional<QString>& backup() const { return backup_; }

 private:
  void refresh();
  void accept() override;

  // Held by reference: both models must outlive the sheet.
  DisksModel& disks_;
  ProjectsModel& projects_;
  SpaceCache* space_;
  QLineEdit* name_;
  QLabel* folder_;
  DiskChoice* workChoice_;
  DiskChoice* backupChoice_;
  QPushButton* create_;
  // UUIDs, empty for no disk. A change shows in the tiles only after refresh().
  std::optional<QString> work_;
  std::optional<QString> backup_;
};
