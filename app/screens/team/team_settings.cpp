/*
 * Shows one of two pages depending on whether the team controller is connected: a set-up page
 * whose tiles open a wizard, or the connected page. What the user types and where the wizard
 * stands live in `state_`, so wizard pages can be destroyed and rebuilt from it. Signals of the
 * controller, the beacon and the home host ask for a redraw, and `redraw` brings the introduction,
 * the body and the wizard in line with the state. Controller work started from the wizard goes
 * through `run`, which marks the controller busy and turns a failure into text.
 */
#include "app/screens/team/team_settings.h"

#include "app/screens/settings/block_header.h"
#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"
#include "app/screens/team/team_form.h"
#include "app/screens/team/team_progress_view.h"
#include "app/screens/team/team_settings_page.h"
#include "app/screens/team/team_small_views.h"
#include "app/screens/team/team_stop_section.h"
#include "app/team/team_beacon.h"
#include "app/team/team_controller.h"
#include "app/team/team_home_host.h"
#include "common/platform_words.h"
#include "core/team/team_invitation.h"
#include "platform/async.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QSignalBlocker>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// The example values of two prompts.
const QString kExampleIp = QStringLiteral("192.168.1.20");
// Used by the prompt of the outside address and by the advice under it, so both show the same
// ending.
const QString kTailnetSuffix = QStringLiteral(".tail1234.ts.net");

// Looks like a line of text but stays a button, so it keeps the keyboard focus and a disabled
// state, which the second colour shows.
QPushButton* linkButton(const QString& text, QWidget* parent) {
  auto* b = TeamForm::button(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; padding: 2px 0; }"
                                  "QPushButton:disabled { color: %2; }")
                       .arg(Theme::css(Theme::accent()), Theme::css(Theme::secondary())));
  return b;
}

}  // namespace

