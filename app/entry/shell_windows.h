#pragma once

#include "app/screens/menubar/menu_bar_panel.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/shell/help_window.h"
#include "app/screens/shell/licences_window.h"
#include "app/screens/shell/welcome_tour.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class ImportScreenServices;
class MainMenu;
class MainWindow;
class MenuBarExtra;
class OwedCopies;
class TrayNotices;
class WindowModel;

// The shell's windows around the main window: the menu bar, the help and notices windows, the guided tour and the
// menu-bar extra with its panel. Made once the main window and the model's parts exist.
class ShellWindows : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<void()> showAllReleaseNotes;
    std::function<void()> openSettings;    // the settings window, once it exists; absent hides its entries
    std::function<void()> checkForUpdate;  // absent hides the menu's entry
    OwedCopies* owedCopies = nullptr;      // absent: the panel counts the library's waiting imports itself
  };

  // The panel's parts, which the menu reads as well, and the screen shown.
  struct Parts {
    MenuBarPanel::Parts panel;
    WindowModel& window;
  };

  ShellWindows(MainWindow& window, Parts parts, ImportScreenServices& services, TrayNotices& tray, Hooks hooks);
  ~ShellWindows() override;

  void showMain();
  void openHelp();
  void openLicences();
  void showTour();
  void openPanel();
  // Ctrl+F: the search field of the screen shown, else the library's.
  void focusSearch();
  // The new-project sheet over the main window; one at a time.
  void openNewProject();

  MainMenu* menu() const { return menu_; }
  HelpWindow* helpWindow() const { return help_.data(); }
  LicencesWindow* licencesWindow() const { return licences_.data(); }
  WelcomeTour* tour() const { return tour_.data(); }
  NewProjectSheet* newProjectSheet() const { return newProject_.data(); }
  MenuBarPanel* panel() const { return panel_.data(); }
  MenuBarExtra* extra() const { return extra_.get(); }

 private:
  MainWindow& window_;
  Parts parts_;
  ImportScreenServices& services_;
  Hooks hooks_;
  MainMenu* menu_ = nullptr;
  QPointer<HelpWindow> help_;
  QPointer<LicencesWindow> licences_;
  QPointer<WelcomeTour> tour_;
  QPointer<MenuBarPanel> panel_;
  QPointer<NewProjectSheet> newProject_;
  std::unique_ptr<MenuBarExtra> extra_;
};
