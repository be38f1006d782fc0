#pragma once

#include "app/import/detected_card.h"
#include "app/import/editing_apps.h"
#include "app/import/import_host.h"
#include "app/import/import_job.h"
#include "app/import/intake_host.h"
#include "app/state/app_settings.h"
#include "app/model/screen.h"
#include "core/copy/card_queue.h"
#include "core/copy/copy_coordinator.h"
#include "core/copy/heartbeat.h"
#include "core/database/file_row.h"
#include "core/events/event_record.h"
#include "core/ingest/ingest_plan.h"
#include "core/integrations/resolve_prep_request.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class CardIntakeController;
class CardWatcher;
class ImportController;
class TeamSecrets;

// The one observable model of the application, on the main thread. Creating it is the start-up sequence.
// Observed members have a signal each; a setter given an equal value stores it silently, a real change (or an
// in-place change of a record or collection) emits the member's signal. It owns the card intake and the import
// controllers and is the host of both.
class AppModel : public QObject, public ImportHost, public IntakeHost {
  Q_OBJECT

 public:
  // Progress of the scan of one disk into the library, while it runs.
  struct ScanState {
    QString uuid;
    QString phase = QStringLiteral("Passage rapide");
    int filesSeen = 0;
    QString folder;
    int thumbsDone = 0;
    int thumbsTotal = 0;
    std::optional<QDateTime> finishAt;
    QString current;
    QDateTime lastProgress;
    bool quickDone = false;
    std::optional<QString> error;
  };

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

  explicit AppModel(QObject* parent = nullptr);
  ~AppModel() override;

  // The live model once start-up has finished.
  static AppModel* current();

  // Appends one line to "erreurs.log". Any thread.
  static void logError(const QString& text);

  // --- Settings and persisted state
  const AppSettings& settings() const override { return settings_; }
  void setSettings(const AppSettings& settings) override;
  // An in-place change of the record: always announced, then saved and applied like any change.
  void changeSettings(const std::function<void(AppSettings&)>& change);
  const QMap<QString, ResolvePrepRequest>& resolvePending() const { return resolvePending_; }
  void setResolvePending(const QMap<QString, ResolvePrepRequest>& pending);
  // Runs that project's waiting Resolve preparation now, at the user's request: Resolve may be started and the
  // project opened. Done, it leaves the table; a missing project library or a failure is told.
  void openPendingInResolve(const QString& project);

  // --- The card shown and the user's choices for it
  const std::optional<DetectedCard>& card() const override { return card_; }
  void setCard(const std::optional<DetectedCard>& card) override;
  const QList<DetectedCard>& cardsWaiting() const override { return cardsWaiting_; }
  void setCardsWaiting(const QList<DetectedCard>& cards) override;
  const std::optional<QString>& selectedProject() const override { return selectedProject_; }
  void setSelectedProject(const std::optional<QString>& project) override;
  const QString& cameraName() const override { return cameraName_; }
  void setCameraName(const QString& name) override;
  const QString& cardName() const override { return cardName_; }
  void setCardName(const QString& name) override;
  const QString& cardOperator() const override { return cardOperator_; }
  void setCardOperator(const QString& name) override;
  const QString& shootingNote() const override { return shootingNote_; }
  void setShootingNote(const QString& note) override;
  const QString& cardSubProject() const override { return cardSubProject_; }
  void setCardSubProject(const QString& subProject);
  bool twoDisks() const override { return twoDisks_; }
  void setTwoDisks(bool on) override;
  const std::optional<QString>& chosenWorkUUID() const override { return chosenWorkUUID_; }
  void setChosenWorkUUID(const std::optional<QString>& uuid) override;
  const std::optional<QString>& chosenBackupUUID() const override { return chosenBackupUUID_; }
  void setChosenBackupUUID(const std::optional<QString>& uuid) override;
  // A queued card's video folder while it is being started; it stands in for the setting as fallback.
  std::optional<QString> rushFolderOverride() const override { return rushFolderOverride_; }
  void setRushFolderOverride(const std::optional<QString>& folder) override { rushFolderOverride_ = folder; }

