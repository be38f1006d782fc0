#pragma once

#include "app/archives/archive_job.h"
#include "app/archives/shoot_item.h"
#include "core/events/archive_queue.h"
#include "core/events/project_sync.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Async {
class Serial;
}
class CardsModel;
class DisksModel;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
class WindowModel;

// The archives: the archive job of one project at a time, the archive status of the projects, the end-of-project
// requests, the continuous archive, and the shoot return of a shooting disk. Long work runs on the pool through
// the copy coordinator; the part keeps the last result. Main thread.
class ArchivesModel : public QObject {
  Q_OBJECT

 public:
  // What lives in other parts of the application, given by the model once they exist.
  struct Hooks {
    std::function<QSet<QString>()> wokenBySleep;
    std::function<void(const QString& projectFolder, const QStringList& relativePaths)> queueProxies;
  };

  ArchivesModel(SettingsModel& settings, const LibraryModel& library, const CardsModel& cards, ProjectsModel& projects,
                DisksModel& disks, ImportsModel& imports, WindowModel& window, QObject* parent = nullptr);
  // Stops the copies it started and waits for their workers: they use the copy coordinator.
  ~ArchivesModel() override;
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // --- The archive job
  const std::optional<ArchiveJob>& archiveJob() const { return archiveJob_; }
  bool archiveRunning() const { return archiveJob_ && !archiveJob_->finished; }
  // The screens clear a finished job.
  void setArchiveJob(const std::optional<ArchiveJob>& job);
  const QMap<QString, ProjectSync::Status>& archiveStatus() const { return archiveStatus_; }

  // The year of the project's earliest capture, else of its folder's creation, else this year: read on the pool,
  // handed to `then` on the main thread while `context` lives.
  void guessYear(const QString& project, QObject* context, std::function<void(int)> then) const;
  struct Target {
    VolumeIdentity disk;
    Destination dest;
    int year = 0;
  };
  // The mounted disk and year of the project's continuous archive, else of its archive mark.
  std::optional<Target> archiveTarget(const QString& project) const;
  // Compares the project's folder with its archive in the background.
  void refreshArchiveStatus(const QString& project);
  // Starts the archive of the project to that disk under that year; false when it is refused at once (and the
  // reason was told). Otherwise the project's folder is looked at on the pool first, and the job starts then, or the
  // reason is told. `then` runs on the main thread once that is decided, either way. The end-of-project request
  // shown for the project is validated once the job exists.
  bool archiveProject(const QString& project, const QString& to, int year, std::function<void()> then = {});

  // --- End-of-project requests
  // The request files are written and read one at a time on a thread of their own, in the order asked.
  const std::optional<ArchiveQueue::Job>& endOfProject() const { return endOfProject_; }
  void requestEndOfProject(const QString& project);
  // Shows a request without writing it (the project panel's archive job row).
  void showEndOfProject(const ArchiveQueue::Job& job);
  // Lists the waiting requests off the main thread, then shows the oldest unless one is shown or an archive runs.
  void pickEndOfProjectRequest();
  // Validated, the request ends only when its archive job exists; otherwise it stays waiting for a later pick.
  void closeEndOfProject(bool validated);

  // --- Continuous archive
  void setContinuousArchive(const QString& project, const std::optional<QString>& disk, int year);
  void runContinuousArchive();
  bool continuousArchiveRunning() const { return continuousRunning_; }

  // --- Shoot return
  const std::optional<VolumeIdentity>& shootOffer() const { return shootOffer_; }
  void dismissShootOffer();
  const std::optional<VolumeIdentity>& shootDisk() const { return shootDisk_; }
  const std::optional<QList<ShootItem>>& shootReturn() const { return shootReturn_; }
  // While the shooting disk's projects are being read: the return is open, without its rows yet.
  bool shootReading() const { return shootReading_; }
  bool shootRunning() const;
  void checkShootDisk(const VolumeIdentity& volume);
  // Opens the return of the offered disk at once, then reads its projects and their homes in the background.
  void openShootReturn();
  void closeShootReturn();
  void measureShoot(int index);
  // The user's home disk for a row, then its measure.
  void chooseShootHome(int index, const std::optional<QString>& uuid);
  void startShootReturn();
  std::optional<VolumeIdentity> projectBackupVolume() const;

