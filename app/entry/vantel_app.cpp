#include "app/entry/vantel_app.h"

#include "app/ai/ai_describer.h"
#include "app/ai/team_ai_share.h"
#include "core/integrations/local_ai.h"
#include "app/event/event_controller.h"
#include "app/disks/disk_roles.h"
#include "app/screens/archives/archive_sheet.h"
#include "app/screens/archives/archive_station_view.h"
#include "app/screens/archives/shoot_return_sheet.h"

#include "app/screens/import/card_views.h"

#include "app/screens/backups/backups_view.h"
#include "app/screens/backups/single_copy_projects.h"
#include "app/diagnostics/diagnostics_texts.h"
#include "app/diagnostics/release_notes_check.h"
#include "app/screens/diagnostics/crash_report_section.h"
#include "app/screens/diagnostics/release_notes_sheet.h"
#include "app/screens/diagnostics/reset_section.h"
#include "app/screens/diagnostics/tester_journal_section.h"
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/event/event_journal_view.h"
#include "app/screens/event/event_view.h"
#include "app/screens/event/role_chooser.h"
#include "app/screens/event/stations_view.h"
#include "app/screens/event/studio_view.h"
#include "app/screens/event/shot_list_view.h"
#include "app/screens/event/triage_view.h"
#include "app/screens/linking/code_prompt.h"
#include "app/screens/linking/event_invite.h"
#include "app/screens/linking/link_assistant.h"
#include "app/event/triage_marks.h"
#include "app/screens/library/library_bars.h"
#include "app/screens/library/clip_parts.h"
#include "app/screens/library/library_parts.h"
#include "app/screens/event/station_view.h"
#include "app/screens/diskmap/health_section.h"
#include "app/screens/diskmap/disk_map_services.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/import/card_intake_controller.h"
#include "app/screens/import/import_view.h"
#include "app/screens/menubar/library_owed_copies.h"
#include "app/screens/menubar/menu_bar_extra.h"
#include "app/screens/library/library_view.h"
#include "app/root/app_import_services.h"
#include "app/root/app_model.h"
#include "app/screens/settings/shoot_link_pages.h"
#include "app/screens/linking/network_settings_page.h"
#include "app/screens/linking/mac_link_panel.h"
#include "app/screens/settings/tracking_settings.h"
#include "app/screens/team/server_install_sheet.h"
#include "app/screens/team/team_disk_share.h"
#include "app/screens/team/team_disks_sidebar.h"
#include "app/screens/team/team_link_opener.h"
#include "app/team/team_controller.h"
#include "app/screens/monitoring/phone_tracking_panel.h"
#include "app/screens/projects/project_views.h"
#include "app/screens/projects/team_fields.h"
#include "app/screens/projects/template_tree_editor.h"
#include "app/entry/shell_windows.h"
#include "app/screens/player/preview_lut_section.h"
#include "app/screens/settings/qt_folder_chooser.h"
#include "app/settings/settings_disks.h"
#include "app/settings/settings_parts.h"
#include "app/screens/settings/resolve_server_panel.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/settings/shoot_role_block.h"
#include "app/screens/settings/shoot_sub_projects_page.h"
#include "app/screens/linking/qr_scanner.h"
#include "app/screens/team/team_settings_page.h"
#include "app/team/team_controller.h"
#include "app/screens/editing/davinci_connect_view.h"
#include "app/editing/proxy_generator_launcher.h"
#include "app/editing/resolve_runner.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/tray_notices.h"
#include "app/screens/updates/update_settings_section.h"
#include "app/screens/updates/update_sheet.h"
#include "common/build_version.h"
#include "common/edition.h"
#include "core/diagnostics/crash_report.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/file_manager.h"
#include "platform/notifier.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QSettings>
#include <QShortcut>

#include <algorithm>