// Builds the parts common to both pages and connects the signals, then ends with a direct
// `redraw`, so the page for the present connection exists as soon as the constructor returns.
TeamSettings::TeamSettings(TeamController& team, Services services, QWidget* parent)
    : QWidget(parent), team_(team), services_(std::move(services)), redraw_(this, [this] { redraw(); }) {
  setObjectName(QStringLiteral("teamSettings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  // The introduction, on both pages.
  QVBoxLayout* intro = TeamForm::section(column, this);
  intro->addWidget(new BlockHeader(QStringLiteral("person.2.wave.2.fill"), QStringLiteral("Bibliothèque partagée"),
                                   QStringLiteral("Voir les fichiers de toute l'équipe, comme si leurs disques étaient "
                                                  "ici. En pause pendant un tournage."),
                                   this));
  diagram_ = new TeamFlowDiagram(this);
  diagram_->setObjectName(QStringLiteral("teamFlow"));
  intro->addWidget(diagram_);
  introCaption_ =
      Theme::caption(PlatformWords::apply(QStringLiteral("Rien ne part tant que ce Mac n'est pas connecté.")));
  intro->addWidget(introCaption_);

  // Empty and hidden until `redraw` finds a problem in the state.
  problem_ = Theme::label({}, {.size = 13, .colour = Theme::orange(), .wrap = true, .plain = true}, this);
  problem_->setObjectName(QStringLiteral("teamProblem"));
  problem_->setVisible(false);
  column->addWidget(problem_);

  // Holds the set-up page or the connected page. It sits before the stretch, so a page put in
  // later by `showBody` stays at the top.
  body_ = new QVBoxLayout;
  body_->setSpacing(14);
  column->addLayout(body_);
  column->addStretch(1);

  for (auto signal :
       {&TeamController::configChanged, &TeamController::statusChanged, &TeamController::busyChanged,
        &TeamController::computersChanged, &TeamController::namesChanged, &TeamController::progressChanged,
        &TeamController::invitationChanged, &TeamController::personChanged, &TeamController::computerNameChanged})
    connect(&team_, signal, this, [this] { redraw_.request(); });
  // A cycle that went through may have brought a computer that joined while the page is shown: the list follows,
  // as the page says the team is up to date.
  connect(&team_, &TeamController::statusChanged, this, [this] {
    // `cycling_` remembers whether the last status was syncing, which makes the step from syncing
    // to idle visible. Going from syncing to another kind, such as a failure, ends the cycle
    // without refreshing the lists.
    const TeamController::Status::Kind kind = team_.status().kind;
    const bool ended = cycling_ && kind == TeamController::Status::Kind::idle;
    cycling_ = kind == TeamController::Status::Kind::syncing;
    if (ended && connected_ && isVisible()) refreshLists();
  });
  connect(&team_, &TeamController::pendingLinkChanged, this, [this] {
    // A link that arrives while the tiles are on screen is taken at once. Otherwise it waits in
    // the controller until `showEvent` or `showBody` looks for it.
    if (setup_ && setup_->isVisible()) takePendingLink();
  });
  connect(&team_.beacon(), &TeamBeacon::foundChanged, this, [this] { redraw_.request(); });
  for (auto signal : {&TeamHomeHost::runningChanged, &TeamHomeHost::problemChanged, &TeamHomeHost::savedChanged})
    connect(&team_.home(), signal, this, [this] { redraw_.request(); });
  redraw();
}

// The wizard is a child of this widget and would otherwise be deleted by the base class, after the
// members its `finished` handler uses are gone. Deleting it here, with `closingWizard_` set, makes
// that handler return at once should it still run.
TeamSettings::~TeamSettings() {
  setSearching(false);
  if (wizard_) {
    closingWizard_ = true;
    delete wizard_;
  }
}

// --- The frame shared by both pages

void TeamSettings::run(const Action& action) {
  // The old problem is cleared and the busy mark set before the action starts. An action that
  // answers at once can then leave its own problem and clear the mark, without either being
  // overwritten afterwards.
  state_.problem.reset();
  team_.setBusy(true);
  redraw_.request();
  QPointer<TeamSettings> self(this);
  TeamController* team = &team_;
  action([self, team](const std::exception_ptr& error) {
    // The page may be gone; the controller outlives it.
    if (error && self) {
      // Rethrown to tell the types apart: the text of a `ShownText` is displayed as it is, while
      // the controller finds the words for other exceptions.
      try {
        std::rethrow_exception(error);
      } catch (const ShownText& shown) {
        self->state_.problem = QString::fromStdString(shown.what());
      } catch (...) {
        self->state_.problem = TeamController::message(error);
      }
    }
    // Outside the test of `self`: the controller must leave the busy state even when the page has
    // gone, or the next page would find its buttons disabled.
    team->setBusy(false);
    if (self) self->redraw_.request();
  });
}

// The order matters: `showBody` may replace the page, so it comes before the refresh of the
// connected one. `syncWizard` comes last and opens, replaces or closes the dialog for the state as
// it then stands.
void TeamSettings::redraw() {
  redrawIntro();
  problem_->setVisible(state_.problem.has_value());
  problem_->setText(state_.problem.value_or(QString()));
  showBody();
  if (connected_) refreshConnected();
  syncWizard();
}

QString TeamSettings::othersLabel(bool connected, int computers) {
  if (!connected) return QStringLiteral("L'équipe");
  // The count includes this computer, which is taken off: 3 computers give "2 autres Mac", 2 give
  // "1 autre Mac", and both 0 and 1 give "0 autre Mac".
  const int k = std::max(0, computers - 1);
  return QString::number(k) + u' ' +
         (k >= 2 ? PlatformWords::apply(QStringLiteral("autres Mac"))
                 : PlatformWords::apply(QStringLiteral("autre Mac")));
}

void TeamSettings::redrawIntro() {
  const bool connected = team_.connected();
  // The callback is optional; without one a connected team is not shown as paused.
  const bool paused = connected && services_.eventRunning && services_.eventRunning();
  const int computers = int(team_.computers().size());
  // Three cases for the links of the diagram: no value when not connected, false during a pause,
  // true while sharing runs.
  const std::optional<bool> ok = connected ? std::optional<bool>(!paused) : std::nullopt;
  const bool on = connected && !paused;
  // The last node stands for at least one computer even when none is known: totals of 0, 1 and 2
  // give 1, and a total of 4 gives 3.
  const QList<TeamFlowStep> steps = {
      TeamFlowStep::makeNode("laptopcomputer"_sym, PlatformWords::apply(QStringLiteral("Ce Mac")), 1, true),
      TeamFlowStep::makeLink(paused ? QStringLiteral("en pause pendant le tournage")
                                    : QStringLiteral("noms + vignettes, chiffrés"),
                             ok),
      TeamFlowStep::makeNode("lock.shield"_sym, QStringLiteral("Annuaire"), 1, on),
      TeamFlowStep::makeLink(QStringLiteral("jamais les fichiers"), ok),
      TeamFlowStep::makeNode("laptopcomputer"_sym, othersLabel(connected, computers), computers < 2 ? 1 : computers - 1,
                             on),
  };
  diagram_->setSteps(steps);
  introCaption_->setVisible(!connected);
}

void TeamSettings::showBody() {
  const bool connected = team_.connected();
  // Nothing to do when the right page is already there. The page pointer is tested along with the
  // flag, because on the first call the flag can match while no page has been made yet.
  if (connected == shownConnected_ && (connected ? bool(connected_) : bool(setup_))) return;
  shownConnected_ = connected;
  if (connected) {
    if (setup_) {
      // The search serves the set-up page, so it stops before that page is deleted.
      setSearching(false);
      delete setup_;
    }
    // Also brings the step back to `choose`, as the team is connected by now; a later
    // disconnection then starts from the tiles.
    closeWizard();
    connected_ = makeConnected();
    body_->addWidget(connected_);
    if (isVisible()) refreshLists();
  } else {
    if (connected_) delete connected_;
    connectedRefresh_.clear();
    setup_ = makeSetup();
    body_->addWidget(setup_);
    // A page made while hidden neither searches nor takes the link; `showEvent` does both when it
    // comes on screen.
    if (isVisible()) {
      setSearching(true);
      takePendingLink();
    }
  }
}

// Catches up on what `showBody` leaves out for a hidden page: searching and the waiting link for
// the set-up, the lists for the connected page.
void TeamSettings::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (setup_) {
    setSearching(true);
    takePendingLink();
  }
  if (connected_) refreshLists();
}

void TeamSettings::refreshLists() {
  // Each time the computers come on screen: the list, then the share's counts.
  QPointer<TeamSettings> self(this);
  // The counts are asked for when the list has reported back, not alongside it. The page may be
  // deleted in between, hence the guarded pointer.
  team_.refreshComputers([self] {
    if (self) self->team_.refreshProgress();
  });
}

void TeamSettings::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  setSearching(false);
}

