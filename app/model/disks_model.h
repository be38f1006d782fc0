#pragma once

#include "app/cards/detected_card.h"
#include "app/disks/disk_activity.h"
#include "app/disks/scan_state.h"
#include "app/model/card_choices.h"
#include "app/state/app_settings.h"
#include "core/database/file_row.h"
#include "core/events/event_record.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CardWatcher;
class CardsModel;
class DiskServices;
class HeldReads;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
class VolumeSource;
struct VolumeRecord;

// The mounted volumes and what they are to the application: the work and backup disks, the folders that hold the
// projects, their space, the scans into the library, and the reaction to every mount and unmount. Disk work runs on
// the pool; the model keeps the last result until the new one arrives. Main thread.
class DisksModel : public QObject {
  Q_OBJECT

 public:
  // Progress of the scan of one disk into the library, while it runs.
  using ScanState = ::ScanState;

  // Free space and capacity of a volume, each unknown when it could not be read.
  struct Space {
    std::optional<qint64> free;
    std::optional<qint64> capacity;
    friend bool operator==(const Space&, const Space&) = default;
  };
  struct NetworkSpace {
    Space space;
    QDateTime at;
    friend bool operator==(const NetworkSpace&, const NetworkSpace&) = default;
  };

  // `volumes`: where the mounted volumes come from, the process's mount-table watcher or a test's fake.
  DisksModel(const SettingsModel& settings, CardsModel& cards, ImportsModel& imports, const LibraryModel& library,
             ProjectsModel& projects, VolumeSource& volumes, QObject* parent = nullptr);
  // `mountLook`: how long a volume just mounted is given to be identified and looked at before it is said not to
  // answer.
  DisksModel(const SettingsModel& settings, CardsModel& cards, ImportsModel& imports, const LibraryModel& library,
             ProjectsModel& projects, VolumeSource& volumes, std::chrono::milliseconds mountLook,
             QObject* parent = nullptr)
      : DisksModel(settings, cards, imports, library, projects, volumes, parent) {
    mountLook_ = mountLook;
  }
  ~DisksModel() override;

  VolumeSource& volumeSource() const { return volumeSource_; }

  // The scans, checks and sleep of the disks. Set once by the model that owns both.
  void setServices(DiskServices* services);
  // The shares the linked computers offer: such a network share counts as an external disk (their exchange
  // folder does not). Set once by the model.
  void setPeerShares(std::function<QStringList()> shares);
  // The name a linked computer's disk mounted here is shown by (« MONTAGE (Montage 1) »); none for the others,
  // which keep theirs. Set once by the model.
  void setNetworkNames(std::function<std::optional<QString>(const VolumeIdentity&)> names);

  // --- Observed state
  const QList<VolumeIdentity>& volumes() const { return volumes_; }
  void setVolumes(const QList<VolumeIdentity>& volumes);
  // The external volumes with their devices, as last read with the volume list (again at every mount and unmount):
  // what the main thread asks of them, a disk's clone plugged in beside it, is answered without reading a disk.
  const QList<VolumeInfo>& mountTable() const { return mountTable_; }
  const QSet<QString>& ejecting() const { return ejecting_; }
  void setEjecting(const QSet<QString>& uuids);
  const QMap<QString, ScanState>& scans() const;
  const QList<VolumeIdentity>& queuedScans() const;
  void setQueuedScans(const QList<VolumeIdentity>& disks);
  const QMap<QString, NetworkSpace>& netSpace() const { return netSpace_; }
  CardWatcher* watcher() const { return watcher_; }

  // --- Start-up
  // Reads the mounted volumes in the background, then hands `then` the list read (held unless a later read started).
  void start(std::function<void(const QList<VolumeIdentity>&)> then);
  // Follows the platform's mounts and unmounts from now on.
  void startWatching();
  // Removes the partial copies abandoned on the role disks for a week, in the background.
  void cleanStalePartialCopies();
  // Every volume under the mount roots that is no role disk is inspected as a card.
  void inspectMountedCards(const QList<VolumeIdentity>& volumes);
  // Rescans the disks the library has scanned before.
  void startDueScans(const QList<VolumeIdentity>& volumes);
  // The same for the disks mounted now ("Mettre à jour les disques branchés").
  void rescanMounted() { startDueScans(volumes_); }

