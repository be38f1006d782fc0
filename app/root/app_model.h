#pragma once

#include "app/disks/disk_services.h"
#include "app/editing/desktop_editing_apps.h"
#include "app/model/backups_model.h"
#include "app/editing/editing_apps.h"
#include "app/import/import_host.h"
#include "app/import/intake_host.h"
#include "app/model/archives_model.h"
#include "app/model/cards_model.h"
#include "app/model/clip_views_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_browser_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/editing/resolve_server.h"
#include "app/model/proxies_model.h"
#include "app/model/resolve_pending_model.h"
#include "app/model/settings_model.h"
#include "app/model/thumbnails_model.h"
#include "app/player/player_model.h"
#include "app/model/window_model.h"
#include "app/updates/update_center.h"
#include "core/database/disk_use.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AIDescriber;
class AIShare;
class CardIntakeController;
class EventController;
class EventShare;
class StatusPageServer;
class StatusReporter;
class Tunnel;
class WidgetPublisher;
class StudioController;
class ImportController;
class MacLink;
class TeamController;
class TeamSecrets;

// The application's model, on the main thread: it owns the parts (each a QObject with its own change signals)
// and the card intake and import controllers, and is the host of both, answering from the part that holds each
// thing. Creating it is the start-up sequence; what needs the library follows once it has opened in the background.
// A new subsystem adds a part of its own here, next to these.
class AppModel : public QObject, public ImportHost, public IntakeHost {
  Q_OBJECT

 public:
  explicit AppModel(QObject* parent = nullptr);
  ~AppModel() override;

  // --- The parts
  SettingsModel& settingsModel() { return settings_; }
  const SettingsModel& settingsModel() const { return settings_; }
  LibraryModel& libraryModel() { return library_; }
  const LibraryModel& libraryModel() const { return library_; }
  CardsModel& cardsModel() { return cards_; }
  const CardsModel& cardsModel() const { return cards_; }
  ProjectsModel& projectsModel() { return projects_; }
  const ProjectsModel& projectsModel() const { return projects_; }
  ImportsModel& importsModel() { return imports_; }
  const ImportsModel& importsModel() const { return imports_; }
  DisksModel& disksModel() { return disks_; }
  const DisksModel& disksModel() const { return disks_; }
  WindowModel& windowModel() { return window_; }
  const WindowModel& windowModel() const { return window_; }
  PlayerModel& playerModel() { return player_; }
  const PlayerModel& playerModel() const { return player_; }
  ClipViewsModel& clipViews() { return clipViews_; }
  const ClipViewsModel& clipViews() const { return clipViews_; }
  ThumbnailsModel& thumbnailsModel() { return thumbnails_; }
  const ThumbnailsModel& thumbnailsModel() const { return thumbnails_; }
  ArchivesModel& archivesModel() { return *archives_; }
  const ArchivesModel& archivesModel() const { return *archives_; }
  BackupsModel& backupsModel() { return backups_; }
  const BackupsModel& backupsModel() const { return backups_; }
  LibraryBrowserModel& libraryBrowser() { return browser_; }
  const LibraryBrowserModel& libraryBrowser() const { return browser_; }
  // This computer's place around a shared Resolve project server.
  ResolveServer& resolveServer() { return *resolveServer_; }
  ResolvePendingModel& resolvePendingModel() { return resolvePending_; }
  DesktopEditingApps& desktopEditingApps() { return editingApps_; }
  ProxiesModel& proxiesModel() { return proxies_; }
  // The pairing codes' store, made on first use: it moves codes the settings still hold into the keychain and
  // saves the settings without them. Start-up makes it once the keychain's values are read.
  TeamSecrets& team();

  // The other computers of the crew on the local network: found, announced, linked, their shares mounted.
  MacLink& link() { return *link_; }
  // This computer's membership of the remote team: its directory, its sync, its hosted directory and beacon.
  TeamController& teamController() { return *teamController_; }
  // The describing work handed to the remote team and done for it.
  AIShare& aiShare() { return *aiShare_; }

  // New versions: the checks, the offer and the install.
  UpdateCenter& updateCenter() { return *updates_; }

  // The scans, checks, health, copies of the library, shared index and sleep of the disks.
  DiskServices& diskServices() { return *diskServices_; }
  const DiskServices& diskServices() const { return *diskServices_; }
  // What the disk services read and ask, answered by the parts (app_model_disks.cpp).
  DiskInputs diskInputs();