namespace {

// The role's case name, as the shell's widgets take it.
QString roleWord(StationRole role) {
  switch (role) {
    case StationRole::central: return QStringLiteral("central");
    case StationRole::monteur: return QStringLiteral("monteur");
    case StationRole::stationArchive: return QStringLiteral("stationArchive");
    case StationRole::seul: return QStringLiteral("seul");
  }
  return QStringLiteral("seul");
}

// The parts the import screens take.
ImportParts importParts(AppModel& model) {
  return {model.settingsModel(), model.cardsModel(),   model.projectsModel(), model.libraryModel(),
          model.disksModel(),    model.importsModel(), model.intake()};
}

EventParts eventParts(AppModel& model) {
  return {model.events(),        model.settingsModel(), model.libraryModel(), model.cardsModel(),
          model.projectsModel(), model.disksModel(),    model.importsModel(), model.windowModel(),
          model.share(),         model.studio(),        model.resolveServer()};
}

DiskMap::Parts diskMapParts(AppModel& model) {
  return {model.settingsModel(), model.disksModel(), model.libraryModel(), model.libraryBrowser(), model.windowModel()};
}

DiskMap::Services diskMapServices(AppModel& model) {
  return DiskMapServices::of(
      model.diskServices(), model.intake(),
      {[&model] { return model.allArchiveDisks(); },
       [&model](const QString& uuid, std::optional<DiskUse> use) { model.setDiskRole(uuid, use); },
       [&model](const QString& uuid) { return TeamDisksSidebar::whoHolds(model.teamController(), uuid); }});
}

}  // namespace

VantelApp::VantelApp() {
  window_ = std::make_unique<MainWindow>();
  // Before the model: its start-up may already have something to tell.
  tray_ = std::make_unique<TrayNotices>();
  Notifier::shared().setFallback([this](const QString& title, const QString& body) { tray_->show(title, body); });
  connect(tray_.get(), &TrayNotices::windowWanted, this, [this] { openArguments({}); });
  model_ = std::make_unique<AppModel>();
  importServices_ = std::make_unique<AppImportServices>(*model_);
  lendCardViews(importServices_->views, importParts(*model_), *importServices_);
  ProjectViews::install(importServices_->views,
                        {model_->settingsModel(), model_->cardsModel(), model_->projectsModel(), model_->disksModel(),
                         model_->libraryModel(), model_->backupsModel(), model_->archivesModel(),
                         &model_->proxiesModel()},
                        *importServices_);
  importServices_->views.shootReturnSheet = [this](QWidget* parent) -> QDialog* {
    return new ShootReturnSheet(model_->settingsModel(), model_->disksModel(), model_->archivesModel(), parent);
  };
  settingsDisks_ =
      std::make_unique<SettingsDisks>(model_->disksModel(), model_->libraryModel(), model_->diskServices());
  chooser_ = std::make_unique<QtFolderChooser>();
  owed_ = new LibraryOwedCopies(model_->projectsModel(), &model_->backupsModel(), this);
  new TeamLinkOpener(
      model_->teamController(), [this] { openSettings(); }, this);
  connect(&model_->teamController(), &TeamController::configChanged, this, &VantelApp::refreshSidebar);
  // The library's team scope and the texts of where a team disk is.
  LibraryFilterBar::setTeamConfigured([this] { return model_->teamController().connected(); });
  ClipViews::setTeamHolders([this] {
    QMap<QString, QString> who;
    for (const TeamHolder& h : model_->teamController().holders()) who.insert(h.volumeUUID, h.who());
    return who;
  });
  wireWindow();
  ShellWindows::Hooks hooks;
  hooks.showAllReleaseNotes = [this] { showReleaseNotes(ReleaseNotes::all()); };
  hooks.openSettings = [this] { openSettings(); };
  hooks.checkForUpdate = [this] { model_->updateCenter().manualCheck(); };
  hooks.owedCopies = owed_;
  shell_ =
      new ShellWindows(*window_,
                       {{model_->settingsModel(), model_->cardsModel(), model_->importsModel(), model_->disksModel(),
                         model_->libraryModel(), model_->projectsModel(), model_->backupsModel(), model_->intake()},
                        model_->windowModel()},
                       *importServices_, *tray_, std::move(hooks));
  connect(model_.get(), &AppModel::menuBarPanelWanted, shell_, [] { MenuBarOpener::open(); });
  wireUpdates();
  // A folder that nothing could open is said in the window's alert, whichever button asked for it.
  FileManager::setFailureReporter([this](const QString& message) { model_->windowModel().setLastError(message); });
}

