#pragma once

#include "app/screens/shell/quit_guard.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/sidebar.h"

#include "core/diagnostics/release_notes.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class AppImportServices;
class AppModel;
class EventController;
class ImportsModel;
class LibraryModel;
class SettingsModel;
class MainWindow;
class SettingsDisks;
struct LinkScreens;
struct SettingsParts;
class QtFolderChooser;
class SettingsWindow;
class ReleaseNotesSheet;
class ShellWindows;
class TrayNotices;

// The application of one run: the main window with its quit guard, the one model, and everything that ties the
// window's sidebar, screens, alerts and guard to the model. Built in the start-up order: the guard first, then the
// tray that shows notifications without a notification service, then the model, then the screens; the window is
// shown by the caller.
class OwedCopies;

class VantelApp : public QObject {
  Q_OBJECT

 public:
  VantelApp();
  ~VantelApp() override;

  AppModel& model() { return *model_; }
  MainWindow& window() { return *window_; }
  AppImportServices& importServices() { return *importServices_; }
  // Shows the notifications when no notification service answers.
  TrayNotices& tray() { return *tray_; }
  // The menu bar, the help and notices windows, the guided tour and the tray panel.
  ShellWindows& shell() { return *shell_; }
  // The second copies still owed, as the sidebar's banner and the tray's activity list show them.
  OwedCopies& owedCopies() { return *owed_; }

  // What the main window does once shown: the welcome sheet on a first start of a build, or the notes of the
  // builds not seen yet; the build is stored as seen either way.
  void checkReleaseNotes();
  // Once after a run that ended on a fatal signal: tells that it stopped abnormally and where its report is.
  void checkLastCrash();
  // Opens the sheet with these notes (empty: the welcome).
  void showReleaseNotes(const QList<ReleaseNote>& notes);
  ReleaseNotesSheet* releaseNotesSheet() const;
  // The update sheet while the update center shows it.
  class UpdateSheet* updateSheet() const;

  // Another start handed over its arguments: the window comes to the front.
  void openArguments(const QStringList& arguments);

  // The settings window, on the remembered page; made on first use.
  void openSettings();
  SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }

  // What the window's parts read of the model's parts.
  static Sidebar::State sidebarState(const SettingsModel& settings, const LibraryModel& library);
  static RootView::Situation situation(const SettingsModel& settings, const LibraryModel& library);
  static QuitGuard::Situation quitSituation(const ImportsModel& imports, const LibraryModel& library,
                                            const EventController& events);

 private:
  // The parts the settings pages take.
  SettingsParts settingsParts();
  // The linking widgets the shoot screens embed, made once with this application's parts.
  const LinkScreens& linkScreens();
  void wireWindow();
  // Each area's screens (area_views.cpp).
  void registerImportViews(RootView& root);
  void registerLibraryViews(RootView& root);
  void registerDiskViews(RootView& root);
  void registerEventViews(RootView& root);
  void refreshSidebar();
  void refreshSituation();
  void refreshBackupQuestion();
  // The archive sheet of the end-of-project request the model shows, while it shows one.
  void refreshEndOfProject();
  // The update center's sheet and alerts.
  void wireUpdates();

  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<TrayNotices> tray_;
  std::unique_ptr<AppModel> model_;
  std::unique_ptr<AppImportServices> importServices_;
  ShellWindows* shell_ = nullptr;                 // owned by the window
  OwedCopies* owed_ = nullptr;                    // a child of this
  std::unique_ptr<SettingsDisks> settingsDisks_;  // what the settings pages show of the disks
  std::unique_ptr<QtFolderChooser> chooser_;
  std::unique_ptr<SettingsWindow> settingsWindow_;
  std::unique_ptr<LinkScreens> linkScreens_;
  QPointer<ReleaseNotesSheet> releaseNotes_;
  QPointer<class ArchiveSheet> archiveSheet_;
  QPointer<class UpdateSheet> updateSheet_;
};
