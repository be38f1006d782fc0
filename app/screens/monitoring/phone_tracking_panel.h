#pragma once

#include <QImage>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class SettingsModel;
class StatusPageServer;
class Tunnel;

// The card a phone follows the event from: the QR code of the status page, a caption, a warning, the switch
// between the local network and anywhere, and a menu of the address actions. It draws what it is given and flips
// one flag; what the flag starts belongs to its owner.
class SuiviPhonePopover : public QWidget {
  Q_OBJECT

 public:
  explicit SuiviPhonePopover(QWidget* parent = nullptr);

  void set(const std::optional<QImage>& qr, const QString& caption, const std::optional<QString>& warning,
           bool everywhere, bool showsMenu);
  bool everywhere() const { return everywhere_; }
  QMenu* menu() const { return menu_; }

 signals:
  // The switch was clicked: the wanted value.
  void everywhereChanged(bool on);

 private:
  QLabel* code_;
  QLabel* caption_;
  QLabel* warning_;
  QPushButton* switch_;
  QLabel* mark_;
  QLabel* switchText_;
  QToolButton* more_;
  QMenu* menu_;
  bool everywhere_ = false;
};

// What the popover shows for this computer's status page and tunnel, redrawn when either changes.
class PhoneTrackingPanel : public QWidget {
  Q_OBJECT

 public:
  PhoneTrackingPanel(SettingsModel& settings, StatusPageServer& page, Tunnel& tunnel, QWidget* parent = nullptr);

  SuiviPhonePopover& popover() { return *popover_; }
  std::optional<QString> publicAddress() const;
  // The page's address on this network while it listens with its key; none otherwise.
  std::optional<QString> localAddress() const;
  // What the code carries; none while no address leads to the page.
  std::optional<QString> shownAddress() const;
  bool everywhere() const;
  std::optional<QString> warning() const;
  // Redrawn while on the screen only, and as it is shown.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillMenu();

  SettingsModel& settings_;
  StatusPageServer& page_;
  Tunnel& tunnel_;
  SuiviPhonePopover* popover_;
};

// The "iPhone" button of the running event's header: it opens the panel in a popup below itself.
class IPhoneButton : public QToolButton {
  Q_OBJECT

 public:
  IPhoneButton(SettingsModel& settings, StatusPageServer& page, Tunnel& tunnel, QWidget* parent = nullptr);
  // The popup while it is open.
  QWidget* popup() const { return popup_; }

 private:
  void open();

  SettingsModel& settings_;
  StatusPageServer& page_;
  Tunnel& tunnel_;
  // Cleared by Qt when the popup goes, also while this button is being destroyed (the popup is its child).
  QPointer<QWidget> popup_;
};