  // --- Volume reactions
  void volumeMounted(const QString& volumePath);
  void volumeUnmounted(const QString& volumePath);
  // The mounted, identifiable volumes, without the one mounted at "/", read again in the background.
  void refreshVolumes();

  // --- Space
  // Reads the disk: off the main thread.
  static Space readSpace(const QString& volumeRoot);
  // A network volume's space from the cache; a stale or missing value is measured again in the background.
  Space networkSpace(const VolumeIdentity& volume);

  // --- Volumes by disk
  // The first of those volumes that is that disk.
  static std::optional<VolumeIdentity> firstWithUUID(const QList<VolumeIdentity>& volumes, const QString& uuid);
  // The disk among the mounted volumes, or among the external disks.
  std::optional<VolumeIdentity> mounted(const QString& uuid) const { return firstWithUUID(volumes_, uuid); }
  std::optional<VolumeIdentity> firstExternal(const QString& uuid) const;

  // --- Where projects go
  // The folder that holds the projects on that disk; "" when none is configured.
  QString folder(const QString& volumeUUID) const;
  // The archive disks' UUIDs; the remote team's archive disks join these with the team.
  QSet<QString> archiveDiskUUIDs() const;
  std::optional<Destination> destination(const std::optional<VolumeIdentity>& disk,
                                         const std::optional<QString>& folder = std::nullopt) const;
  // The external disks of the roles in their order, then every other external disk of no excluded role.
  QList<VolumeIdentity> ordered(const QList<DiskRole>& roles, const QList<QList<DiskRole>>& excluding) const;
  // The first disk other than the work disk whose project folder holds the project, as last read in the background
  // (none until the read for that project has come back).
  std::optional<VolumeIdentity> backupHolding(const QString& project) const;
  // Looks again in the background which disk holds the project; `then` runs on the main thread with the answer.
  void readBackupHolding(const QString& project, std::function<void(const std::optional<QString>&)> then = {});
  // The project's folder on its remembered work disk, when that disk is mounted.
  std::optional<QString> projectFolderPath(const QString& project) const;
  // The disk that receives the project backups, when mounted: the one chosen, else the first backup disk.
  std::optional<VolumeIdentity> projectBackupVolume() const;
  // Where a library file can be opened now; none when its disk is not mounted.
  std::optional<QString> sourcePath(const FileRow& row) const;

  // --- Work and backup disk choice, computed on every read: for the shown card, or for a card's own choices
  QList<VolumeIdentity> externalDisks() const;
  std::optional<VolumeIdentity> work() const;
  std::optional<VolumeIdentity> work(const CardChoices& choices) const;
  std::optional<VolumeIdentity> backup() const;
  std::optional<VolumeIdentity> backup(const CardChoices& choices) const;
  QList<VolumeIdentity> registeredBackup() const;
  QList<VolumeIdentity> mountedWork() const;
  QList<VolumeIdentity> mountedBackup() const;
  QList<VolumeIdentity> mountedArchive() const;
  std::optional<Destinations> importDestinations() const;
  std::optional<Destinations> importDestinations(const CardChoices& choices) const;
  // The project chosen for the card: its remembered work disk, and a backup disk that holds it already.
  void followProjectChoice(const std::optional<QString>& old);

  // --- Disk services
  // Scans the disk into the library unless it is being scanned or ejected; waits while three scans run.
  void startScan(const VolumeIdentity& disk);
  // Stops the disk's scan without a word (it is being ejected).
  void cancelScan(const QString& uuid);
  bool diskCheckRunning(const QString& uuid) const;
  void verifyDisk(const VolumeIdentity& disk);
  // The project syncs, archives and event copies fill this in when they exist.
  DiskActivity diskActivity() const { return {}; }
  // Wakes the sleeping disks that are not mounted, then runs the action.
  void withNightDisk(const QString& reason, std::function<void()> action);

