#pragma once

#include "app/backups/checked_projects.h"
#include "app/backups/second_copies.h"
#include "core/events/project_sync.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>

class DisksModel;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
class WindowModel;

// The later copies of footage: the owed second copies of card imports, the double backup and the copy of a
// single-copy project to a backup disk, and the backups of the projects checked "à sauvegarder". Copies run on the
// pool as jobs of the copy coordinator; this part keeps what they tell. Main thread.
class BackupsModel : public QObject {
  Q_OBJECT

 public:
  BackupsModel(SettingsModel& settings, LibraryModel& library, DisksModel& disks, ProjectsModel& projects,
               WindowModel& window, ImportsModel& imports, QObject* parent = nullptr);
  // The copies under way stop where they are: the end of the run waits for them.
  ~BackupsModel() override;

  // --- Second copies of card imports
  // Starts a pass when none runs (else asks for one more once it ends); returns at once.
  void completePendingBackups();
  bool backupRunning() const { return backupRunning_; }
  const std::optional<QString>& backupProblem() const { return backupProblem_; }
  // What the backups screen says on the project's row: its second copy that did not verify.
  std::optional<QString> secondCopyProblem(const QString& project) const;
  int passesDone() const { return passesDone_; }  // raised at the end of every pass

  // --- Single-copy projects
  // The project's single-copy imports become pending second copies and a pass starts; asks for a backup disk when
  // none of the settings is mounted.
  void doubleBackup(const QString& project);
  // The copy of the whole project folder to a backup disk, once the sleeping disks are awake.
  void copyProjectToBackup(const QString& project);
  void copyProjectToBackupNow(const QString& project);
  const std::optional<QString>& projectCopyRunning() const { return projectCopyRunning_; }
  int projectCopiesDone() const { return projectCopiesDone_; }
  // The answer to the main window's backup-disk question: the disk becomes a backup disk, then the action that
  // asked runs again. Nothing while no question is asked.
  void declareBackupAndRun(const QString& uuid);

  // --- Checked projects
  // The project-backup disk when it is mounted (the first backup disk of the settings when none is set).
  std::optional<VolumeIdentity> projectBackupVolume() const;
  void syncCheckedProjects(bool manual);
  void setBackedUp(const QString& project, bool on);
  void refreshBackupStatus(const QString& project);
  const std::optional<QString>& projectSyncRunning() const { return projectSyncRunning_; }
  const QMap<QString, ProjectSync::Status>& projectBackupStatus() const { return projectBackupStatus_; }
  int syncsDone() const { return syncsDone_; }

  // The reaction to a mounted volume that is not a card.
  void diskMounted(const VolumeIdentity& volume);

  // Tests put the night window's clock here.
  void setNow(std::function<QDateTime()> now) { now_ = std::move(now); }
  // And a disk that reads back otherwise than written, around the second copies' verified copy.
  void setSecondCopy(decltype(SecondCopies::Pass::copy) copy) { secondCopy_ = std::move(copy); }

 signals:
  void changed();

 private:
  enum class Asked { doubleBackup, projectCopy };
  void ask(const QString& project, Asked why);
  void endPass(const std::optional<SecondCopies::Outcome>& outcome);
  void release(const std::function<bool(const SecondCopies::Unverified&)>& which);
  std::optional<Destination> projectBackupDestination() const;
  void applyStatuses(const QString& disk, const QMap<QString, ProjectSync::Status>& statuses);
  QList<CheckedProjects::Place> checkedPlaces(const QString& backupUUID) const;
  // The copy of the project's folder at `source`, on the disk `workUUID`, to the first other backup disk.
  void copyProjectFrom(const QString& project, const QString& source, const QString& workUUID);
  // The run of the checked projects once each one's folder is known.
  void startCheckedRun(bool manual, const VolumeIdentity& disk, const Destination& dest,
                       const QMap<QString, QString>& found, const QSet<QString>& onItself,
                       const QSet<QString>& notFound);

  SettingsModel& settings_;
  LibraryModel& library_;
  DisksModel& disks_;
  ProjectsModel& projects_;
  WindowModel& window_;
  ImportsModel& imports_;
  std::function<QDateTime()> now_;
  decltype(SecondCopies::Pass::copy) secondCopy_;
  std::stop_source stop_;  // fired as the model goes

  bool backupRunning_ = false;
  bool backupAgain_ = false;
  std::optional<QString> backupProblem_;
  QMap<QString, SecondCopies::Unverified> held_;  // by heldKey(): not copied again until their disk comes back
  int passesDone_ = 0;
  Asked asked_ = Asked::doubleBackup;
  std::optional<QString> projectCopyRunning_;
  bool placingCopy_ = false;  // the library is asked where a project to copy is
  int projectCopiesDone_ = 0;
  std::optional<QString> projectSyncRunning_;
  bool placingChecked_ = false;  // the library is asked where checked projects are, before a run
  QMap<QString, ProjectSync::Status> projectBackupStatus_;
  QMap<QString, int> statusTickets_;  // per project: only the last status asked for is kept
  int syncsDone_ = 0;
};