void TeamSettings::setSearching(bool on) {
  // Several events ask for the same state, for example `showBody` and then `showEvent`; the beacon
  // hears of changes, not of repeats.
  if (on == searching_) return;
  searching_ = on;
  team_.beacon().search(on);
}

// --- Set-up

QWidget* TeamSettings::makeSetup() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("teamSetup"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  auto* group = new SettingsGroup(std::nullopt, std::nullopt, page);
  auto* inner = new QWidget(group);
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(12, 4 + 8, 12, 4 + 8);
  row->setSpacing(12);
  // A tile does not open the dialog itself. It sets the step, and `syncWizard` builds the wizard
  // at the next redraw because the step is no longer `choose`. The page goes back to 1, while the
  // texts typed earlier stay in the state.
  auto open = [this](Step step) {
    state_.page = 1;
    state_.step = step;
    redraw_.request();
  };
  auto* create = new TeamChoiceTile(
      "plus.circle.fill"_sym, QStringLiteral("Créer l'équipe"),
      PlatformWords::apply(QStringLiteral("C'est le premier Mac de l'équipe.")), [open] { open(Step::create); }, inner);
  create->setObjectName(QStringLiteral("createTile"));
  auto* join = new TeamChoiceTile(
      "person.badge.plus"_sym, QStringLiteral("Rejoindre une équipe"),
      QStringLiteral("J'ai reçu une invitation (lien ou code)."), [open] { open(Step::join); }, inner);
  join->setObjectName(QStringLiteral("joinTile"));
  row->addWidget(create, 1, Qt::AlignVCenter);
  row->addWidget(join, 1, Qt::AlignVCenter);
  group->addRow(inner);
  column->addWidget(group);
  return page;
}

// Gives the fingerprint the user has to confirm, or nothing when the network's announcement does
// not count. `canNext` uses it to hold the wizard back, and `finalAction` to decide which
// fingerprint goes with the request.
std::optional<QString> TeamSettings::announcedPin() const {
  const std::optional<TeamInvitation::Parsed> parsed = TeamInvitation::parse(state_.invitationText);
  const std::optional<TeamBeacon::Found>& beacon = team_.beacon().found();
  // The announcement counts when the invitation can be read and names no server, and no address
  // was typed. A server given by either of those wins over one found on the network.
  if (!parsed || parsed->server || !state_.joinAddress.isEmpty() || !beacon) return std::nullopt;
  return TeamInvitation::validPin(beacon->pin);  // none: the address is asked, as with no announcement
}

bool TeamSettings::canNext() const {
  // Page 1 is where the way forward can be barred. It holds the invitation when joining and the
  // names when creating, hence the two tests below.
  if (state_.page != 1) return true;
  if (state_.step == Step::join) {
    if (!TeamInvitation::parse(state_.invitationText)) return false;
    // The invitation goes to a team found on the network only once its fingerprint is confirmed.
    const std::optional<QString> announced = announcedPin();
    // Compared by value, not by a mere yes: if the announcement changes after the tick, the
    // confirmed fingerprint differs and the way forward closes again. With no announcement there
    // is nothing to confirm.
    return !announced || state_.confirmedPin == *announced;
  }
  return !team_.person().isEmpty() && !team_.computerName().isEmpty();
}

// Depends on the place as well as the step, so `refreshWizard` sets the button's text again after
// a choice on the place page.
QString TeamSettings::finalLabel() const {
  if (state_.step == Step::join) return QStringLiteral("Rejoindre");
  if (state_.place == Place::rented) return QStringLiteral("Installer sur mon serveur…");
  return PlatformWords::apply(QStringLiteral("Créer l'équipe sur ce Mac"));
}