  // --- Card queue and imports
  // Created on first use with the parallel-imports setting and "file-des-cartes.json".
  CardQueue& queue() override;
  int queueVersion() const { return queueVersion_; }  // raised by one at every change of the queue
  const QList<ImportJob>& jobs() const override { return jobs_; }
  void setJobs(const QList<ImportJob>& jobs) override;
  // Queue entries restored at start-up whose card path exists, by card path; taken up when that card is inspected.
  QMap<QString, CardQueue::Entry> resumeEntries;
  QMap<QString, CardQueue::Entry>& resumeEntryMap() override { return resumeEntries; }
  QMap<QUuid, CardQueue::Entry>& failedEntries() override { return failedEntries_; }
  // The import road: the card queued with the entry's choices, else the reasons kept below.
  bool enqueue(const DetectedCard& card, const CardQueue::Entry& entry) override;
  const QStringList& lastEnqueueProblems() const override { return lastEnqueueProblems_; }
  bool lastEnqueueNothingToCopy() const override { return lastEnqueueNothingToCopy_; }
  void setLastEnqueue(const QStringList& problems, bool nothingToCopy) override;
  CopyCoordinator& copies() override { return *copies_; }
  const QList<CopyCoordinator::Work>& copyWork() const override { return copyWork_; }
  void setCopyWork(const QList<CopyCoordinator::Work>& work);
  QDateTime lastCopyActivity = QDateTime::currentDateTimeUtc();
  Heartbeat& heartbeat() { return heartbeat_; }

  // --- Disks and volumes
  const QList<VolumeIdentity>& volumes() const override { return volumes_; }
  void setVolumes(const QList<VolumeIdentity>& volumes);
  const QSet<QString>& ejecting() const override { return ejecting_; }
  void setEjecting(const QSet<QString>& uuids) override;
  const QMap<QString, ScanState>& scans() const { return scans_; }
  // In place: always announced.
  void changeScans(const std::function<void(QMap<QString, ScanState>&)>& change);
  const QList<VolumeIdentity>& queuedScans() const override { return queuedScans_; }
  void setQueuedScans(const QList<VolumeIdentity>& disks) override;
  const QMap<QString, NetworkSpace>& netSpace() const { return netSpace_; }
  CardWatcher* watcher() const { return watcher_; }

  // --- Projects
  const QStringList& projects() const { return projects_; }
  void setProjects(const QStringList& projects);
  const QMap<QString, QString>& projectDisk() const { return projectDisk_; }
  void setProjectDisk(const QMap<QString, QString>& disks);

  // --- Secrets
  // The pairing codes' store, made on first use: it moves codes the settings still hold into the keychain and
  // saves the settings without them. Start-up makes it once the keychain's values are read.
  TeamSecrets& team();

  // --- Library and event
  const std::shared_ptr<AppDatabase>& db() const override { return db_; }
  int indexVersion() const { return indexVersion_; }  // raised when the library index changed
  void bumpIndexVersion() override;
  const std::optional<EventRecord>& event() const override { return event_; }
  void setEvent(const std::optional<EventRecord>& event);

  // --- Main window
  Screen screen() const { return screen_; }
  void setScreen(Screen screen);
  const std::optional<QString>& lastError() const override { return lastError_; }
  void setLastError(const std::optional<QString>& text) override;
  // A message the main window shows; logged as well.
  void report(const QString& text) override;
  // The project whose second copy waits for the user to say which disk is the backup disk.
  const std::optional<QString>& askBackupDiskFor() const { return askBackupDiskFor_; }
  void setAskBackupDiskFor(const std::optional<QString>& project);
  // The answer to that question: the disk becomes a backup disk. Nothing while no question is asked.
  void declareBackupAndRun(const QString& uuid);
  // A central computer's shared folder found on a volume and not answered yet.
  const std::optional<QString>& sharedFolderFound() const { return sharedFolderFound_; }
  void setSharedFolderFound(const std::optional<QString>& path);
  // The shared folders the user put off during this run.
  QSet<QString> sharedFolderDeclined;
  // Uses the found folder as the shared index folder, or puts it off for this run. Nothing while none is found.
  void answerSharedFolder(bool use);

