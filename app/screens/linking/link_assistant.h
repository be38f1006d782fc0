#pragma once

#include "app/linking/mac_link.h"
#include "app/state/app_settings.h"

#include <QWidget>

#include <functional>

class DisksModel;
class EventController;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SettingsModel;
class StudioController;
class TeamSecrets;

// The step-by-step linking of the production's computers: this one's role, opening it to the others (sharing,
// account, team code, its shared disks), then linking the others one by one, under a small diagram of every
// computer found. It keeps no model of its own: every state is read again from the linking and the settings
// whenever they change, so it follows what another screen or another computer does.
class LinkAssistant : public QWidget {
  Q_OBJECT
 public:
  // What it reads and changes of the application.
  struct Parts {
    MacLink& link;
    TeamSecrets& team;
    SettingsModel& settings;
    DisksModel& disks;
    EventController& events;  // a running shoot changes what the role tiles do
    StudioController& studio;
    // The role chosen outside a shoot (the model's setMacRole with forShoot false).
    std::function<void(StationRole)> setMacRole;
  };
  struct Options {
    bool skipRole = false;
    // No step header, no navigation, no role step, no message line, no linked view.
    bool compact = false;
    std::function<void()> onAllSettings;
  };
  enum class Step { role, open, link };

  LinkAssistant(Parts parts, Options options, QWidget* parent = nullptr);

  // How a screen that embeds the assistant makes it, given to it by the application (empty: no assistant).
  using Maker = std::function<LinkAssistant*(Options options, QWidget* parent)>;
  static Maker maker(std::function<Parts()> parts);

  // The steps of the full layout, and the one shown.
  QList<Step> steps() const;
  Step currentStep() const;
  // This computer is open to the others: sharing answers, the account exists and its team code is valid.
  bool isOpen() const;
  // Open, and every computer found is linked (never with none found).
  bool isLinked() const;
  // The linked view is up instead of the steps.
  bool showsLinkedView() const;
  // The disks that can still be shared, in the volumes' order.
  QList<VolumeIdentity> shareableDisks() const;
  // This computer plays the central computer: in studio mode, or its role for the shoot is the central one.
  bool isCentral() const;
  // How many of the computers found are linked.
  int linkedCount() const;

 signals:
  // What the assistant shows was drawn again from the linking.
  void redrawn();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void fillDiagram();
  QWidget* buildRole();
  QWidget* buildOpen();
  QWidget* buildLink();
  QWidget* buildLinked();
  QPushButton* allSettingsButton();
  void chooseRole(bool central);
  void copyCode();

  Parts parts_;
  Options options_;
  int step_ = 0;
  bool redo_ = false;
  bool copied_ = false;
  QString address_;

  QWidget* diagram_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  bool rebuildQueued_ = false;
};