void TeamSettings::finalAction() {
  TeamController* team = &team_;
  if (state_.step == Step::join) {
    // Copied out of the state, so the action started by `run` does not need this page to live
    // until the controller answers.
    const QString invitation = state_.invitationText, address = state_.joinAddress;
    // A team found on the network is joined with the fingerprint the user confirmed. In the other
    // cases the one typed by hand is passed, which may be empty.
    const QString pin = announcedPin() ? state_.confirmedPin : state_.joinPin;
    run([team, invitation, address, pin](Result done) { team->join(invitation, address, pin, std::move(done)); });
  } else if (state_.place == Place::rented) {
    // Nothing for `run` here: the installer's dialog takes over, and `openInstaller` takes the
    // flag back if no dialog comes up.
    state_.showInstaller = true;
    openInstaller();
  } else {
    const QString publicAddress = state_.publicAddress;
    run([team, publicAddress](const Result& done) { team->hostHere(publicAddress, done); });
  }
}

// Moves the controller's waiting link into the state and picks the matching step. A connection
// link leads to creating a team on a rented server with its field unfolded; other text is handled
// as an invitation.
void TeamSettings::takePendingLink() {
  const std::optional<QString> link = team_.pendingLink();
  if (!link) return;
  // Emptied before use, so a link is taken once: a nested call through `pendingLinkChanged` finds
  // nothing left to take.
  team_.setPendingLink(std::nullopt);
  if (TeamInvitation::parseConnection(*link)) {
    state_.address = *link;
    state_.place = Place::rented;
    state_.haveLink = true;
    state_.step = Step::create;
  } else {
    state_.invitationText = *link;
    state_.step = Step::join;
  }
  // An open wizard shows the new texts.
  if (wizard_ && wizardStep_ == state_.step) fillWizard();
  // When the wizard is closed, or open on the other step, `syncWizard` opens or replaces it during
  // this redraw.
  redraw_.request();
}

// Makes the dialog follow the state: present while a step is chosen and the team is not connected,
// closed otherwise. Going from creating to joining replaces the dialog, since its title and its
// number of pages are given at construction.
void TeamSettings::syncWizard() {
  const bool shown = state_.step != Step::choose && !team_.connected();
  if (!shown) {
    closeWizard();
    return;
  }
  if (wizard_ && wizardStep_ != state_.step) closeWizard();
  if (!wizard_) {
    wizardStep_ = state_.step;
    const bool join = state_.step == Step::join;
    auto* content = new QWidget;
    wizardColumn_ = new QVBoxLayout(content);
    wizardColumn_->setContentsMargins(0, 0, 0, 0);
    wizardColumn_->setSpacing(12);
    Shell::AssistantSheet::Options options;
    options.primary = Shell::AssistantSheet::Primary{finalLabel(), [this] { finalAction(); }};
    // The sheet reads and changes the page through these two callbacks, so `state_.page` is the
    // one record of the position. A change of page rebuilds the content from the state.
    options.page = [this] { return state_.page; };
    options.setPage = [this](int page) {
      state_.page = page;
      fillWizard();
    };
    // Joining goes through the code, then the names. Creating goes through the names, the place,
    // then the details of that place.
    options.last = join ? 2 : 3;
    options.canNext = canNext();
    options.primaryEnabled = !team_.busy();
    // The sheet stays open while the action runs, so a failure can be shown in it. After a success
    // `syncWizard` closes it, because the team is connected.
    options.dismissOnPrimary = false;
    wizard_ = new Shell::AssistantSheet(
        join ? QStringLiteral("Rejoindre une équipe") : QStringLiteral("Créer l'équipe"),
        join ? PlatformWords::apply(QStringLiteral("Avec l'invitation reçue d'un Mac de l'équipe (lien ou code)."))
             : PlatformWords::apply(QStringLiteral(
                   "Ce Mac devient le premier de l'équipe. Les autres le rejoindront avec une invitation.")),
        std::move(options), content, this);
    wizard_->setObjectName(QStringLiteral("teamWizard"));
    wizard_->setWindowModality(Qt::WindowModal);
    connect(wizard_, &QDialog::finished, this, [this] {
      // Closed by `closeWizard`, not by the user. Going on would reset the step to `choose` and
      // lose the one the wizard is being replaced for.
      if (closingWizard_) return;
      // Closed by the user: back to the tiles; what was typed stays.
      state_.step = Step::choose;
      state_.problem.reset();
      // Not deleted at once, since the dialog is still emitting the signal that led here.
      wizard_->deleteLater();
      wizard_ = nullptr;
      redraw_.request();
    });
    // Needs `wizard_` to be set, as `fillWizard` returns without it, and runs before `show` so the
    // sheet appears with its page already in place.
    fillWizard();
    wizard_->show();
  }
  refreshWizard();
}

