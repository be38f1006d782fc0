/*
 * Builds the menu, the tray panel and the secondary windows around the main window, and routes
 * their commands. The constructor fills tables of callbacks for the menu and the panel, so both
 * reach the same methods and the same models. The help and licences windows are made on first
 * request and reused, while the tour and the new-project sheet delete themselves on closing and
 * leave their QPointer null. Whatever opens over the main window calls showMain first.
 */
#include "app/entry/shell_windows.h"

#include "app/screens/menubar/menu_bar_extra.h"
#include "app/screens/menubar/menu_bar_panel.h"
#include "app/import/import_screen_services.h"
#include "app/model/backups_model.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/screens/shell/help_mode_button.h"
#include "app/screens/shell/help_window.h"
#include "app/screens/shell/licences_window.h"
#include "app/screens/shell/main_menu.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/quit_guard.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/tray_notices.h"
#include "app/screens/shell/welcome_tour.h"

#include <QLineEdit>
#include <QShortcut>
#include <QSystemTrayIcon>

// The hooks are moved into hooks_ before the body runs, so the body has to read hooks_: the
// parameter is already emptied.
ShellWindows::ShellWindows(MainWindow& window, Parts parts, ImportScreenServices& services, TrayNotices& tray,
                           Hooks hooks)
    : QObject(&window), window_(window), parts_(parts), services_(services), hooks_(std::move(hooks)) {
  MainMenu::Actions a;
  a.newProject = [this] { openNewProject(); };
  a.doubleBackup = [this] {
    if (const std::optional<QString> p = parts_.panel.cards.selectedProject()) parts_.panel.backups.doubleBackup(*p);
  };
  // Zero also stands for no selected project, so the menu needs no separate case for it.
  a.singleCopies = [this] {
    const std::optional<QString> p = parts_.panel.cards.selectedProject();
    return p ? parts_.panel.projects.singleCopies(*p) : 0;
  };
  a.rescanMounted = [this] { parts_.panel.disks.refreshVolumes(); };
  // Both hooks are copied as they are, not wrapped in a lambda: a missing one stays an empty
  // function, which the menu can tell from a real one.
  a.openSettings = hooks_.openSettings;
  a.checkForUpdate = hooks_.checkForUpdate;
  a.goTo = [this](int screen) {
    // The screen changes before the focus is set; the other way round, the keyboard would go to
    // the view being left.
    parts_.window.setScreen(Screen(screen));
    // Also from the sidebar, where a closed window leaves the keyboard.
    window_.rootView()->focusCurrentView();
  };
  a.studioMode = [this] { return parts_.panel.settings.settings().studioMode; };
  a.offered = [this](int screen) { return window_.rootView()->availableScreens().contains(Screen(screen)); };
  a.openHelp = [this] { openHelp(); };
  a.openLicences = [this] { openLicences(); };
  a.showTour = [this] { showTour(); };
  a.openPanel = [this] { openPanel(); };
  menu_ = new MainMenu(&window_, window_.quitAction(), std::move(a));
  // The menu reads its state through the callbacks above and cannot see it change. These three
  // signals cover the settings, the selected project and the screens on offer.
  connect(&parts_.panel.settings, &SettingsModel::settingsChanged, menu_, &MainMenu::refresh);
  connect(&parts_.panel.cards, &CardsModel::selectedProjectChanged, menu_, &MainMenu::refresh);
  connect(window_.rootView(), &RootView::availableScreensChanged, menu_, &MainMenu::refresh);

  window_.rootView()->helpModeButton()->setOpenHelpWindow([this] { openHelp(); });
  auto* find = new QShortcut(QKeySequence::Find, &window_);
  connect(find, &QShortcut::activated, this, &ShellWindows::focusSearch);

  MenuBarPanel::Actions p;
  p.open = [this](Screen screen) {
    parts_.window.setScreen(screen);
    showMain();
  };
  p.openHelp = [this] { openHelp(); };
  p.openSettings = hooks_.openSettings;
  p.rescanMounted = [this] { parts_.panel.disks.refreshVolumes(); };
  p.quit = [this] { window_.quitGuard()->quit(); };
  panel_ = new MenuBarPanel(parts_.panel, services_, std::move(p), &window_);
  if (hooks_.owedCopies) panel_->setOwedCopies(hooks_.owedCopies);
  // Asked once, here: a tray that appears later does not take the panel's entry out of the menu.
  const bool trayHere = QSystemTrayIcon::isSystemTrayAvailable();
  tray.setClickOpensWindow(false);
  extra_ = std::make_unique<MenuBarExtra>(parts_.panel.imports, tray.icon(), panel_.data());
  // Without a tray (plain GNOME), the panel opens from the "Aller" menu and its shortcut.
  menu_->setPanelEntryShown(!trayHere);
}