  // --- Volume reactions
  void volumeMounted(const QString& volumePath);
  void volumeUnmounted(const QString& volumePath);

  // --- Mounted volumes and disks
  // The mounted, identifiable volumes, without the one mounted at "/".
  void refreshVolumes() override;
  static Space readSpace(const QString& volumeRoot);
  // A network volume's space from the cache; a stale or missing value is measured again in the background.
  Space networkSpace(const VolumeIdentity& volume);
  // The folder that holds the projects on that disk; "" when none is configured.
  QString folder(const QString& volumeUUID) const override;
  std::optional<Destination> destination(const std::optional<VolumeIdentity>& disk,
                                         const std::optional<QString>& folder = std::nullopt) const override;
  // The external disks of the roles in their order, then every other external disk of no excluded role.
  QList<VolumeIdentity> ordered(const QList<DiskRole>& roles, const QList<QList<DiskRole>>& excluding) const;
  // The first disk other than the work disk whose project folder holds the project.
  std::optional<VolumeIdentity> backupHolding(const QString& project) const;
  // Scans the disk into the library unless it is being scanned or ejected; waits while three scans run.
  void startScan(const VolumeIdentity& disk);

  // --- Work and backup disk choice, computed on every read
  QList<VolumeIdentity> externalDisks() const;
  std::optional<VolumeIdentity> work() const override;
  std::optional<VolumeIdentity> backup() const override;
  QList<VolumeIdentity> registeredBackup() const;
  QList<VolumeIdentity> mountedWork() const;
  QList<VolumeIdentity> mountedBackup() const;
  QList<VolumeIdentity> mountedArchive() const;
  QList<Destination> importDestinations() const override;

  // --- Folders of the current project
  // The remembered video (or photo) folder template of a project, else the fallback setting.
  QString folder(const std::optional<QString>& project, bool photos) const override;
  // That template as the planner receives it: without its base for a project copied to its root.
  QString effectiveTemplate(const std::optional<QString>& project, bool photos) const override;
  bool byDay() const;
  std::optional<QString> importBase() const;
  QString rememberedBase() const;

  // --- Cards, through the card intake
  // Inspects a mounted volume (folder false) or a chosen folder in the background, then shows the card.
  void inspectCard(const QString& path, bool folder);
  // Shows the first waiting card, or clears the shown one when none waits.
  void showNextCard();
  CardIntakeController& intake() { return *intake_; }
  ImportController& imports() { return *imports_; }

  // Where a library file can be opened now; none when its disk is not mounted.
  std::optional<QString> sourcePath(const FileRow& row) const;

  // --- What the controllers ask of the model
  EditingApps& editingApps() override { return editingApps_; }
  std::optional<IngestPlan> computePlan(const DetectedCard& card, bool checkDisk) override;
  QStringList blockers(const IngestPlan& plan, const DetectedCard& card, bool nothingToCopyIsProblem) override;
  bool rawOnly(const DetectedCard& card) const override;
  void eject(const QUuid& job) override;
  void refreshPending() override {}  // the pending second copies are counted by the backups once they exist
  void refreshProjects(bool) override {}  // the project lists come with the projects screens
  void cancelScan(const QString&) override {}  // no scan task runs without the disk scanner
  bool diskCheckRunning(const QString&) const override { return false; }
  void verifyDisk(const VolumeIdentity&) override {}
  DiskActivity diskActivity() const override { return {}; }
  std::optional<qint64> networkFreeSpace(const VolumeIdentity& volume) override { return networkSpace(volume).free; }
  // No disk sleeps without night mode: the action runs at once.
  void withNightDisk(const QString&, std::function<void()> action) override { action(); }
  QString editorName() const override;
  std::optional<QString> sharedPlayerFile() const override { return std::nullopt; }
  void stopSharedPlayer() override {}
  void openMenuBarPanel() override {}