void TeamSettings::closeWizard() {
  if (!wizard_) return;
  closingWizard_ = true;
  wizard_->close();
  // Left to the event loop, because the call may come from a handler of a widget inside this
  // dialog.
  wizard_->deleteLater();
  wizard_ = nullptr;
  closingWizard_ = false;
  // Once connected, the set-up is over. Otherwise the step is kept, since `syncWizard` may be
  // about to open a new wizard for it.
  if (team_.connected()) state_.step = Step::choose;
  // The hook holds bare pointers to widgets of the closed wizard, so it must not outlive them.
  refreshPage_ = {};
}

// Rebuilds the current page from the state. Used when the page changes or when texts arrive from a
// link or a scan; typing goes through `refreshWizard`, which keeps the widgets.
void TeamSettings::fillWizard() {
  if (!wizard_) return;
  if (wizardPage_) delete wizardPage_;
  // The old page's hook points to widgets just deleted, so it is dropped before anything can call
  // it. The page built next may install its own; the names page sets none here.
  refreshPage_ = {};
  wizardPage_ = new QWidget;
  auto* column = new QVBoxLayout(wizardPage_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  wizardProblem_ = Theme::label({}, {.size = 13, .colour = Theme::orange(), .wrap = true, .plain = true}, wizardPage_);
  wizardProblem_->setObjectName(QStringLiteral("wizardProblem"));
  column->addWidget(wizardProblem_);
  const bool join = state_.step == Step::join;
  const int last = join ? 2 : 3;
  column->addWidget(new StepHeader(state_.page, last, wizardPage_));
  if (join)
    column->addWidget(state_.page < 2 ? joinCode(wizardPage_) : namesFields(wizardPage_));
  else if (state_.page == 1)
    column->addWidget(namesFields(wizardPage_));
  else if (state_.page == 2)
    column->addWidget(createPlace(wizardPage_));
  else
    column->addWidget(details(wizardPage_));
  wizardColumn_->addWidget(wizardPage_);
  // Run before the focus is chosen, because the page's hook may hide fields that must not receive
  // it. The loop below asks `isVisibleTo`, as the first filling happens before the sheet is shown,
  // when `isVisible` would be false for them all.
  refreshWizard();
  // The page's first field shown takes the keys; a page with none leaves them on the button that goes on, which
  // may have just replaced the one pressed.
  for (QLineEdit* field : wizardPage_->findChildren<QLineEdit*>())
    if (field->isVisibleTo(wizard_)) {
      field->setFocus();
      return;
    }
  // `isHidden` tells a button that was hidden on purpose from one whose window is not on screen
  // yet.
  for (QPushButton* forward : {wizard_->nextButton(), wizard_->primaryButton()})
    if (!forward->isHidden()) {
      forward->setFocus();
      return;
    }
}

// Brings the open page up to date in place. It runs while the user types, so it must not rebuild
// the fields: that would lose the focus and the cursor.
void TeamSettings::refreshWizard() {
  if (!wizard_) return;
  wizardProblem_->setVisible(state_.problem.has_value());
  wizardProblem_->setText(state_.problem.value_or(QString()));
  // Comes before the buttons, which then judge the state as the hook leaves it: on the join page
  // the hook may clear a confirmation that no longer holds.
  if (refreshPage_) refreshPage_();
  wizard_->primaryButton()->setText(finalLabel());
  wizard_->setCanNext(canNext());
  wizard_->setPrimaryEnabled(!team_.busy());
}

QWidget* TeamSettings::namesFields(QWidget* parent) {
  return new TeamNamesFields(
      team_, [this] { refreshWizard(); }, parent);
}

// Creates the widgets for both ways of reaching a server, and lets the hook show one of them: the
// team found on the network with its fingerprint to confirm, or the fields for an address and a
// fingerprint.
QWidget* TeamSettings::joinCode(QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("teamJoinCode"));
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(Theme::label(PlatformWords::apply(QStringLiteral(
                                     "Colle le lien reçu (AirDrop, Messages, Mail) ou tape le code de 12 caractères.")),
                                 {.size = 14, .weight = QFont::DemiBold, .wrap = true}, w));
  QLineEdit* code = TeamForm::field(QStringLiteral("Invitation"), QStringLiteral("Lien ou code, ex. 7KQ2-M9XD"), w);
  code->setObjectName(QStringLiteral("invitation"));
  QFont mono(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(16);
  code->setFont(mono);
  code->setText(state_.invitationText);
  column->addWidget(code);

  // The local network: only for an invitation that does not name its server.
  auto* local = new QWidget(w);
  auto* l = new QVBoxLayout(local);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  QWidget* foundRow = nullptr;
  QLabel* found = teamSymbolLine("wifi"_sym, {}, Theme::green(), local, &foundRow);
  found->setObjectName(QStringLiteral("teamFound"));
  l->addWidget(foundRow);
  // Another computer of the network may announce a team too: its fingerprint is compared with the one the
  // administrator's invitation shows before the one-time code leaves.
  QLabel* foundPin = Theme::label({}, {.size = 12, .wrap = true}, local);
  foundPin->setObjectName(QStringLiteral("teamFoundPin"));
  foundPin->setTextFormat(Qt::PlainText);
  foundPin->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->addWidget(foundPin);
  auto* confirm =
      new QCheckBox(QStringLiteral("C'est la même empreinte que sur l'invitation de l'administrateur"), local);
  confirm->setObjectName(QStringLiteral("teamFoundConfirmed"));
  l->addWidget(confirm);
  QWidget* missingRow = nullptr;
  QLabel* missing = teamSymbolLine("wifi.exclamationmark"_sym,
                                   QStringLiteral("Équipe pas trouvée sur ce réseau : donne l'adresse de son serveur."),
                                   Theme::orange(), local, &missingRow);
  missing->setObjectName(QStringLiteral("teamNotFound"));
  l->addWidget(missingRow);
  QLineEdit* address =
      TeamForm::field(QStringLiteral("Adresse du serveur"), QStringLiteral("ex. ") + kExampleIp, local);
  address->setObjectName(QStringLiteral("joinAddress"));
  address->setText(state_.joinAddress);
  QWidget* addressRow = TeamForm::labelled(QStringLiteral("Adresse du serveur"), address, local);
  l->addWidget(addressRow);
  QLineEdit* pin = TeamForm::field(QStringLiteral("Empreinte du serveur (si la feuille en donne une)"), {}, local);
  pin->setObjectName(QStringLiteral("joinPin"));
  pin->setText(state_.joinPin);
  QWidget* pinRow = TeamForm::labelled(QStringLiteral("Empreinte du serveur (si la feuille en donne une)"), pin, local);
  l->addWidget(pinRow);
  column->addWidget(local);

  QPushButton* scan = linkButton(QStringLiteral("Lire un QR code avec la caméra…"), w);
  scan->setObjectName(QStringLiteral("scanQr"));
  // Without a scanner service the button stays visible but disabled.
  scan->setEnabled(bool(services_.scanner));
  connect(scan, &QPushButton::clicked, this, [this] { openScanner(); });
  column->addWidget(scan, 0, Qt::AlignLeft);

  refreshPage_ = [this, code, local, foundRow, found, foundPin, confirm, missingRow, addressRow, pinRow] {
    // Written when it differs, as after a scanned code or a link. Setting the same text again
    // would send the cursor to the end while the user edits in the middle.
    if (code->text() != state_.invitationText) code->setText(state_.invitationText);
    const std::optional<TeamInvitation::Parsed> parsed = TeamInvitation::parse(state_.invitationText);
    // The whole network part disappears while the invitation cannot be read, and when it names its
    // server.
    local->setVisible(parsed && !parsed->server);
    const std::optional<TeamBeacon::Found>& beacon = team_.beacon().found();
    // An announcement without fingerprint cannot be checked: the server is asked as if none were found.
    const std::optional<QString> announced = beacon ? TeamInvitation::validPin(beacon->pin) : std::nullopt;
    // An address already typed keeps its fields on screen, even if an announcement arrives in the
    // meantime.
    const bool showFound = announced && state_.joinAddress.isEmpty();
    foundRow->setVisible(showFound);
    if (beacon) found->setText(QStringLiteral("Équipe trouvée sur ce réseau (") + beacon->name + QStringLiteral(")."));
    foundPin->setVisible(showFound);
    if (announced)
      foundPin->setText(QStringLiteral("Empreinte de son serveur : ") + TeamInvitation::pinText(*announced));
    // A confirmation holds for the fingerprint confirmed only: another announcement asks again.
    if (!state_.confirmedPin.isEmpty() && state_.confirmedPin != announced) state_.confirmedPin.clear();
    confirm->setVisible(showFound);
    // `setChecked` would otherwise emit `toggled`, whose handler writes the state and calls
    // `refreshWizard` again from inside this refresh.
    const QSignalBlocker quiet(confirm);
    confirm->setChecked(announced && state_.confirmedPin == *announced);
    missingRow->setVisible(!showFound);
    addressRow->setVisible(!showFound);
    pinRow->setVisible(!showFound);
  };
  connect(confirm, &QCheckBox::toggled, this, [this](bool on) {
    const std::optional<TeamBeacon::Found>& beacon = team_.beacon().found();
    const std::optional<QString> announced = beacon ? TeamInvitation::validPin(beacon->pin) : std::nullopt;
    // Keeps the fingerprint itself, so the tick stands for that one alone. Unticking, or an
    // announcement gone by now, leaves it empty.
    state_.confirmedPin = on && announced ? *announced : QString();
    refreshWizard();
  });
  connect(code, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.invitationText = t;
    refreshWizard();
  });
  connect(address, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.joinAddress = t;
    refreshWizard();
  });
  // No refresh here: neither `canNext` nor the page's hook looks at this text.
  connect(pin, &QLineEdit::textChanged, this, [this](const QString& t) { state_.joinPin = t; });
  return w;
}

