#pragma once

#include "app/import/detected_card.h"
#include "app/import/import_job.h"
#include "app/model/app_settings.h"
#include "app/shell/screen.h"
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
class CardWatcher;

// The one observable model of the application, on the main thread. Creating it is the start-up sequence.
// Observed members have a signal each; a setter given an equal value stores it silently, a real change (or an
// in-place change of a record or collection) emits the member's signal.
class AppModel : public QObject {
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
  const AppSettings& settings() const { return settings_; }
  void setSettings(const AppSettings& settings);
  // An in-place change of the record: always announced, then saved and applied like any change.
  void changeSettings(const std::function<void(AppSettings&)>& change);
  const QMap<QString, ResolvePrepRequest>& resolvePending() const { return resolvePending_; }
  void setResolvePending(const QMap<QString, ResolvePrepRequest>& pending);

  // --- The card shown and the user's choices for it
  const std::optional<DetectedCard>& card() const { return card_; }
  void setCard(const std::optional<DetectedCard>& card);
  const QList<DetectedCard>& cardsWaiting() const { return cardsWaiting_; }
  void setCardsWaiting(const QList<DetectedCard>& cards);
  const std::optional<QString>& selectedProject() const { return selectedProject_; }
  void setSelectedProject(const std::optional<QString>& project);
  const QString& cameraName() const { return cameraName_; }
  void setCameraName(const QString& name);
  const QString& cardName() const { return cardName_; }
  void setCardName(const QString& name);
  const QString& cardOperator() const { return cardOperator_; }
  void setCardOperator(const QString& name);
  const QString& shootingNote() const { return shootingNote_; }
  void setShootingNote(const QString& note);
  const QString& cardSubProject() const { return cardSubProject_; }
  void setCardSubProject(const QString& subProject);
  bool twoDisks() const { return twoDisks_; }
  void setTwoDisks(bool on);
  const std::optional<QString>& chosenWorkUUID() const { return chosenWorkUUID_; }
  void setChosenWorkUUID(const std::optional<QString>& uuid);
  const std::optional<QString>& chosenBackupUUID() const { return chosenBackupUUID_; }
  void setChosenBackupUUID(const std::optional<QString>& uuid);
  std::optional<QString> rushFolderOverride;  // a queued card's video folder while it is being started

  // --- Card queue and imports
  // Created on first use with the parallel-imports setting and "file-des-cartes.json".
  CardQueue& queue();
  int queueVersion() const { return queueVersion_; }  // raised by one at every change of the queue
  const QList<ImportJob>& jobs() const { return jobs_; }
  void setJobs(const QList<ImportJob>& jobs);
  // Queue entries restored at start-up whose card path exists, by card path; taken up when that card is inspected.
  QMap<QString, CardQueue::Entry> resumeEntries;
  CopyCoordinator& copies() { return *copies_; }
  const QList<CopyCoordinator::Work>& copyWork() const { return copyWork_; }
  void setCopyWork(const QList<CopyCoordinator::Work>& work);
  QDateTime lastCopyActivity = QDateTime::currentDateTimeUtc();
  Heartbeat& heartbeat() { return heartbeat_; }

  // --- Disks and volumes
  const QList<VolumeIdentity>& volumes() const { return volumes_; }
  void setVolumes(const QList<VolumeIdentity>& volumes);
  const QSet<QString>& ejecting() const { return ejecting_; }
  void setEjecting(const QSet<QString>& uuids);
  const QMap<QString, ScanState>& scans() const { return scans_; }
  // In place: always announced.
  void changeScans(const std::function<void(QMap<QString, ScanState>&)>& change);
  const QList<VolumeIdentity>& queuedScans() const { return queuedScans_; }
  void setQueuedScans(const QList<VolumeIdentity>& disks);
  const QMap<QString, NetworkSpace>& netSpace() const { return netSpace_; }
  CardWatcher* watcher() const { return watcher_; }