 signals:
  void settingsChanged();
  void resolvePendingChanged();
  void cardChanged();
  void cardsWaitingChanged();
  void selectedProjectChanged();
  void cameraNameChanged();
  void cardNameChanged();
  void cardOperatorChanged();
  void shootingNoteChanged();
  void cardSubProjectChanged();
  void twoDisksChanged();
  void chosenWorkUUIDChanged();
  void chosenBackupUUIDChanged();
  void jobsChanged();
  void queueVersionChanged();
  void copyWorkChanged();
  void volumesChanged();
  void ejectingChanged();
  void scansChanged();
  void queuedScansChanged();
  void netSpaceChanged();
  void watcherChanged();
  void projectsChanged();
  void projectDiskChanged();
  void eventChanged();
  void screenChanged();
  void lastErrorChanged();
  void askBackupDiskForChanged();
  void sharedFolderFoundChanged();
  void indexVersionChanged();

 private:
  void openLibrary();
  void warmUpKeychain();
  void restoreCardQueue();
  void startHeartbeat();
  void settingsReaction(const AppSettings& old);
  void projectChoiceReaction(const std::optional<QString>& old);
  void applyProjectTemplate();
  void cleanStalePartialCopies();
  void inspectMountedCards();
  void startDueScans();
  void finishResumeEntry(const QString& cardPath);
  // The end of the mount reaction once the library's volume rows are read.
  void rescanOrLastChance(const VolumeIdentity& volume, const QString& volumePath,
                          const std::optional<QList<VolumeRecord>>& rows);
  void lastChance(const QString& uuid, const QString& volumePath);
  std::optional<QString> wantedWorkUUID() const;
  QSet<QString> cardPaths() const;
  std::optional<VolumeIdentity> firstExternal(const QString& uuid) const;

  AppSettings settings_;
  QMap<QString, ResolvePrepRequest> resolvePending_;
  std::optional<DetectedCard> card_;
  QList<DetectedCard> cardsWaiting_;
  std::optional<QString> selectedProject_;
  QString cameraName_;
  QString cardName_;
  QString cardOperator_;
  QString shootingNote_;
  QString cardSubProject_ = QStringLiteral("Général");
  bool twoDisks_ = true;
  std::optional<QString> chosenWorkUUID_;
  std::optional<QString> chosenBackupUUID_;
  std::optional<QString> rushFolderOverride_;
  QMap<QUuid, CardQueue::Entry> failedEntries_;
  QStringList lastEnqueueProblems_;
  bool lastEnqueueNothingToCopy_ = false;
  int indexVersion_ = 0;
  EditingApps editingApps_;
  QList<ImportJob> jobs_;
  std::unique_ptr<CardQueue> queue_;
  int queueVersion_ = 0;
  std::unique_ptr<CopyCoordinator> copies_;
  QList<CopyCoordinator::Work> copyWork_;
  Heartbeat heartbeat_;
  QList<VolumeIdentity> volumes_;
  QSet<QString> ejecting_;
  QMap<QString, ScanState> scans_;
  QList<VolumeIdentity> queuedScans_;
  QMap<QString, NetworkSpace> netSpace_;
  QSet<QString> netSpaceAsking_;
  CardWatcher* watcher_ = nullptr;
  QStringList projects_;
  QMap<QString, QString> projectDisk_;
  std::shared_ptr<AppDatabase> db_;
  std::unique_ptr<TeamSecrets> team_;
  std::optional<EventRecord> event_;
  Screen screen_ = Screen::importer;
  std::optional<QString> lastError_;
  std::optional<QString> askBackupDiskFor_;
  std::optional<QString> sharedFolderFound_;
  // Last, so that they go first: their imports and inspections still use the state above.
  std::unique_ptr<CardIntakeController> intake_;
  std::unique_ptr<ImportController> imports_;

  static QPointer<AppModel> current_;
};