 signals:
  void volumesChanged();
  // The mounted volumes were read again, changed or not: what was on them may have changed outside the app.
  void volumesRead();
  // A mounted volume was identified and the volume list read again: card tells whether it is taken as a card.
  void volumeReady(const VolumeIdentity& volume, bool card);
  void ejectingChanged();
  void scansChanged();
  void queuedScansChanged();
  void netSpaceChanged();
  void watcherChanged();
  // For the card intake: a volume was mounted and read (blocked resumes and archive reminders may go on now), a
  // volume is to be inspected as a card, the shown card's volume went away.
  void volumeRead();
  void cardToInspect(const QString& path);
  void shownCardUnmounted();
  // A volume just mounted did not answer its first reads in time: the sentence for the user.
  void volumeNotAnswering(const QString& message);
  // The list of mounted volumes could not be read in time (a device stays silent): the sentence for the user, once
  // until a read of the list answers again.
  void volumeListNotAnswering(const QString& message);

 private:
  struct Mounted;
  struct Read;
  // The mounted volumes, read from the disks: off the main thread.
  static Read readMounted();
  // The list read in the background, kept unless a later read has started since.
  void takeVolumes(int ticket, const Read& read);
  void mountedRead(const QString& volumePath, int ticket, const Mounted& found);
  // The list read at start-up or on a refresh was given up.
  void listNotRead();
  // The mount look given up at `volumePath`: looked at again once the device answers that read.
  void lookAgainWhenAnswered(const QString& volumePath);
  // The end of the mount reaction once the library's volume rows are read.
  void rescanOrLastChance(const VolumeIdentity& volume, const QString& volumePath,
                          const std::optional<QList<VolumeRecord>>& rows);
  void lastChance(const QString& uuid, const QString& volumePath);
  void inspect(const QString& path);
  std::optional<QString> wantedWorkUUID(const CardChoices& choices) const;
  // A disk the user gave the archive role: no work disk and no second copy, whatever was chosen before.
  bool archiveRole(const QString& uuid) const;
  QSet<QString> cardPaths() const;
  bool isPeerShare(const QString& name) const;
  void listProjectsAfterScans();

  std::function<QStringList()> peerShares_;
  std::function<std::optional<QString>(const VolumeIdentity&)> networkNames_;
  QSet<QString> peerNamed_;  // the network volumes named after a linked computer's disk
  const SettingsModel& settings_;
  CardsModel& cards_;
  ImportsModel& imports_;
  const LibraryModel& library_;
  ProjectsModel& projects_;
  VolumeSource& volumeSource_;

  QList<VolumeIdentity> volumes_;
  QList<VolumeInfo> mountTable_;
  std::chrono::milliseconds mountLook_ = std::chrono::seconds(30);
  // The reads of the volumes a silent device holds, shared with their threads: one at a time for each thing read.
  std::shared_ptr<HeldReads> reads_;
  int volumesTicket_ = 0;         // raised at every read of the volume list started
  bool listSilenceSaid_ = false;  // the user was told the list could not be read, and no read has answered since
  QMap<QString, int> lateLooks_;  // the mount looks given up, by clean path: the one awaited for each
  int lateLooksTicket_ = 0;
  QSet<QString> ejecting_;
  DiskServices* services_ = nullptr;
  QMap<QString, NetworkSpace> netSpace_;
  QSet<QString> netSpaceAsking_;
  CardWatcher* watcher_ = nullptr;
  // The last answer of readBackupHolding: the project and the disk that holds it.
  std::optional<QString> holdingProject_;
  QStringList holdingUUIDs_;  // every disk that holds it, in the order looked at
  int holdingTicket_ = 0;     // raised at every read started
  // The disks being read, and those of them whose files are in the library already, at the last look.
  QSet<QString> scanning_;
  QSet<QString> quickRead_;
};