// The extra goes first, as it was given the panel. The help and licences windows have no parent,
// so nothing else would delete them; deleting one never opened is harmless, its pointer being
// null.
ShellWindows::~ShellWindows() {
  extra_.reset();
  delete help_.data();
  delete licences_.data();
}

void ShellWindows::showMain() {
  window_.showNormal();
  window_.raise();
  window_.activateWindow();
}

void ShellWindows::openHelp() {
  if (!help_) {
    HelpWindow::Actions a;
    a.showTour = [this] {
      showMain();
      showTour();
    };
    a.showReleaseNotes = [this] {
      showMain();
      if (hooks_.showAllReleaseNotes) hooks_.showAllReleaseNotes();
    };
    help_ = new HelpWindow(std::move(a));
    // Closing only hides the window, so the next request presents the same one again.
    help_->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  help_->present();
}

void ShellWindows::openLicences() {
  if (!licences_) licences_ = new LicencesWindow;
  licences_->present();
}

void ShellWindows::showTour() {
  showMain();
  if (tour_) {
    tour_->raise();
    return;
  }
  auto* tour = new WelcomeTour(hooks_.openSettings, &window_, window_.rootView()->availableScreens());
  tour->setAttribute(Qt::WA_DeleteOnClose);
  tour->setWindowModality(Qt::WindowModal);
  tour_ = tour;
  // open() returns at once while the tour is on screen, so a second request can come meanwhile and
  // is met by the test on tour_ above.
  tour->open();
}

void ShellWindows::openNewProject() {
  showMain();
  if (newProject_) {
    newProject_->raise();
    return;
  }
  auto* sheet = new NewProjectSheet(parts_.panel.disks, parts_.panel.projects, &window_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  newProject_ = sheet;
  sheet->open();
}

void ShellWindows::openPanel() {
  // The menu that calls this is made before extra_, hence the test.
  if (extra_) extra_->open();
}

void ShellWindows::focusSearch() {
  const auto field = [this]() -> QLineEdit* {
    QWidget* view = window_.rootView()->currentView();
    if (!view) return nullptr;
    // The library's field is tried before the projects' one. Visibility is judged relative to the
    // window, so a field also counts while the window itself is hidden.
    for (const char* name : {"librarySearch", "projectSearch"})
      for (QLineEdit* e : view->findChildren<QLineEdit*>(QLatin1String(name)))
        if (e->isVisibleTo(&window_) && e->isEnabled()) return e;
    return nullptr;
  };
  QLineEdit* e = field();
  // The library is a second try, made only when that screen is offered; otherwise the screen stays
  // as it is and nothing takes the focus. The lambda reads the current view anew, so it searches
  // the library's view this time.
  if (!e && window_.rootView()->availableScreens().contains(Screen::library)) {
    parts_.window.setScreen(Screen::library);
    e = field();
  }
  if (!e) return;
  e->setFocus(Qt::ShortcutFocusReason);
  // With the old text selected, typing replaces it.
  e->selectAll();
}
