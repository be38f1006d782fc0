#include "app/entry/vantel_app.h"

#include "app/diagnostics/diagnostics_texts.h"
#include "app/diagnostics/release_notes_check.h"
#include "app/diagnostics/screens/release_notes_sheet.h"
#include "app/import/card_intake_controller.h"
#include "app/import/screens/import_view.h"
#include "app/model/app_import_services.h"
#include "app/model/app_model.h"
#include "app/shell/main_window.h"
#include "app/shell/tray_notices.h"
#include "common/build_version.h"
#include "platform/notifier.h"

#include <QSet>
#include <QSettings>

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
  window_ = std::make_unique<MainWindow>();
  // Before the model: its start-up may already have something to tell.
  tray_ = std::make_unique<TrayNotices>();
  Notifier::shared().setFallback([this](const QString& title, const QString& body) { tray_->show(title, body); });
  connect(tray_.get(), &TrayNotices::windowWanted, this, [this] { openArguments({}); });
  model_ = std::make_unique<AppModel>();
  importServices_ = std::make_unique<AppImportServices>(*model_);
  wireWindow();
}

VantelApp::~VantelApp() {
  // The screens read the model and the services until they are gone; the model's imports stop last.
  window_.reset();
  importServices_.reset();
  model_.reset();
  Notifier::shared().setFallback({});
  tray_.reset();
}

ReleaseNotesSheet* VantelApp::releaseNotesSheet() const { return releaseNotes_.data(); }

void VantelApp::checkReleaseNotes() {
  const ReleaseNotesCheck::Decision d =
      ReleaseNotesCheck::decide(DiagnosticsTexts::currentBuild(), model_->settings().lastNotesBuild,
                                QSettings().value(QLatin1String(ReleaseNotesCheck::tourSeenKey)).toBool());
  if (!d.storeBuild) return;
  model_->changeSettings([build = *d.storeBuild](AppSettings& s) { s.lastNotesBuild = build; });
  if (d.show) showReleaseNotes(*d.show);
}

void VantelApp::showReleaseNotes(const QList<ReleaseNote>& notes) {
  if (releaseNotes_) releaseNotes_->close();
  ReleaseNotesSheet::Inputs inputs;
  inputs.notes = notes;
  inputs.version = ReleaseNotesSheet::version(QLatin1String(BuildVersion::shortVersion),
                                              QLatin1String(BuildVersion::build));
  inputs.profile = [this] { return model_->settings().usageProfile; };
  inputs.setProfile = [this](UsageProfile p) { model_->changeSettings([p](AppSettings& s) { s.usageProfile = p; }); };
  // The guided tour joins with the help screens; until then the sheet only closes.
  inputs.startTour = [] {};
  auto* sheet = new ReleaseNotesSheet(std::move(inputs), window_.get());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  releaseNotes_ = sheet;
  sheet->open();
}