QWidget* TeamSettings::createPlace(QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(QStringLiteral("teamPlace"));
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(Theme::label(QStringLiteral("Où garder l'annuaire de l'équipe ?"),
                                 {.size = 14, .weight = QFont::DemiBold, .wrap = true}, w));
  auto* here = new PlaceRow(
      PlatformWords::apply(QStringLiteral("Sur ce Mac")), QStringLiteral("le plus simple"),
      PlatformWords::apply(QStringLiteral(
          "Rien à louer ni à installer. Garde ce Mac allumé : les autres Mac se mettent à jour en le joignant.")),
      state_.place == Place::thisMac, {}, w);
  here->setObjectName(QStringLiteral("placeThisMac"));
  auto* rented = new PlaceRow(
      QStringLiteral("Sur un serveur VPS"), std::nullopt,
      QStringLiteral(
          "Joignable de partout (télétravail, tournage). Vantel installe tout sur ton serveur, sans nom de domaine."),
      state_.place == Place::rented, {}, w);
  rented->setObjectName(QStringLiteral("placeRented"));
  // The place decides which page `details` builds next and, through `finalLabel`, what the last
  // button says.
  connect(here, &QAbstractButton::clicked, this, [this] {
    state_.place = Place::thisMac;
    refreshWizard();
  });
  connect(rented, &QAbstractButton::clicked, this, [this] {
    state_.place = Place::rented;
    refreshWizard();
  });
  column->addWidget(here);
  column->addWidget(rented);
  // Both rows are set from the one value in the state, so they cannot both be on.
  refreshPage_ = [this, here, rented] {
    here->setOn(state_.place == Place::thisMac);
    rented->setOn(state_.place == Place::rented);
  };
  return w;
}

