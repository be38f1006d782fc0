// The application object: it builds the model and the window, gives each area its screens, and ties the window's
// sidebar, alerts and quit guard to the model. The areas' screens, the settings window's pages and the update and
// release-notes sheets are wired in the files beside this one.
#include "app/entry/vantel_app.h"

#include "app/ai/ai_describer.h"
#include "app/disks/disk_roles.h"
#include "app/entry/entry_parts.h"
#include "app/entry/shell_windows.h"
#include "app/event/event_controller.h"
#include "app/root/app_import_services.h"
#include "app/root/app_model.h"
#include "app/root/process_sinks.h"
#include "app/screens/archives/archive_sheet.h"
#include "app/screens/archives/shoot_return_sheet.h"
#include "app/screens/diagnostics/release_notes_sheet.h"
#include "app/screens/import/card_views.h"
#include "app/screens/linking/code_prompt.h"
#include "app/screens/linking/event_invite.h"
#include "app/screens/linking/link_screens.h"
#include "app/screens/menubar/library_owed_copies.h"
#include "app/screens/menubar/menu_bar_extra.h"
#include "app/screens/projects/project_views.h"
#include "app/screens/settings/qt_folder_chooser.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/tray_notices.h"
#include "app/screens/team/team_link_opener.h"
#include "app/screens/updates/update_sheet.h"
#include "app/settings/settings_disks.h"
#include "app/team/team_controller.h"
#include "platform/session_bus.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>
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

}  // namespace

VantelApp::VantelApp() {
  // Before the window: its accessibility bridge is the first to wait on the session bus, with no time limit.
  if (const QString said = SessionBus::leaveOutIfSilent(); !said.isEmpty()) qInfo().noquote() << said;
  // The model asks the system's bus for the computer's name while it is made, and waits for the answer.
  if (const QString said = SessionBus::leaveOutSystemIfSilent(); !said.isEmpty()) qInfo().noquote() << said;
  window_ = std::make_unique<MainWindow>();
  tray_ = std::make_unique<TrayNotices>();
  connect(tray_.get(), &TrayNotices::windowWanted, this, [this] { openArguments({}); });
  model_ = std::make_unique<AppModel>();
  // What the model's start-up tells reaches the notifier at the next turn of the loop, after this.
  model_->notifier().setFallback([this](const QString& title, const QString& body) { tray_->show(title, body); });
  // A folder that nothing could open is said in the window's alert, whichever button asked for it.
  ProcessSinks::routeToWindow(model_->windowModel());
  importServices_ = std::make_unique<AppImportServices>(*model_);
  lendCardViews(importServices_->views, EntryParts::importParts(*model_), *importServices_,
                model_->thumbnailsModel().cardStore());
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
  wireWindow();
  ShellWindows::Hooks hooks;
  hooks.showAllReleaseNotes = [this] { showReleaseNotes(ReleaseNotes::all()); };
  hooks.openSettings = [this] { openSettings(); };
  // A build that cannot update itself has nothing to look for: the menu offers no check.
  if (model_->updateCenter().updatesItself()) hooks.checkForUpdate = [this] { model_->updateCenter().manualCheck(); };
  hooks.owedCopies = owed_;
  shell_ =
      new ShellWindows(*window_,
                       {{model_->settingsModel(), model_->cardsModel(), model_->importsModel(), model_->disksModel(),
                         model_->libraryModel(), model_->projectsModel(), model_->backupsModel(), model_->intake(),
                         model_->events(), model_->share(), model_->describer()},
                        model_->windowModel()},
                       *importServices_, *tray_, std::move(hooks));
  connect(model_.get(), &AppModel::menuBarPanelWanted, shell_, [this] { shell_->extra()->openAsIfClicked(); });
  wireUpdates();
}

VantelApp::~VantelApp() {
  // The user agreed to quit: no copy still waiting for its disk starts as the card copies below end.
  model_->importsModel().copies().close();
  ProcessSinks::clearWindow();
  // The screens read the model and the services until they are gone; the model's imports stop last.
  settingsWindow_.reset();
  settingsDisks_.reset();
  window_.reset();
  // Widgets a screen let go of with deleteLater (the sidebar's rows drawn before) read the model, and a background
  // read of theirs may still answer: they go now, while the model is there, as they do when the event loop ends.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  importServices_.reset();
  model_.reset();
  tray_.reset();
}

ReleaseNotesSheet* VantelApp::releaseNotesSheet() const { return releaseNotes_.data(); }

UpdateSheet* VantelApp::updateSheet() const { return updateSheet_.data(); }

void VantelApp::openArguments(const QStringList& arguments) {
  // A team link (invitation or server) goes to the team page; the window comes forward in any case.
  if (auto* links = findChild<TeamLinkOpener*>()) links->openArguments(arguments);
  window_->showNormal();
  window_->raise();
  window_->activateWindow();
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

  // Each area's screens, in the order of the sidebar.
  registerImportViews(root);
  registerLibraryViews(root);
  registerDiskViews(root);
  registerEventViews(root);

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
  connect(&settings, &SettingsModel::saveFailed, &shown, &WindowModel::report);
  connect(&library, &LibraryModel::eventChanged, this, &VantelApp::refreshSituation);

  // The linking's questions, over whichever window is in front: another computer's code, an event to join. The
  // screens that embed the link assistant get its parts from here.
  new CodePrompt(model_->link(), &w);
  new EventInvite({model_->link(), settings, model_->cardsModel(), shown}, &w);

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