VantelApp::~VantelApp() {
  FileManager::setFailureReporter({});
  LinkAssistant::setPartsSource({});
  // The screens read the model and the services until they are gone; the model's imports stop last.
  settingsWindow_.reset();
  settingsDisks_.reset();
  window_.reset();
  importServices_.reset();
  model_.reset();
  Notifier::shared().setFallback({});
  tray_.reset();
}

ReleaseNotesSheet* VantelApp::releaseNotesSheet() const { return releaseNotes_.data(); }

UpdateSheet* VantelApp::updateSheet() const { return updateSheet_.data(); }

void VantelApp::wireUpdates() {
  UpdateCenter& center = model_->updateCenter();
  connect(&center, &UpdateCenter::changed, this, [this] {
    const bool shown = model_->updateCenter().show();
    if (shown && !updateSheet_) {
      auto* sheet = new UpdateSheet(model_->updateCenter(), window_.get());
      sheet->setAttribute(Qt::WA_DeleteOnClose);
      sheet->setWindowModality(Qt::WindowModal);
      updateSheet_ = sheet;
      sheet->open();
    } else if (!shown && updateSheet_) {
      updateSheet_->close();
    }
  });
  // Over the window the user is in: the settings window for "Chercher maintenant", else the main window.
  connect(&center, &UpdateCenter::alertWanted, this, [this](const QString& message, const QString& informative) {
    QWidget* over = QApplication::activeWindow() ? QApplication::activeWindow() : window_.get();
    auto* alert = new QMessageBox(QMessageBox::Information, message, message, QMessageBox::Ok, over);
    alert->setObjectName(QStringLiteral("updateAlert"));
    alert->setInformativeText(informative);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
  });
  connect(&center, &UpdateCenter::openWanted, this, [](const QUrl& url) { QDesktopServices::openUrl(url); });
  connect(&center, &UpdateCenter::quitWanted, this, [] { QuitGuard::quit(); });
}

void VantelApp::checkReleaseNotes() {
  const ReleaseNotesCheck::Decision d =
      ReleaseNotesCheck::decide(DiagnosticsTexts::currentBuild(), model_->settings().lastNotesBuild,
                                QSettings().value(QLatin1String(ReleaseNotesCheck::tourSeenKey)).toBool());
  if (!d.storeBuild) return;
  model_->changeSettings([build = *d.storeBuild](AppSettings& s) { s.lastNotesBuild = build; });
  if (d.show) showReleaseNotes(*d.show);
}

void VantelApp::checkLastCrash() {
  static const QString toldKey = QStringLiteral("lastCrashTold");
  Async::run(
      this,
      [folder = AppPaths::crashReports()] {
        return CrashReport::recent(folder, Edition::name, QDateTime::currentDateTime());
      },
      [this](const QList<CrashReport::Found>& found) {
        if (found.isEmpty()) return;
        const QString newest = QFileInfo(found.first().path).fileName();
        QSettings settings;
        if (settings.value(toldKey).toString() == newest) return;
        settings.setValue(toldKey, newest);
        model_->windowModel().setLastError(
            Edition::name +
            QStringLiteral(" s'est arrêté anormalement la dernière fois. Son rapport de plantage : « ") +
            found.first().path +
            QStringLiteral(" ». Pour l'envoyer nettoyé des noms : Réglages › Général › « Rapports de plantage »."));
      });
}

void VantelApp::showReleaseNotes(const QList<ReleaseNote>& notes) {
  if (releaseNotes_) releaseNotes_->close();
  ReleaseNotesSheet::Inputs inputs;
  inputs.notes = notes;
  inputs.version =
      ReleaseNotesSheet::version(QLatin1String(BuildVersion::shortVersion), QLatin1String(BuildVersion::build));
  inputs.profile = [this] { return model_->settings().usageProfile; };
  inputs.setProfile = [this](UsageProfile p) { model_->changeSettings([p](AppSettings& s) { s.usageProfile = p; }); };
  inputs.startTour = [this] { shell_->showTour(); };
  auto* sheet = new ReleaseNotesSheet(std::move(inputs), window_.get());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  releaseNotes_ = sheet;
  sheet->open();
}