// Builds the third page for the place chosen on the second. Going back and choosing the other
// place gives the other content, as `fillWizard` makes the page anew.
QWidget* TeamSettings::details(QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  if (state_.place == Place::rented) {
    w->setObjectName(QStringLiteral("teamRented"));
    column->addWidget(
        Theme::caption(PlatformWords::apply(QStringLiteral(
                           "Vantel se connecte à ton serveur, installe l'annuaire et relie ce Mac tout seul.")),
                       w));
    auto* fold = new QToolButton(w);
    fold->setObjectName(QStringLiteral("haveLinkFold"));
    fold->setText(QStringLiteral("J'ai déjà un lien de connexion"));
    fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fold->setArrowType(Qt::DownArrow);
    fold->setAutoRaise(true);
    column->addWidget(fold, 0, Qt::AlignLeft);
    auto* group = new QWidget(w);
    auto* g = new QVBoxLayout(group);
    g->setContentsMargins(16, 0, 0, 0);
    QLineEdit* address =
        TeamForm::field(QStringLiteral("Lien de connexion"), QStringLiteral("vantel://serveur?…"), group);
    address->setObjectName(QStringLiteral("connectionLink"));
    address->setText(state_.address);
    g->addWidget(TeamForm::labelled(QStringLiteral("Lien de connexion"), address, group));
    QLineEdit* installCode =
        TeamForm::field(QStringLiteral("Code d'installation"), QStringLiteral("VS-XXXX-XXXX-XXXX"), group);
    installCode->setObjectName(QStringLiteral("installCode"));
    installCode->setText(state_.installCode);
    QWidget* installRow = TeamForm::labelled(QStringLiteral("Code d'installation"), installCode, group);
    g->addWidget(installRow);
    QPushButton* connectButton = TeamForm::button(QStringLiteral("Connecter"), group);
    connectButton->setObjectName(QStringLiteral("connectServer"));
    g->addWidget(connectButton, 0, Qt::AlignRight);
    column->addWidget(group);
    connect(fold, &QToolButton::clicked, this, [this] {
      // Folding it removes the group until another link arrives.
      state_.haveLink = false;
      refreshWizard();
    });
    connect(address, &QLineEdit::textChanged, this, [this](const QString& t) {
      state_.address = t;
      refreshWizard();
    });
    connect(installCode, &QLineEdit::textChanged, this, [this](const QString& t) {
      state_.installCode = t;
      refreshWizard();
    });
    connect(connectButton, &QPushButton::clicked, this, [this] {
      TeamController* team = &team_;
      // Read when the button is pressed, as the fields keep the state current, and copied so the
      // request does not need the page.
      const QString address = state_.address, code = state_.installCode;
      run([team, address, code](const Result& done) { team->connect(address, code, done); });
    });
    // A complete connection link is enough by itself: the code row hides and the button is
    // enabled. Other text shows the code row, and the button waits until a code is typed. An empty
    // field hides the row and disables the button.
    refreshPage_ = [this, fold, group, installRow, connectButton] {
      const bool link = TeamInvitation::parseConnection(state_.address).has_value();
      fold->setVisible(state_.haveLink);
      group->setVisible(state_.haveLink);
      installRow->setVisible(!link && !state_.address.isEmpty());
      // The test for busy keeps a second connection from starting while one is under way.
      connectButton->setEnabled(!state_.address.isEmpty() && (link || !state_.installCode.isEmpty()) && !team_.busy());
    };
  } else {
    w->setObjectName(QStringLiteral("teamThisMac"));
    // What the last button will do, said on the page that offers it.
    QLabel* what =
        Theme::caption(PlatformWords::apply(QStringLiteral(
                           "« Créer l'équipe sur ce Mac » : ce Mac garde l'annuaire de l'équipe. Rien à louer ni à "
                           "installer. Garde ce Mac allumé : les autres Mac se mettent à jour en le joignant.")),
                       w);
    what->setObjectName(QStringLiteral("thisMacWhat"));
    column->addWidget(what);
    auto* fold = new QToolButton(w);
    fold->setObjectName(QStringLiteral("outsideFold"));
    fold->setText(QStringLiteral("Aussi depuis l'extérieur du bureau (facultatif)"));
    fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fold->setAutoRaise(true);
    column->addWidget(fold, 0, Qt::AlignLeft);
    auto* group = new QWidget(w);
    auto* g = new QVBoxLayout(group);
    g->setContentsMargins(16, 0, 0, 0);
    QLineEdit* publicAddress = TeamForm::field(QStringLiteral("Adresse vue de l'extérieur"),
                                               QStringLiteral("ex. studio") + kTailnetSuffix, group);
    publicAddress->setObjectName(QStringLiteral("publicAddress"));
    publicAddress->setText(state_.publicAddress);
    g->addWidget(TeamForm::labelled(QStringLiteral("Adresse vue de l'extérieur"), publicAddress, group));
    // The port comes from the constant of `TeamHomeHost`, so the advice follows it if it changes.
    g->addWidget(Theme::caption(
        PlatformWords::apply(QStringLiteral("Le plus sûr : Tailscale allumé sur chaque Mac, et ici le nom Tailscale "
                                            "de ce Mac (il finit par ")) +
            kTailnetSuffix +
            PlatformWords::apply(QStringLiteral(
                "), pas son adresse 100.x. Rien à régler sur la box. Sinon, un nom qui pointe vers la box, et la box "
                "doit laisser passer le port ")) +
            QString::number(TeamHomeHost::defaultPort) + PlatformWords::apply(QStringLiteral(" vers ce Mac.")),
        group));
    column->addWidget(group);
    connect(fold, &QToolButton::clicked, this, [this] {
      // Folding hides the field but leaves the typed address in the state, where `finalAction`
      // reads it.
      state_.outside = !state_.outside;
      refreshWizard();
    });
    // The address is optional and no button depends on it, so typing asks for no refresh.
    connect(publicAddress, &QLineEdit::textChanged, this, [this](const QString& t) { state_.publicAddress = t; });
    refreshPage_ = [this, fold, group] {
      fold->setArrowType(state_.outside ? Qt::DownArrow : Qt::RightArrow);
      group->setVisible(state_.outside);
    };
  }
  return w;
}

