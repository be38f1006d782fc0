#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

// Where the user's notifications show when no notification service answers: the message of the application's
// tray icon. The icon appears with the first message and stays; clicking it or its message asks for the window.
class TrayNotices : public QObject {
  Q_OBJECT

 public:
  explicit TrayNotices(QObject* parent = nullptr);
  ~TrayNotices() override;

  void show(const QString& title, const QString& body);
  QSystemTrayIcon* icon() const { return icon_; }
  // Off once the menu-bar panel takes the icon's clicks.
  void setClickOpensWindow(bool on) { clickOpensWindow_ = on; }

 signals:
  void shown(const QString& title, const QString& body);
  void windowWanted();

 private:
  QSystemTrayIcon* icon_;
  bool clickOpensWindow_ = true;
};
