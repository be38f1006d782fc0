#pragma once

#include "app/disks/disk_services.h"
#include "app/editing/desktop_editing_apps.h"
#include "app/model/backups_model.h"
#include "app/editing/editing_apps.h"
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
#include "app/player/media_support.h"
#include "app/player/player_model.h"
#include "app/model/window_model.h"
#include "app/updates/update_center.h"
#include "core/schedule/heartbeat.h"
#include "core/database/disk_use.h"
#include "core/database/read_interrupt.h"
#include "platform/notifier.h"

#include <QObject>
#include <QString>

#include <atomic>

#include <functional>
#include <memory>
#include <optional>

class VolumeSource;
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
// and the card intake and import controllers, and hands each controller the parts it works through and the services
// it asks for. Creating it is the start-up sequence; what needs the library follows once it has opened in the
// background. A new subsystem adds a part of its own here, next to these.
class AppModel : public QObject {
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
  // The periodic jobs of every area, on one timer the model owns; each area is handed it when made.
  Heartbeat& heartbeat() { return heartbeat_; }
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
  EditingApps& editingApps() { return editingApps_; }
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

  // The user's notifications; the application sets what shows them where no service answers.
  Notifier& notifier() { return notifier_; }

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

  // --- Shortcuts to what the parts hold, for the screens and tests that read them
  const AppSettings& settings() const { return settings_.settings(); }
  const QList<VolumeIdentity>& volumes() const { return disks_.volumes(); }
  const QSet<QString>& ejecting() const { return disks_.ejecting(); }
  void refreshVolumes() { disks_.refreshVolumes(); }
  const std::shared_ptr<AppDatabase>& db() const { return library_.db(); }
  void bumpIndexVersion() { library_.bumpIndexVersion(); }
  const std::optional<EventRecord>& event() const { return library_.event(); }
  void report(const QString& text) { window_.report(text); }
  QList<VolumeIdentity> externalDisks() const { return disks_.externalDisks(); }
  // A notification shown at once, with its sound when it names one.
  void notify(const Notifier::Notification& notification);
  // A copy or another long disk job keeps the disks busy; disk scans are not counted here.
  bool transferRunning() const;
  void askSharedFolder(const QString& path) { window_.setSharedFolderFound(path); }
  bool sharedFolderDeclined(const QString& path) const { return window_.sharedFolderDeclined().contains(path); }

 signals:
  // A new card is shown and the settings ask for the menu-bar panel.
  void menuBarPanelWanted();

 private:
  // The long disk jobs of every part and controller that runs them.
  DiskActivity diskActivity() const;
  // The card intake controller, its parts and services (app_model_intake.cpp).
  void makeIntake();
  void warmUpKeychain();
  // The import controller over the parts, and what it asks of the rest of the application (app_model_import.cpp).
  void wireImports();
  // The rest of the start-up, once the library's open has ended (opened or not).
  void restoreLastProject();
  void startWithLibrary(const ImportsModel::SavedQueue& saved);
  // A library that opened with damaged pages is said, with the latest copy of the memory to restore.
  // After an abnormal stop, a restore, or a day since the last sound check; it gives way to copies and disk checks.
  void checkLibraryPages();
  void startPageCheck();
  // A copy, a scan or a disk check has the disk.
  bool diskBusy() const;
  static constexpr int pageCheckRetryMs = 60'000;
  static constexpr int runEndedWaitMs = 2'000;  // the quit's wait for the running mark to go
  bool pageCheckDue_ = true;
  std::shared_ptr<ReadInterrupt> pageCheck_;  // the running check's signal to stop
  // Once the disk is free, the full-text index that imports piled up is merged; it too gives way.
  void mergeFullText();
  std::shared_ptr<ReadInterrupt> fullTextMerge_;  // the running merge's signal to stop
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
  // What the library screen's state reads of the team and the event share, made after it (app_model_share.cpp).
  LibraryBrowserModel::Services browserServices();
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

  // The process-wide objects a part may first ask for from the pool (the mount-table watcher): made here, before
  // every part, on the thread that makes the model, the main thread.
  struct ProcessWide {
    ProcessWide();
    VolumeSource& volumes;  // handed to the parts that read the volumes
  } processWide_;
  // The user's notifications, on the session bus: before everything that posts to it.
  Notifier notifier_{QDBusConnection::sessionBus()};
  // Before every area that registers a job on it: it outlives them all, and its timer stops last.
  Heartbeat heartbeat_;

  // The parts, each built on the ones before it.
  SettingsModel settings_;
  LibraryModel library_;
  CardsModel cards_;
  ProjectsModel projects_;
  ImportsModel imports_;
  DisksModel disks_;
  WindowModel window_;
  MediaSupport mediaSupport_;  // before the players that ask it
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