void TeamSettings::openScanner() {
  // Does nothing without a scanner service or while a scanner is already open.
  if (!services_.scanner || scanner_) return;
  state_.scanning = true;
  QPointer<TeamSettings> self(this);
  scanner_ = services_.scanner(
      [self](const QString& code) {
        // The scanner may report a code after this page has been deleted.
        if (!self) return;
        self->state_.invitationText = code;
        self->state_.step = Step::join;
        // A wizard open on the join step is refilled so its field shows the code. From the tiles,
        // the step set just above makes the next redraw open the wizard.
        if (self->wizard_ && self->wizardStep_ == Step::join) self->fillWizard();
        self->redraw_.request();
      },
      wizard_ ? static_cast<QWidget*>(wizard_) : this);
  // The service may return no dialog; no `finished` signal would then come to clear the flag, so
  // it is cleared here.
  if (!scanner_) {
    state_.scanning = false;
    return;
  }
  connect(scanner_, &QDialog::finished, this, [this] { state_.scanning = false; });
}

void TeamSettings::openInstaller() {
  if (!services_.installer || installer_) {
    // The flag is taken back when there is no installer to open. With a dialog already open it
    // stays set, until that dialog finishes.
    if (!installer_) state_.showInstaller = false;
    return;
  }
  // The wizard, when open, is given as parent, so the installer is attached to the sheet the user
  // is in and not to the page behind it.
  installer_ = services_.installer(wizard_ ? static_cast<QWidget*>(wizard_) : this);
  if (!installer_) {
    state_.showInstaller = false;
    return;
  }
  connect(installer_, &QDialog::finished, this, [this] { state_.showInstaller = false; });
}
