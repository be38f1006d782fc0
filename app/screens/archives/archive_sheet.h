#pragma once

#include "core/events/archive_queue.h"
#include "core/events/project_sync.h"
#include "core/volumes/volume_identity.h"

#include <QDialog>

#include <optional>

class ArchivesModel;
class DiskChoice;
class DisksModel;
class ProjectsModel;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class SettingsModel;
class SpaceCache;

// The answer to an end-of-project request: the archive disk and year, what remains to copy and the room there, the
// continuous-archive option, then the archive job followed to its end.
class ArchiveSheet : public QDialog {
  Q_OBJECT

 public:
  ArchiveSheet(SettingsModel& settings, ProjectsModel& projects, DisksModel& disks, ArchivesModel& archives,
               ArchiveQueue::Job job, QWidget* parent = nullptr);

  QList<VolumeIdentity> candidates() const;
  std::optional<qint64> free() const;
  const std::optional<ProjectSync::Pending>& toCopy() const { return toCopy_; }
  const std::optional<QString>& disk() const { return disk_; }
  int year() const { return year_; }
  // The request's year, or the guess once it is read; until then the year cannot be changed nor the sheet validated.
  bool yearKnown() const { return yearKnown_; }
  // The sheet's own buttons close it; any other way out ends the request as not validated.
  bool closedByButton() const { return closedByButton_; }

 private:
  void choose();
  void measure();
  void refresh();
  void validate();
  void closeRequest(bool validated);
  std::optional<QString> projectDisk() const;
  std::optional<VolumeIdentity> offered(const std::optional<QString>& uuid) const;

  SettingsModel& settings_;
  ProjectsModel& projects_;
  DisksModel& disks_;
  ArchivesModel& archives_;
  ArchiveQueue::Job job_;
  std::optional<QString> disk_;
  int year_ = 2026;
  bool yearKnown_ = false;
  std::optional<ProjectSync::Pending> toCopy_;
  bool continuous_ = false;
  int measureTicket_ = 0;
  bool closedByButton_ = false;

  SpaceCache* space_;
  QStackedWidget* stack_;
  DiskChoice* diskChoice_;
  QSpinBox* yearField_;
  QLabel* size_;
  QLabel* freeLabel_;
  QLabel* shortWarning_;
  QCheckBox* continuousBox_;
  QLabel* sentence_;
  QLabel* workNote_;
  QLabel* otherNote_;
  QLabel* noDiskNote_;
  QLabel* progressDisk_;
  QLabel* phase_;
  QProgressBar* bar_;
  QLabel* barText_;
  QProgressBar* busy_;
  QLabel* roleNote_;
  QLabel* message_;
  QPushButton* cancel_;
  QPushButton* validate_;
  QPushButton* reveal_;
  QPushButton* clearJob_;
  QPushButton* retry_;
  QPushButton* close_;
  QPushButton* background_;
};