  // --- Disk roles. The remote team's archive disks join these with the team.
  // Gives the disk that role, or none, in one change of the settings.
  void setDiskRole(const QString& uuid, std::optional<DiskUse> use);
  QSet<QString> archiveDiskUUIDs() const;
  QList<DiskRole> allArchiveDisks() const;

  // --- The event engine: the one event this computer runs or joins.
  EventController& events() { return *events_; }
  // The status exchange of the event between computers, one per run.
  EventShare& share() { return *share_; }
  // The central computer's sync of the editing stations' disks, one per run.
  StudioController& studio() { return *studio_; }
  // The phone status page: its reports, its server, its public tunnel; and the desktop widget's snapshot.
  StatusReporter& reporter() { return *reporter_; }
  StatusPageServer& statusPage() { return *statusPage_; }
  Tunnel& tunnel() { return *tunnel_; }
  WidgetPublisher& widget() { return *widget_; }
  // This computer's part in a shoot: central while it runs the editing stations' sync, never the archive station.
  StationRole macRole() const;
  // Stores the chosen role (nothing while an event runs; the archive station is a screen, not a setting).
  // forShoot: chosen while a shoot is set up, which leaves turning the stations' sync on to the event.
  void setMacRole(StationRole role, bool forShoot);

  // --- Clip descriptions: the one background describer of the library's clips.
  AIDescriber& describer() { return *describer_; }
  void describerImportFinished() override;
  void describerKick() override;

  // --- The controllers
  CardIntakeController& intake() { return *intake_; }
  ImportController& imports() { return *importController_; }

  // --- What the import screens ask beyond the hosts
  void changeSettings(const std::function<void(AppSettings&)>& change) { settings_.changeSettings(change); }
  // Inspects a mounted volume (folder false) or a chosen folder in the background, then shows the card; asked while
  // the library opens, once it is open.
  void inspectCard(const QString& path, bool folder);
  // Shows the first waiting card, or clears the shown one when none waits.
  void showNextCard();
  std::optional<QString> importBase() const { return projects_.importBase(); }
  // Runs that project's waiting Resolve preparation now, at the user's request: Resolve may be started and the
  // project opened. Done, it leaves the table; a missing project library or a failure is told.
  void openPendingInResolve(const QString& project);

  // --- The hosts, answered by the parts
  const AppSettings& settings() const override { return settings_.settings(); }
  void setSettings(const AppSettings& settings) override { settings_.setSettings(settings); }

  const std::optional<DetectedCard>& card() const override { return cards_.card(); }
  void setCard(const std::optional<DetectedCard>& card) override { cards_.setCard(card); }
  const QList<DetectedCard>& cardsWaiting() const override { return cards_.cardsWaiting(); }
  void setCardsWaiting(const QList<DetectedCard>& cards) override { cards_.setCardsWaiting(cards); }
  const std::optional<QString>& selectedProject() const override { return cards_.selectedProject(); }
  void setSelectedProject(const std::optional<QString>& project) override { cards_.setSelectedProject(project); }
  const QString& cameraName() const override { return cards_.cameraName(); }
  void setCameraName(const QString& name) override { cards_.setCameraName(name); }
  const QString& cardName() const override { return cards_.cardName(); }
  void setCardName(const QString& name) override { cards_.setCardName(name); }
  const QString& cardOperator() const override { return cards_.cardOperator(); }
  void setCardOperator(const QString& name) override { cards_.setCardOperator(name); }
  const QString& shootingNote() const override { return cards_.shootingNote(); }
  void setShootingNote(const QString& note) override { cards_.setShootingNote(note); }
  const QString& cardSubProject() const override { return cards_.cardSubProject(); }
  bool twoDisks() const override { return cards_.twoDisks(); }
  void setTwoDisks(bool on) override { cards_.setTwoDisks(on); }
  const std::optional<QString>& chosenWorkUUID() const override { return cards_.chosenWorkUUID(); }
  void setChosenWorkUUID(const std::optional<QString>& uuid) override { cards_.setChosenWorkUUID(uuid); }
  const std::optional<QString>& chosenBackupUUID() const override { return cards_.chosenBackupUUID(); }
  void setChosenBackupUUID(const std::optional<QString>& uuid) override { cards_.setChosenBackupUUID(uuid); }
  std::optional<QString> rushFolderOverride() const override { return cards_.rushFolderOverride(); }
  void setRushFolderOverride(const std::optional<QString>& folder) override { cards_.setRushFolderOverride(folder); }