  // --- Projects
  const QStringList& projects() const { return projects_; }
  void setProjects(const QStringList& projects);
  const QMap<QString, QString>& projectDisk() const { return projectDisk_; }
  void setProjectDisk(const QMap<QString, QString>& disks);

  // --- Library and event
  const std::shared_ptr<AppDatabase>& db() const { return db_; }
  const std::optional<EventRecord>& event() const { return event_; }
  void setEvent(const std::optional<EventRecord>& event);

  // --- Main window
  Screen screen() const { return screen_; }
  void setScreen(Screen screen);
  const std::optional<QString>& lastError() const { return lastError_; }
  void setLastError(const std::optional<QString>& text);
  // A message the main window shows; logged as well.
  void report(const QString& text);

  // --- Volume reactions
  void volumeMounted(const QString& volumePath);
  void volumeUnmounted(const QString& volumePath);

  // --- Mounted volumes and disks
  // The mounted, identifiable volumes, without the one mounted at "/".
  void refreshVolumes();
  static Space readSpace(const QString& volumeRoot);
  // A network volume's space from the cache; a stale or missing value is measured again in the background.
  Space networkSpace(const VolumeIdentity& volume);
  // The folder that holds the projects on that disk; "" when none is configured.
  QString folder(const QString& volumeUUID) const;
  std::optional<Destination> destination(const std::optional<VolumeIdentity>& disk,
                                         const std::optional<QString>& folder = std::nullopt) const;
  // The external disks of the roles in their order, then every other external disk of no excluded role.
  QList<VolumeIdentity> ordered(const QList<DiskRole>& roles, const QList<QList<DiskRole>>& excluding) const;
  // The first disk other than the work disk whose project folder holds the project.
  std::optional<VolumeIdentity> backupHolding(const QString& project) const;
  // Scans the disk into the library unless it is being scanned or ejected; waits while three scans run.
  void startScan(const VolumeIdentity& disk);

  // --- Work and backup disk choice, computed on every read
  QList<VolumeIdentity> externalDisks() const;
  std::optional<VolumeIdentity> work() const;
  std::optional<VolumeIdentity> backup() const;
  QList<VolumeIdentity> registeredBackup() const;
  QList<VolumeIdentity> mountedWork() const;
  QList<VolumeIdentity> mountedBackup() const;
  QList<VolumeIdentity> mountedArchive() const;
  QList<Destination> importDestinations() const;

  // --- Folders of the current project
  // The remembered video (or photo) folder template of a project, else the fallback setting.
  QString folder(const std::optional<QString>& project, bool photos) const;
  // That template as the planner receives it: without its base for a project copied to its root.
  QString effectiveTemplate(const std::optional<QString>& project, bool photos) const;
  bool byDay() const;
  std::optional<QString> importBase() const;
  QString rememberedBase() const;

  // --- Cards
  // Inspects a mounted volume (folder false) or a chosen folder in the background, then shows the card.
  void inspectCard(const QString& path, bool folder);
  // Shows the first waiting card, or clears the shown one when none waits.
  void showNextCard();

  // Where a library file can be opened now; none when its disk is not mounted.
  std::optional<QString> sourceURL(const FileRow& row) const;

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

 private:
  void openLibrary();
  void restoreCardQueue();
  void startHeartbeat();
  void settingsReaction(const AppSettings& old);
  void projectChoiceReaction(const std::optional<QString>& old);
  void applyProjectTemplate();
  void cleanStalePartialCopies();
  void inspectMountedCards();
  void startDueScans();
  void presentCard(const DetectedCard& card);
  void finishResumeEntry(const QString& cardPath);
  void updateDetected(const QString& volumeURL, const std::function<void(DetectedCard&)>& change);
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
  std::optional<EventRecord> event_;
  Screen screen_ = Screen::importer;
  std::optional<QString> lastError_;

  static QPointer<AppModel> current_;
};
