#pragma once

#include <QDialog>

class ArchivesModel;
class DisksModel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SettingsModel;
class SpaceCache;

// The shoot return: the shooting disk's projects, the home disk of each, what each still has to copy, each project
// followed through the return to its verdict. No state of its own: it redraws from the model.
class ShootReturnSheet : public QDialog {
  Q_OBJECT

 public:
  ShootReturnSheet(SettingsModel& settings, DisksModel& disks, ArchivesModel& archives, QWidget* parent = nullptr);

 private:
  void refresh();

  SettingsModel& settings_;
  DisksModel& disks_;
  ArchivesModel& archives_;
  SpaceCache* space_;
  QLabel* title_;
  QLabel* reading_;
  QVBoxLayout* rows_;
  QLabel* night_;
  QPushButton* close_;
  QPushButton* start_;
  bool projectsShown_ = false;
};