  CardQueue& queue() override { return imports_.queue(); }
  const QList<ImportJob>& jobs() const override { return imports_.jobs(); }
  void setJobs(const QList<ImportJob>& jobs) override { imports_.setJobs(jobs); }
  QMap<QString, CardQueue::Entry>& resumeEntryMap() override { return imports_.resumeEntries(); }
  QMap<QUuid, CardQueue::Entry>& failedEntries() override { return imports_.failedEntries(); }
  // The import road: the card queued with the entry's choices, else the reasons kept in the imports part.
  bool enqueue(const DetectedCard& card, const CardQueue::Entry& entry) override;
  const QStringList& lastEnqueueProblems() const override { return imports_.lastEnqueueProblems(); }
  bool lastEnqueueNothingToCopy() const override { return imports_.lastEnqueueNothingToCopy(); }
  void setLastEnqueue(const QStringList& problems, bool nothingToCopy) override {
    imports_.setLastEnqueue(problems, nothingToCopy);
  }
  CopyCoordinator& copies() override { return imports_.copies(); }
  const QList<CopyCoordinator::Work>& copyWork() const override { return imports_.copyWork(); }

  const QList<VolumeIdentity>& volumes() const override { return disks_.volumes(); }
  const QSet<QString>& ejecting() const override { return disks_.ejecting(); }
  void setEjecting(const QSet<QString>& uuids) override { disks_.setEjecting(uuids); }
  const QList<VolumeIdentity>& queuedScans() const override { return disks_.queuedScans(); }
  void setQueuedScans(const QList<VolumeIdentity>& disks) override { disks_.setQueuedScans(disks); }
  void refreshVolumes() override { disks_.refreshVolumes(); }
  QString folder(const QString& volumeUUID) const override { return disks_.folder(volumeUUID); }
  std::optional<Destination> destination(const std::optional<VolumeIdentity>& disk,
                                         const std::optional<QString>& folder = std::nullopt) const override {
    return disks_.destination(disk, folder);
  }
  std::optional<VolumeIdentity> work() const override { return disks_.work(); }
  std::optional<VolumeIdentity> backup() const override { return disks_.backup(); }
  std::optional<Destinations> importDestinations() const override { return disks_.importDestinations(); }
  void cancelScan(const QString& uuid) override { disks_.cancelScan(uuid); }
  bool diskCheckRunning(const QString& uuid) const override { return disks_.diskCheckRunning(uuid); }
  void verifyDisk(const VolumeIdentity& disk) override { disks_.verifyDisk(disk); }
  DiskActivity diskActivity() const override;
  std::optional<qint64> networkFreeSpace(const VolumeIdentity& volume) override {
    return disks_.networkSpace(volume).free;
  }
  void withNightDisk(const QString& reason, std::function<void()> action) override {
    disks_.withNightDisk(reason, std::move(action));
  }

  QString folder(const std::optional<QString>& project, bool photos) const override {
    return projects_.folder(project, photos);
  }
  QString effectiveTemplate(const std::optional<QString>& project, bool photos) const override {
    return projects_.effectiveTemplate(project, photos);
  }
  void refreshProjects(bool background) override { projects_.refresh(background); }

  const std::shared_ptr<AppDatabase>& db() const override { return library_.db(); }
  void bumpIndexVersion() override { library_.bumpIndexVersion(); }
  const std::optional<EventRecord>& event() const override { return library_.event(); }

  const std::optional<QString>& lastError() const override { return window_.lastError(); }
  void setLastError(const std::optional<QString>& text) override { window_.setLastError(text); }
  void report(const QString& text) override { window_.report(text); }
  void journalImportFinished(int files, qint64 bytes, int seconds, bool ok) override;
  void eventCheckSpace() override;
  void eventImportFinished(const std::optional<ImportJob>& job) override;
  void studioImportFinished(const QString& project, const QString& workUUID) override;