void VantelApp::openArguments(const QStringList&) {
  // Links handed over (team invitations) are taken up by the team screens once they exist.
  window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

Sidebar::State VantelApp::sidebarState(const AppModel& model) {
  const AppSettings& s = model.settings();
  Sidebar::State state;
  state.archiveStation = s.archiveStation;
  state.eventRole = roleWord(s.eventRole);
  if (model.event()) state.eventProject = model.event()->project;
  for (auto it = model.resolvePending().cbegin(); it != model.resolvePending().cend(); ++it) {
    QSet<QString> clips;
    for (const QStringList& bin : it->bins) clips.unite(QSet<QString>(bin.begin(), bin.end()));
    Sidebar::ResolvePending pending{it.key(), int(clips.size()), std::nullopt};
    if (it->marks) pending.marks = int(it->marks->size());
    state.resolvePending.append(pending);
  }
  state.showTeamDisks = s.showTeamDisks;
  return state;
}

RootView::Situation VantelApp::situation(const AppModel& model) {
  return {model.settings().archiveStation, model.event().has_value(), roleWord(model.settings().eventRole)};
}

QuitGuard::Situation VantelApp::quitSituation(const AppModel& model) {
  QuitGuard::Situation s;
  const QList<ImportJob>& jobs = model.jobs();
  s.cardBusy = std::any_of(jobs.begin(), jobs.end(), [](const ImportJob& j) { return j.unfinished(); });
  // The event's mirror and archive copies are reported by the event controller once event mode exists.
  s.eventActive = model.event().has_value();
  return s;
}

void VantelApp::wireWindow() {
  AppModel& m = *model_;
  MainWindow& w = *window_;
  RootView& root = *w.rootView();

  root.registerView(RootView::View::importView, [this] { return new ImportView(*model_, *importServices_); });

  // The screen: chosen in the sidebar, held by the model, shown by the root view.
  root.setScreen(m.screen());
  connect(root.sidebar(), &Sidebar::screenChosen, &m, &AppModel::setScreen);
  connect(&m, &AppModel::screenChanged, &root, [this] { window_->rootView()->setScreen(model_->screen()); });
  connect(root.sidebar(), &Sidebar::openPendingInResolve, &m, &AppModel::openPendingInResolve);
  connect(root.sidebar(), &Sidebar::showTeamDisksChanged, &m,
          [this](bool on) { model_->changeSettings([on](AppSettings& s) { s.showTeamDisks = on; }); });

  refreshSidebar();
  refreshSituation();
  for (auto signal : {&AppModel::settingsChanged, &AppModel::eventChanged, &AppModel::resolvePendingChanged})
    connect(&m, signal, this, &VantelApp::refreshSidebar);
  for (auto signal : {&AppModel::settingsChanged, &AppModel::eventChanged})
    connect(&m, signal, this, &VantelApp::refreshSituation);

  // The alerts and the sheet that any part of the system opens through the model.
  w.setLastError(m.lastError());
  connect(&m, &AppModel::lastErrorChanged, &w, [this] { window_->setLastError(model_->lastError()); });
  connect(&w, &MainWindow::lastErrorDismissed, &m, [this] { model_->setLastError(std::nullopt); });

  w.setSharedFolderFound(m.sharedFolderFound());
  connect(&m, &AppModel::sharedFolderFoundChanged, &w,
          [this] { window_->setSharedFolderFound(model_->sharedFolderFound()); });
  connect(&w, &MainWindow::sharedFolderAnswered, &m, [this](const QString& path, bool use) {
    if (model_->sharedFolderFound() == path) model_->answerSharedFolder(use);
  });

  refreshBackupQuestion();
  connect(&m, &AppModel::askBackupDiskForChanged, this, &VantelApp::refreshBackupQuestion);
  connect(&w, &MainWindow::backupDiskChosen, &m, &AppModel::declareBackupAndRun);
  connect(&w, &MainWindow::backupDiskQuestionCancelled, &m, [this] { model_->setAskBackupDiskFor(std::nullopt); });

  // Quitting asks while a card copies; the guard reads the model at each request.
  w.quitGuard()->setSituation([this] { return quitSituation(*model_); });
}

void VantelApp::refreshSidebar() { window_->rootView()->sidebar()->setState(sidebarState(*model_)); }

void VantelApp::refreshSituation() { window_->rootView()->setSituation(situation(*model_)); }

void VantelApp::refreshBackupQuestion() {
  const AppModel& m = *model_;
  QList<BackupDiskQuestion::Choice> choices;
  if (m.askBackupDiskFor()) {
    QSet<QString> work, archive;
    for (const DiskRole& r : m.settings().workDisks) work.insert(r.uuid);
    for (const DiskRole& r : m.settings().archiveDisks) archive.insert(r.uuid);
    for (const VolumeIdentity& disk : BackupDiskQuestion::offered(m.externalDisks(), work, archive)) {
      std::optional<QString> free;
      if (disk.rootPath)
        if (const std::optional<qint64> bytes = AppModel::readSpace(*disk.rootPath).free)
          free = CardIntakeController::bytes(*bytes);
      choices.append({disk.uuid, BackupDiskQuestion::choiceLabel(disk.name, free)});
    }
  }
  window_->setAskBackupDiskFor(m.askBackupDiskFor(), choices);
}
