#pragma once

#include "core/events/archive_queue.h"
#include "core/events/project_sync.h"
#include "core/volumes/volume_identity.h"

#include <QDialog>

#include <optional>

class AppModel;
class DiskChoice;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class SpaceCache;

// The answer to an end-of-project request: the archive disk and year, what remains to copy and the room there, the
// continuous-archive option, then the archive job followed to its end.
class ArchiveSheet : public QDialog {
  Q_OBJECT

 public:
  ArchiveSheet(AppModel& model, ArchiveQueue::Job job, QWidget* parent = nullptr);

  QList<VolumeIdentity> candidates() const;
  std::optional<qint64> free() const;
  const std::optional<ProjectSync::Pending>& toCopy() const { return toCopy_; }
  const std::optional<QString>& disk() const { return disk_; }
  int year() const { return year_; }
  // The sheet's own buttons close it; any other way out ends the request as not validated.
  bool closedByButton() const { return closedByButton_; }

 private:
  void choose();
  void measure();
  void refresh();
  void validate();
  void closeRequest(bool validated);

  AppModel& model_;
  ArchiveQueue::Job job_;
  std::optional<QString> disk_;
  int year_ = 2026;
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
