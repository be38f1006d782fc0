#pragma once

#include <QObject>
#include <QPointer>

class ImportsModel;
class MenuBarPanel;
class QSystemTrayIcon;

// The menu-bar extra of this desktop: the tray icon drawn by the label rule, whose click opens the panel next to
// the icon (in the screen's corner when the desktop does not say where the icon is). Without a tray, the panel
// opens from the main window's menu.
class MenuBarExtra : public QObject {
  Q_OBJECT
 public:
  MenuBarExtra(const ImportsModel& imports, QSystemTrayIcon* icon, MenuBarPanel* panel, QObject* parent = nullptr);
  ~MenuBarExtra() override;

  // Opens the panel as a click on the icon does (a second call while open opens it again).
  void open();
  // Opens the panel from code, as if the user had clicked the icon; nothing when the desktop has no tray.
  void openAsIfClicked();
  MenuBarPanel* panel() const { return panel_; }
  // The icon as the label rule draws it now.
  QPixmap labelPixmap() const;

 private:
  void refreshLabel();

  const ImportsModel& imports_;
  QSystemTrayIcon* icon_;
  QPointer<MenuBarPanel> panel_;
};