void VantelApp::openArguments(const QStringList& arguments) {
  // A team link (invitation or server) goes to the team page; the window comes forward in any case.
  if (auto* links = findChild<TeamLinkOpener*>()) links->openArguments(arguments);
  window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

SettingsParts VantelApp::settingsParts() {
  return {model_->settingsModel(), model_->disksModel(), model_->libraryModel(),
          model_->windowModel(),   *settingsDisks_,      model_->editingApps()};
}

void VantelApp::openSettings() {
  if (!settingsWindow_) {
    settingsWindow_ = std::make_unique<SettingsWindow>(settingsParts(), *chooser_);
    chooser_->setWindow(settingsWindow_.get());
    // The general page's maintenance sections, in their order: health, reset to zero, tester journal, the Log
    // preview, crash reports.
    const SavePanel save = [this](QWidget*, const QString& name) { return chooser_->saveFile(name); };
    const auto access = [this] { return DiagnosticsAccess::of(model_->settingsModel(), model_->windowModel()); };
    // "Ce Mac": the role block above the shoot defaults; the chooser follows the stored role.
    settingsWindow_->setShootPage(ShootPages::Page::ceMac, [this](QWidget* parent) {
      auto* chooser =
          new RoleChooser(model_->settings().eventRole, [this](StationRole role) { model_->setMacRole(role, false); });
      connect(&model_->settingsModel(), &SettingsModel::settingsChanged, chooser,
              [this, chooser] { chooser->setRole(model_->settings().eventRole); });
      return new ShootRoleBlock(settingsParts(), chooser, parent);
    });
    settingsWindow_->setShootPage(ShootPages::Page::equipe, [this](QWidget* parent) {
      return new TournageEquipeSettings(model_->settingsModel(), parent);
    });
    settingsWindow_->setTemplateEditor(
        [this](QWidget* parent) { return new TemplateTreeEditor(model_->settingsModel(), parent); });
    // The editing page asks the editing applications; the shoot's DaVinci link has its sub-page.
    EditingPage::Services editing;
    editing.location = [this](LinkedApp app) -> std::optional<QString> {
      if (app != LinkedApp::resolve) return LinkedApps::url(app);
      if (!model_->editingApps().resolveInstalled()) return std::nullopt;
      return model_->desktopEditingApps().resolve()->places().program();
    };
    editing.captureOneInstalled = [this] { return model_->editingApps().captureOneInstalled(); };
    editing.proxyGenerator = [] { return ProxyGeneratorLauncher().appURL(); };
    editing.setResolveFolders = [](const QStringList& folders) { ResolveRunner::setEnabledFolders(folders); };
    editing.server = &model_->resolveServer();
    settingsWindow_->setEditingServices(std::move(editing));
    SearchPage::Services search;
    search.describer = &model_->describer();
    search.visionModels = [] { return VisionModels::list(); };
    search.db = [this] { return model_->libraryModel().db(); };
    search.indexChanged = [this] { model_->libraryModel().bumpIndexVersion(); };
    settingsWindow_->setSearchServices(std::move(search));
    // "Relier les Mac": the linking half of the network settings.
    settingsWindow_->setShootPage(ShootPages::Page::postes, [this](QWidget* parent) {
      return new ShootStationsPage(
          settingsParts(),
          [this](QWidget* page) {
            NetworkSettingsPage::Services services;
            services.workDisk = [this]() -> std::optional<QString> {
              if (const std::optional<VolumeIdentity> work = model_->disksModel().work()) return work->uuid;
              return std::nullopt;
            };
            services.sharingIndex = [this] { return model_->diskServices().share().sharingIndex(); };
            services.shareIndex = [this] { model_->diskServices().share().shareIndex(); };
            services.openSync = [this] { model_->windowModel().setScreen(Screen::studio); };
            auto* network = new NetworkSettingsPage(settingsParts(), model_->link(), *chooser_, std::move(services),
                                                    NetworkSettingsPage::Part::postes, page);
            connect(&model_->diskServices().share(), &SharedIndex::sharingIndexChanged, network,
                    &NetworkSettingsPage::refresh);
            return network;
          },
          parent);
    });
    settingsWindow_->setShootPage(ShootPages::Page::suivi, [this](QWidget* parent) {
      return new ShootFollowPage(
          settingsParts(),
          [this](QWidget* sheet) {
            return new TrackingSettings(model_->settingsModel(), model_->libraryModel(), model_->statusPage(),
                                        model_->tunnel(), sheet);
          },
          parent);
    });
    settingsWindow_->setShootPage(ShootPages::Page::sousProjets, [this](QWidget* parent) {
      return new ShootSubProjectsPage(
          settingsParts(), model_->projectsModel(), model_->libraryModel(),
          [this](QWidget* page) {
            return new DaVinciConnectView(model_->settingsModel(), model_->resolveServer(),
                                          DaVinciConnectView::systemActions(), page);
          },
          parent);
    });
    settingsWindow_->setMaintenanceSections({
        [this](QWidget* parent) {
          return new HealthSection([this]() -> const AppSettings& { return model_->settings(); }, parent);
        },
        [access](QWidget* parent) { return new ResetSection(access(), QStringLiteral("RECOMMENCER"), parent); },
        [access, save](QWidget* parent) { return new TesterJournalSection(access(), save, parent); },
        [this](QWidget* parent) {
          return new UpdateSettingsSection(model_->updateCenter(), model_->settingsModel(), parent);
        },
        [this](QWidget* parent) { return new PreviewLUTSection(model_->settingsModel(), parent); },
        [access, save](QWidget* parent) { return new CrashReportSection(access(), save, parent); },
    });
    settingsWindow_->setProjectsRow([this](QWidget* parent) {
      return new SingleCopyProjects(model_->projectsModel(), model_->windowModel(), parent);
    });
    // "Bibliothèque partagée": the remote team's page, the camera for invitations, the rescue sheet's file.
    settingsWindow_->setTeamPage([this]() -> SettingsPage* {
      TeamController& team = model_->teamController();
      TeamSettings::Services services;
      services.eventRunning = [this] { return model_->event().has_value(); };
      services.scanner = [](std::function<void(const QString&)> onCode, QWidget* parent) -> QDialog* {
        auto* sheet = new QRScannerSheet(parent);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(sheet, &QRScannerSheet::codeFound, sheet, std::move(onCode));
        sheet->open();
        return sheet;
      };
      services.rescue = [this](QWidget*, const std::function<void(const std::optional<QString>&)>& done) {
        const std::optional<QString> path = chooser_->saveFile(QStringLiteral("Vantel - feuille de secours.pdf"));
        if (!path) return done(std::nullopt);
        model_->teamController().rescueSheet(*path, [done](const TeamController::RescueOutcome& outcome) {
          done(outcome.error);
        });
      };
      services.installer = [this](QWidget* parent) -> QDialog* {
        return ServerInstallSheet::openForTeam(model_->teamController(), parent);
      };
      services.diskShare = [this](QWidget* parent) -> QWidget* {
        return new TeamDiskShare(model_->teamController(), model_->settingsModel(), model_->disksModel(),
                                 model_->libraryModel(), parent);
      };
      // The describing shared with the team: what this computer did for the others, handed them, got back.
      SharedDescriptionsBlock::Team descriptions;
      descriptions.counts = [this] {
        const AIShare& share = model_->aiShare();
        return SharedDescriptionsBlock::Counts{share.helped(), share.sent(), share.received()};
      };
      auto* page = new TeamSettingsPage(settingsParts(), team, std::move(services), std::move(descriptions));
      connect(&model_->libraryModel(), &LibraryModel::eventChanged, page->teamSettings(), &TeamSettings::refresh);
      return page;
    });
  }
  settingsWindow_->present();
}

Sidebar::State VantelApp::sidebarState(const SettingsModel& settings, const LibraryModel& library) {
  const AppSettings& s = settings.settings();
  Sidebar::State state;
  state.archiveStation = s.archiveStation;
  state.eventRole = roleWord(s.eventRole);
  if (library.event()) state.eventProject = library.event()->project;
  const QMap<QString, ResolvePrepRequest>& pendingTable = settings.resolvePending();
  for (auto it = pendingTable.cbegin(); it != pendingTable.cend(); ++it) {
    QSet<QString> clips;
    for (const QStringList& bin : it->bins) clips.unite(QSet<QString>(bin.begin(), bin.end()));
    Sidebar::ResolvePending pending{it.key(), int(clips.size()), std::nullopt};
    if (it->marks) pending.marks = int(it->marks->size());
    state.resolvePending.append(pending);
  }
  state.showTeamDisks = s.showTeamDisks;
  return state;
}

RootView::Situation VantelApp::situation(const SettingsModel& settings, const LibraryModel& library) {
  const AppSettings& s = settings.settings();
  return {s.archiveStation, library.event().has_value(), roleWord(s.eventRole)};
}

QuitGuard::Situation VantelApp::quitSituation(const ImportsModel& imports, const LibraryModel& library,
                                              const EventController& events) {
  QuitGuard::Situation s;
  const QList<ImportJob>& jobs = imports.jobs();
  s.cardBusy = std::any_of(jobs.begin(), jobs.end(), [](const ImportJob& j) { return j.unfinished(); });
  s.eventActive = library.event().has_value();
  s.mirrorBusy = events.mirrorBusy();
  s.archiveBusy = events.archiveBusy();
  return s;
}

void VantelApp::wireWindow() {
  MainWindow& w = *window_;
  RootView& root = *w.rootView();
  SettingsModel& settings = model_->settingsModel();
  LibraryModel& library = model_->libraryModel();
  WindowModel& shown = model_->windowModel();

  root.registerView(RootView::View::importView,
                    [this] { return new ImportView(importParts(*model_), *importServices_); });
  root.registerView(RootView::View::archiveStationView,
                    [this] { return new ArchiveStationView(importParts(*model_), *importServices_); });
  root.registerView(RootView::View::backupsView, [this] {
    auto* view =
        new BackupsView(model_->settingsModel(), model_->libraryModel(), model_->disksModel(), model_->backupsModel());
    view->setEndOfProject([this](const QString& project) { model_->archivesModel().requestEndOfProject(project); });
    view->setProxies(&model_->proxiesModel());
    return view;
  });
  root.registerView(RootView::View::libraryView, [this] {
    return new LibraryView({model_->settingsModel(), model_->disksModel(), model_->libraryModel(),
                            model_->libraryBrowser(), model_->thumbnailsModel(), model_->clipViews(),
                            model_->playerModel(), model_->windowModel(), model_->diskServices()});
  });
  root.registerView(RootView::View::mappingView, [this] {
    return new DiskMapView(diskMapParts(*model_), diskMapServices(*model_),
                           DiskMapServices::ejectControl(model_->intake()));
  });
  root.registerView(RootView::View::eventView, [this] {
    auto* view = new EventView(eventParts(*model_), importServices_.get(), &model_->intake());
    view->setHeaderTool(new IPhoneButton(model_->settingsModel(), model_->statusPage(), model_->tunnel()));
    return view;
  });
  root.registerView(RootView::View::stationView, [this] { return new StationView(eventParts(*model_)); });
  // The shot list and quick triage of the running event; the marks outlive either screen until they are written.
  auto* triageMarks =
      new TriageMarks({model_->libraryModel(), model_->disksModel(), model_->settingsModel(), model_->events()}, this);
  const auto clips = [this] {
    return ClipViews::partsOf({model_->settingsModel(), model_->disksModel(), model_->libraryModel(),
                               model_->libraryBrowser(), model_->thumbnailsModel(), model_->clipViews(),
                               model_->playerModel(), model_->windowModel(), model_->diskServices()});
  };
  root.registerView(RootView::View::eventVantelView,
                    [this, clips, triageMarks] { return new ShotListView(eventParts(*model_), clips(), triageMarks); });
  root.registerView(RootView::View::triageView,
                    [this, clips, triageMarks] { return new TriageView(eventParts(*model_), clips(), *triageMarks); });
  root.registerView(RootView::View::studioView, [this] {
    auto* view = new StudioView(eventParts(*model_));
    view->setResolvePanel({[this] { return model_->editingApps().resolveInstalled(); },
                           [this] { return new ResolveServerPanel(settingsParts(), model_->resolveServer()); }});
    return view;
  });
  root.registerView(RootView::View::stationsView, [this] { return new StationsView(eventParts(*model_)); });
  root.registerView(RootView::View::eventJournalView, [this] {
    auto* view = new EventJournalView;
    EventController& events = model_->events();
    view->set(events.log());
    connect(&events, &EventController::logChanged, view, [view, &events] { view->set(events.log()); });
    return view;
  });
  auto* diskList = new SidebarDiskList(diskMapParts(*model_), diskMapServices(*model_),
                                       DiskMapServices::ejectControl(model_->intake()));
  // The disks the teammates hold, under the group of their role.
  diskList->setTeamDisks([this](const QString& title, bool withHeader, QWidget* parent) -> QWidget* {
    return TeamDisksSidebar::forGroup({model_->teamController(), model_->settingsModel(), model_->disksModel(),
                                       model_->libraryModel(), model_->libraryBrowser(), model_->windowModel()},
                                      title, withHeader, parent);
  });
  root.sidebar()->setDiskList(diskList);

  // The screen: chosen in the sidebar, held by the window part, shown by the root view.
  root.setScreen(shown.screen());
  connect(root.sidebar(), &Sidebar::screenChosen, &shown, &WindowModel::setScreen);
  connect(&shown, &WindowModel::screenChanged, &root,
          [this] { window_->rootView()->setScreen(model_->windowModel().screen()); });
  connect(root.sidebar(), &Sidebar::openPendingInResolve, model_.get(), &AppModel::openPendingInResolve);
  connect(root.sidebar(), &Sidebar::showTeamDisksChanged, &settings,
          [&settings](bool on) { settings.changeSettings([on](AppSettings& s) { s.showTeamDisks = on; }); });

  // The settings window: the sidebar's "Réglages" and Ctrl+, from any window of the application.
  root.sidebar()->setOpenSettings([this] { openSettings(); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), &w);
  shortcut->setContext(Qt::ApplicationShortcut);
  connect(shortcut, &QShortcut::activated, this, &VantelApp::openSettings);

  refreshSidebar();
  refreshSituation();
  for (auto signal : {&SettingsModel::settingsChanged, &SettingsModel::resolvePendingChanged})
    connect(&settings, signal, this, &VantelApp::refreshSidebar);
  connect(&library, &LibraryModel::eventChanged, this, &VantelApp::refreshSidebar);
  connect(owed_, &OwedCopies::changed, this, &VantelApp::refreshSidebar);
  for (auto signal : {&AIDescriber::runningChanged, &AIDescriber::statusChanged})
    connect(&model_->describer(), signal, this, &VantelApp::refreshSidebar);
  connect(&settings, &SettingsModel::settingsChanged, this, &VantelApp::refreshSituation);
  connect(&library, &LibraryModel::eventChanged, this, &VantelApp::refreshSituation);

  // The linking's questions, over whichever window is in front: another computer's code, an event to join. The
  // screens that embed the link assistant get its parts from here.
  new CodePrompt(model_->link(), &w);
  new EventInvite({model_->link(), settings, model_->cardsModel(), shown}, &w);
  MacLinkSection::setSource([this] { return MacLinkSection::Source{settingsParts(), model_->link()}; });
  LinkAssistant::setPartsSource([this] {
    return LinkAssistant::Parts{model_->link(),
                                model_->team(),
                                model_->settingsModel(),
                                model_->disksModel(),
                                model_->events(),
                                model_->studio(),
                                [this](StationRole r) { model_->setMacRole(r, false); }};
  });

  // The alerts and the sheet that any part of the system opens through the window part.
  w.setLastError(shown.lastError());
  connect(&shown, &WindowModel::lastErrorChanged, &w,
          [this] { window_->setLastError(model_->windowModel().lastError()); });
  connect(&w, &MainWindow::lastErrorDismissed, &shown, [&shown] { shown.setLastError(std::nullopt); });

  w.setSharedFolderFound(shown.sharedFolderFound());
  connect(&shown, &WindowModel::sharedFolderFoundChanged, &w,
          [this] { window_->setSharedFolderFound(model_->windowModel().sharedFolderFound()); });
  connect(&w, &MainWindow::sharedFolderAnswered, &shown, [&shown](const QString& path, bool use) {
    if (shown.sharedFolderFound() == path) shown.answerSharedFolder(use);
  });

  refreshBackupQuestion();
  connect(&shown, &WindowModel::askBackupDiskForChanged, this, &VantelApp::refreshBackupQuestion);
  connect(&w, &MainWindow::backupDiskChosen, &model_->backupsModel(), &BackupsModel::declareBackupAndRun);
  connect(&w, &MainWindow::backupDiskQuestionCancelled, &shown, [&shown] { shown.setAskBackupDiskFor(std::nullopt); });

  connect(&model_->archivesModel(), &ArchivesModel::endOfProjectChanged, this, &VantelApp::refreshEndOfProject);
  // Quitting asks while a card copies; the guard reads the model at each request.
  w.quitGuard()->setSituation(
      [this] { return quitSituation(model_->importsModel(), model_->libraryModel(), model_->events()); });
}

void VantelApp::refreshSidebar() {
  Sidebar::State state = sidebarState(model_->settingsModel(), model_->libraryModel());
  state.pendingBackupCount = owed_->pending();
  state.teamMember = model_->teamController().connected();
  state.backupProblem = owed_->problem();
  // The describer's line, while it runs and knows where it stands.
  const AIDescriber& describer = model_->describer();
  if (describer.running() && describer.status())
    state.describerStatus = std::make_pair(qint64(describer.status()->first), qint64(describer.status()->second));
  window_->rootView()->sidebar()->setState(state);
}

void VantelApp::refreshSituation() {
  window_->rootView()->setSituation(situation(model_->settingsModel(), model_->libraryModel()));
}

void VantelApp::refreshBackupQuestion() {
  const std::optional<QString> asked = model_->windowModel().askBackupDiskFor();
  if (!asked) {
    window_->setAskBackupDiskFor(std::nullopt, {});
    return;
  }
  const AppSettings& settings = model_->settings();
  const QList<VolumeIdentity> offered =
      BackupDiskQuestion::offered(model_->disksModel().externalDisks(), DiskRoles::uuids(settings.workDisks),
                                  DiskRoles::uuids(settings.archiveDisks));
  // The free space of each disk is read off the main thread; the question opens once it is known.
  Async::run(
      this,
      [offered] {
        QList<BackupDiskQuestion::Choice> choices;
        for (const VolumeIdentity& disk : offered) {
          std::optional<QString> free;
          if (disk.rootPath)
            if (const std::optional<qint64> bytes = DisksModel::readSpace(*disk.rootPath).free)
              free = CardIntakeController::bytes(*bytes);
          choices.append({disk.uuid, BackupDiskQuestion::choiceLabel(disk.name, free)});
        }
        return choices;
      },
      [this, asked](const QList<BackupDiskQuestion::Choice>& choices) {
        if (model_->windowModel().askBackupDiskFor() == asked) window_->setAskBackupDiskFor(asked, choices);
      });
}

void VantelApp::refreshEndOfProject() {
  const std::optional<ArchiveQueue::Job>& request = model_->archivesModel().endOfProject();
  if (archiveSheet_ && (!request || archiveSheet_->property("requestID").toString() != request->id)) {
    ArchiveSheet* old = archiveSheet_;
    archiveSheet_ = nullptr;
    old->disconnect(this);
    old->hide();
    old->deleteLater();
  }
  if (!request || archiveSheet_) return;
  auto* sheet = new ArchiveSheet(model_->settingsModel(), model_->projectsModel(), model_->disksModel(),
                                 model_->archivesModel(), *request, window_.get());
  sheet->setProperty("requestID", request->id);
  sheet->setWindowModality(Qt::WindowModal);
  archiveSheet_ = sheet;
  // Taken away other than by its own buttons (Escape, the window's close), the request ends as not validated.
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    if (!sheet->closedByButton() && archiveSheet_ == sheet) model_->archivesModel().closeEndOfProject(false);
  });
  sheet->open();
}