  EditingApps& editingApps() override { return editingApps_; }
  std::optional<IngestPlan> computePlan(const DetectedCard& card, bool checkDisk) override;
  QStringList blockers(const IngestPlan& plan, const DetectedCard& card, bool nothingToCopyIsProblem) override;
  bool rawOnly(const DetectedCard& card) const override;
  void eject(const QUuid& job) override;
  void refreshPending() override { projects_.refreshPending(); }
  QString editorName() const override;
  std::optional<QString> sharedPlayerFile() const override { return player_.sharedFile(); }
  void stopSharedPlayer() override { player_.stopShared(); }
  std::shared_ptr<const ThumbnailGenerator> thumbnails() const override { return thumbnails_.generator(); }
  void openMenuBarPanel() override { emit menuBarPanelWanted(); }
  // A notification shown at once, with its sound when it names one.
  void notify(const Notifier::Notification& notification);
  // A copy or another long disk job keeps the disks busy; disk scans are not counted here.
  bool transferRunning() const;

 signals:
  // A new card is shown and the settings ask for the menu-bar panel.
  void menuBarPanelWanted();

 private:
  void warmUpKeychain();
  // The rest of the start-up, once the library's open has ended (opened or not).
  void startWithLibrary(const ImportsModel::SavedQueue& saved);
  // A library that opened with damaged pages is said, with the latest copy of the memory to restore.
  void checkLibraryPages();
  static constexpr qint64 pageCheckAtOnceBytes = 64LL * 1024 * 1024;
  static constexpr int pageCheckDelayMs = 30'000;
  void wireResolveServer();
  // Resolve's hooks and the pending preparations' host (app_model_resolve.cpp).
  void wireResolve();
  // The proxy jobs' hooks and their resumption on mounts (app_model_proxies.cpp).
  void wireProxies();
  // The event controller, its services and the hooks that call it (app_model_events.cpp).
  void wireEvents();
  // The editing stations' sync, its services and the hooks that call it (app_model_studio.cpp).
  void wireStudio();
  // The event share, its services and its start (app_model_share.cpp).
  void wireShare();
  // The status page, its tunnel, its reports and the widget's snapshot, started with the library
  // (app_model_status.cpp).
  void wireStatusPage();
  // The describer, what it reads of the parts and the hooks that kick it (app_model_describer.cpp).
  void wireDescriber();
  // The linking between computers, its system side, what it reads of the parts and its start (app_model_link.cpp).
  void wireLink();
  // The remote team's controller, its hooks into the parts and its start (app_model_team.cpp).
  void wireTeam();
  // The describing shared with the team, over the describer and the team controller (app_model_ai_share.cpp).
  void wireAIShare();

  // The parts, each built on the ones before it.
  SettingsModel settings_;
  LibraryModel library_;
  CardsModel cards_;
  ProjectsModel projects_;
  ImportsModel imports_;
  DisksModel disks_;
  WindowModel window_;
  PlayerModel player_;
  ThumbnailsModel thumbnails_;
  BackupsModel backups_;
  ClipViewsModel clipViews_;
  LibraryBrowserModel browser_;
  DesktopEditingApps editingApps_;
  ResolvePendingModel resolvePending_{settings_};
  ProxiesModel proxies_{settings_, library_, disks_, window_, imports_};
  std::unique_ptr<ResolveServer> resolveServer_;
  std::unique_ptr<TeamSecrets> team_;
  std::unique_ptr<DiskServices> diskServices_;
  // Before the controllers and after the parts it reads; its workers use the imports' copy coordinator.
  std::unique_ptr<ArchivesModel> archives_;
  std::unique_ptr<UpdateCenter> updates_;
  std::unique_ptr<EventController> events_;
  // After the event controller they read; the share reads the studio too.
  std::unique_ptr<StudioController> studio_;
  std::unique_ptr<EventShare> share_;
  // After what they read; the server and the tunnel before the reporter they serve from.
  std::unique_ptr<StatusReporter> reporter_;
  std::unique_ptr<StatusPageServer> statusPage_;
  std::unique_ptr<Tunnel> tunnel_;
  std::unique_ptr<WidgetPublisher> widget_;
  // After the parts it reads and the event controller whose copies it gives way to.
  std::unique_ptr<AIDescriber> describer_;
  // After the parts, the studio and the team secrets they read.
  std::unique_ptr<MacLink> link_;
  std::unique_ptr<TeamController> teamController_;
  std::unique_ptr<AIShare> aiShare_;
  // Last, so that they go first: their imports and inspections still use the parts above.
  std::unique_ptr<CardIntakeController> intake_;
  std::unique_ptr<ImportController> importController_;
};