  // The mount reactions of the archives: the continuous archive for a disk, the shoot offer for every volume.
  void volumeMounted(const VolumeIdentity& volume, bool card);

 signals:
  void archiveJobChanged();
  void archiveStatusChanged();
  void endOfProjectChanged();
  void continuousArchiveRunningChanged();
  void shootChanged();

 private:
  struct ShootJob {
    int index = 0;
    ShootItem row;
    Destination home;
    std::optional<Destination> backup;
  };
  // Where an archive of the project to that disk would start from and go, or none (and the reason told).
  struct Start {
    QString folder;
    VolumeIdentity disk;
  };
  // The other disks plugged in with the UUID of a disk holding one of the paths (its clone); empty paths skipped.
  // Asks the volumes last read, never the disks.
  QStringList clonesBeside(const QStringList& paths) const;
  // What keeps the project's archive from its work and archive disks while a clone of either is plugged in beside
  // it; nothing otherwise.
  std::optional<QString> cloneBeside(const QString& project, const QString& folder, const QString& archiveRoot) const;
  // `found`: the project's folder as the library's files place it, for a project kept below a folder of its disk.
  std::optional<Start> canStart(const QString& project, const QString& to,
                                const std::optional<QString>& found = std::nullopt);
  // The archive of a project that is at the top of no plugged disk, once the library has told where its folder is.
  bool archiveFromLibrary(const QString& project, const QString& to, int year, std::function<void()> then);
  void startArchive(const QString& project, const QString& to, int year, const Start& start);
  // A card import into the project that waits or copies now, or that ended at `since` or later: its files may have
  // come after the archive listed the project.
  bool importedSince(const QString& project, const QDateTime& since) const;
  // A card import into a project that begins leaves no "up to date" measured before it; one that ends has the
  // project measured again.
  void followImports();
  // Marks the request answered, writing its file in turn.
  void finishRequest(const QString& id, const QString& result);
  void runShootReturn(const QList<ShootItem>& rows);
  void setRow(int index, const std::function<void(ShootItem&)>& change);
  void updateJob(const std::function<void(ArchiveJob&)>& change);
  // Counts a worker that uses the coordinator (it counts itself out), so that the destructor can wait for it.
  void workerStarted();

  SettingsModel& settings_;
  const LibraryModel& library_;
  const CardsModel& cards_;
  ProjectsModel& projects_;
  DisksModel& disks_;
  ImportsModel& imports_;
  WindowModel& window_;
  Hooks hooks_;

  std::optional<ArchiveJob> archiveJob_;
  QMap<QString, ProjectSync::Status> archiveStatus_;
  std::optional<ArchiveQueue::Job> endOfProject_;
  QSet<QString> answered_;  // the requests finished here: a listing read before the answer does not bring them back
  bool picking_ = false;
  bool continuousRunning_ = false;
  std::optional<VolumeIdentity> shootOffer_;
  std::optional<VolumeIdentity> shootDisk_;
  std::optional<QList<ShootItem>> shootReturn_;
  bool shootReading_ = false;
  int shootTicket_ = 0;                      // raised at every opening: a measure for an earlier list is dropped
  QSet<QUuid> importsBegun_, importsEnded_;  // the card imports followImports() has seen begin, and end
  QHash<QString, int> measures_;             // by project, the number of its last status measure asked

  std::stop_source stop_;
  std::shared_ptr<struct ArchivesWorkers> workers_;
  std::unique_ptr<Async::Serial> requests_;  // the request files, in order
};
