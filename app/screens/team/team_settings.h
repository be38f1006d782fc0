#pragma once

#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/coalesced_call.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QVBoxLayout;
class TeamController;
class TeamFlowDiagram;

// A failure whose text is shown as it is on the problem line.
class ShownText : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  explicit ShownText(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The shared-library page of the settings window: an introduction, the page's problem line, then the set-up
// (two tiles, each opening a step-by-step wizard) while this computer is in no team, or the connected team page.
// Every team action of both goes through run(): busy while it runs, its failure on the problem line.
class TeamSettings : public QWidget {
  Q_OBJECT
 public:
  enum class Step { choose, create, join };
  enum class Place { thisMac, rented };

  using Result = std::function<void(std::exception_ptr error)>;
  using Action = std::function<void(Result done)>;

  // What the page asks of the rest of the application; empty members leave their control out or disabled.
  struct Services {
    // The application folder the hosted directory keeps its data in; empty: the application's.
    QString appFolder;
    std::function<bool()> eventRunning;
    // The shared-disks chooser placed in the connected page.
    std::function<QWidget*(QWidget* parent)> diskShare;
    // The server installation sheet, shown open; the page only watches it close.
    std::function<QDialog*(QWidget* parent)> installer;
    // The camera sheet reading an invitation QR code, shown open; it hands the code over once.
    std::function<QDialog*(std::function<void(const QString& code)> onCode, QWidget* parent)> scanner;
    // Saves a rescue sheet: the file chosen first, then a new rescue invitation registered, then the sheet
    // written. `done` once, with what the user must read, or nothing (written, or cancelled).
    std::function<void(QWidget* parent, std::function<void(const std::optional<QString>& problem)> done)> rescue;
  };

  // The page's state, fresh for each page.
  struct State {
    QString address;
    QString installCode;
    QString invitationText;
    QString joinAddress;
    QString joinPin;
    QString confirmedPin;  // the announced fingerprint the person confirmed
    Place place = Place::thisMac;
    QString publicAddress;
    std::optional<QString> problem;
    std::optional<QString> confirmRemove;  // the computer's id
    bool showInstaller = false;
    bool inviteReadOnly = false;
    bool scanning = false;
    Step step = Step::choose;
    bool outside = false;
    bool haveLink = false;
    int page = 1;
  };

  TeamSettings(TeamController& team, Services services, QWidget* parent = nullptr);
  ~TeamSettings() override;

  // Starts the action and returns at once.
  void run(const Action& action);
  bool canNext() const;
  // The fingerprint of the team announced on the network, when the join goes there (no server in the
  // invitation, none typed).
  std::optional<QString> announcedPin() const;
  QString finalLabel() const;
  void finalAction();
  void takePendingLink();
  // Redraws from the controller and the event (the event has no signal of its own here).
  void refresh() { redraw_.request(); }

  const State& state() const { return state_; }
  TeamController& team() const { return team_; }
  Shell::AssistantSheet* wizard() const { return wizard_; }
  QLabel* problemLabel() const { return problem_; }
  TeamFlowDiagram* diagram() const { return diagram_; }
  QWidget* setupPage() const { return setup_; }
  QWidget* connectedPage() const { return connected_; }
  // The dialog asking to remove a computer, while shown.
  QMessageBox* removeConfirmation() const { return confirmRemove_; }

  // The introduction's right-hand node: "L'équipe" or "k autres Mac".
  static QString othersLabel(bool connected, int computers);
  // "Connecté à …", "Annuaire hors ligne…" and the other status texts.
  static QString statusText(const TeamController& team);
  // "à l'instant", "il y a 5 minutes", "hier"…: a past date named in words, in the widest unit.
  static QString relativeDate(const QDateTime& when, const QDateTime& now);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void redraw();
  void redrawIntro();
  void showBody();
  void setSearching(bool on);
  void refreshLists();

  // Set-up and wizard.
  QWidget* makeSetup();
  void syncWizard();
  void closeWizard();
  void fillWizard();
  void refreshWizard();
  QWidget* namesFields(QWidget* parent);
  QWidget* joinCode(QWidget* parent);
  QWidget* createPlace(QWidget* parent);
  QWidget* details(QWidget* parent);
  void openScanner();
  void openInstaller();

  // Connected page.
  QWidget* makeConnected();
  // Its sections, top to bottom; each adds its redraw to connectedRefresh_.
  void addHostingNotice(QVBoxLayout* column, QWidget* page);
  void addStoppedNotice(QVBoxLayout* column, QWidget* page);
  void addStatus(QVBoxLayout* column, QWidget* page);
  void addComputers(QVBoxLayout* column, QWidget* page);
  void addSharedDisks(QVBoxLayout* column, QWidget* page);
  void refreshConnected();
  void rebuildComputers();
  void rebuildInvitation();
  void rebuildProgress();
  void askRemove(const QString& id);

  TeamController& team_;
  Services services_;
  State state_;
  CoalescedCall redraw_;
  bool searching_ = false;
  bool shownConnected_ = false;
  bool cycling_ = false;  // a sync cycle runs: the lists are read again once it has gone through

  TeamFlowDiagram* diagram_ = nullptr;
  QLabel* introCaption_ = nullptr;
  QLabel* problem_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QPointer<QWidget> setup_;
  QPointer<QWidget> connected_;

  // The wizard and what its pages show live.
  QPointer<Shell::AssistantSheet> wizard_;
  Step wizardStep_ = Step::choose;
  bool closingWizard_ = false;
  QVBoxLayout* wizardColumn_ = nullptr;
  QLabel* wizardProblem_ = nullptr;
  QWidget* wizardPage_ = nullptr;
  std::function<void()> refreshPage_;
  QPointer<QDialog> installer_;
  QPointer<QDialog> scanner_;

  // The connected page's live parts.
  QList<std::function<void()>> connectedRefresh_;
  QVBoxLayout* computersRows_ = nullptr;
  QString computersDigest_;
  QVBoxLayout* invitationSlot_ = nullptr;
  std::optional<std::pair<QString, QString>> shownInvitation_;
  QVBoxLayout* progressSlot_ = nullptr;
  QString progressDigest_;
  QPointer<QMessageBox> confirmRemove_;
  bool homeFolderExists_ = false;
};
