#pragma once

#include <QObject>

#include <QList>

#include <functional>
#include <utility>

class QAction;
class QMainWindow;
class QMenu;

// The menu bar of the main window: projects and disks in "Fichier", the screens in "Aller", and in "Aide" the help
// window, the free-software notices, the guided tour and help mode. Ctrl stands for the Command key. The entries
// follow the model through refresh().
class MainMenu : public QObject {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> newProject;
    std::function<void()> doubleBackup;  // of the selected project
    std::function<int()> singleCopies;   // of the selected project; 0 without one
    std::function<void()> rescanMounted;
    std::function<void()> openSettings;    // absent: the entry is hidden
    std::function<void(int screen)> goTo;  // a Screen's value
    std::function<bool()> studioMode;
    std::function<bool(int screen)> offered;  // a screen with a view in this build; absent: all are
    std::function<void()> checkForUpdate;     // absent: the entry is hidden
    std::function<void()> openHelp;
    std::function<void()> openLicences;
    std::function<void()> showTour;
    std::function<void()> openPanel;  // the tray panel, where the desktop has no tray
  };

  // `quit` is the window's quit action (Ctrl+Q, through the quit guard); it joins "Fichier".
  MainMenu(QMainWindow* window, QAction* quit, Actions actions);

  void refresh();
  // The panel's entry and its shortcut, for desktops without a tray.
  void setPanelEntryShown(bool shown);

  QMenu* fileMenu() const { return file_; }
  QMenu* goMenu() const { return go_; }
  QMenu* helpMenu() const { return help_; }
  QAction* doubleBackupAction() const { return doubleBackup_; }
  QAction* studioAction() const { return studio_; }
  QAction* helpModeAction() const { return helpMode_; }
  QAction* panelAction() const { return panel_; }
  // The entry of a menu by its text.
  static QAction* find(QMenu* menu, const QString& text);

 private:
  Actions actions_;
  QMenu* file_;
  QMenu* go_;
  QMenu* help_;
  QAction* doubleBackup_;
  QAction* studio_;
  QAction* helpMode_;
  QAction* panel_;
  QList<std::pair<QAction*, int>> screens_;
};
