#pragma once

#include "app/linking/mac_link.h"

#include <QObject>
#include <QPointer>

#include <functional>

class CardsModel;
class QDialog;
class QLabel;
class QPushButton;
class SettingsModel;
class WindowModel;

// Offers this computer, when it runs no event and is not the central one, to join the event that a central
// computer of the network announces, as an editing station. Whatever screen is open. A central the user never
// linked (no code stored for it) is named as such first: joining it then asks for its code, since this computer's
// own code is never handed to an announcement nobody confirmed.
class EventInvite : public QObject {
  Q_OBJECT
 public:
  struct Parts {
    MacLink& link;
    SettingsModel& settings;
    CardsModel& cards;    // the selected project
    WindowModel& window;  // the screen shown
  };
  // What joining does with the central, in the linking (tests watch it).
  struct Calls {
    std::function<void(const MacLink::Peer&)> connectSilently;  // its shares with the code known for it
    std::function<void(const MacLink::Peer&)> linkTo;           // the code asked first
  };
  EventInvite(Parts parts, QWidget* fallbackWindow = nullptr, Calls calls = {});
  ~EventInvite() override;

  // The dialog while it is shown, else null.
  QDialog* dialog() const;

 private:
  void follow();
  void showTexts();
  void join();
  void joinConfirmed();
  void later();

  Parts parts_;
  QPointer<QWidget> fallback_;
  Calls calls_;
  QPointer<QDialog> dialog_;
  QLabel* title_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* unlinked_ = nullptr;
  QPushButton* join_ = nullptr;
  QPushButton* later_ = nullptr;
  // The central the user is asked about before joining it unlinked; empty while the invitation itself is shown.
  std::optional<MacLink::Peer> confirming_;
};
