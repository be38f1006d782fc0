/*
 * Shows the event screen with two faces, one for setting an event up and one for the running
 * event, and displays whichever fits whether the library holds an event. The constructor builds
 * both faces once, then connects the models and controllers. Most of their signals ask for a full
 * redraw through redraw_, while progress and folder signals refresh just their own parts. redraw()
 * reads the state afresh, picks the face, moves the keyboard with it if needed, then fills the
 * cards, the board and the buttons. Clicks go to the EventController, and what they change comes
 * back through its signals.
 */
#include "app/screens/event/event_view.h"

#include "app/event/event_card_lists.h"
#include "app/event/event_controller.h"
#include "app/event/event_follow_up.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/event/card_register.h"
#include "app/screens/event/event_dashboard.h"
#include "app/screens/event/event_setup.h"
#include "app/screens/import/queue_panel.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/monitoring/suivi_views.h"
#include "app/screens/projects/team_fields.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "core/database/app_database.h"
#include "core/events/card_verdict.h"
#include "platform/async.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// "1 fichier · 6 octets", the plural from 2 on.
QString filesText(int files, qint64 bytes) {
  // Zero takes the singular, as French does: no file gives "0 fichier · ", followed by the byte
  // count.
  return QString::number(files) + (files >= 2 ? QStringLiteral(" fichiers · ") : QStringLiteral(" fichier · ")) +
         FrenchCounts::bytes(bytes);
}

// The colours fill %1 to %3 in one call. The radius is a number, so it needs an arg() call of its
// own and lands in the marker left, %4.
QString prominentStyle(int radius) {
  return QStringLiteral(
             "QPushButton { background: %1; color: white; border-radius: %4px; padding: 6px 16px; }"
             "QPushButton:disabled { background: %2; color: %3; }")
      .arg(Theme::css(Theme::accent()), Theme::css(Theme::accent(), 0.35), Theme::css(Theme::text(), 0.6))
      .arg(radius);
}

// The state's chip: its text in the card's colour on a capsule of that colour, faint.
QLabel* stateChip(const QString& s, const QColor& colour, QWidget* parent) {
  auto* chip = new QLabel(s, parent);
  chip->setObjectName(QStringLiteral("state"));
  // Without this the label would guess the format and could render a text that looks like markup.
  chip->setTextFormat(Qt::PlainText);
  chip->setFont(Theme::font(12, QFont::Medium));
  // The style sheet buries the colour in text; the property keeps it readable on the widget as
  // "#rrggbb".
  chip->setProperty("colour", colour.name());
  chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 8px; }")
                          .arg(Theme::css(colour), Theme::css(colour, 0.14)));
  return chip;
}

// Wraps a widget in a box of fixed width, so that the same field starts at the same place in every
// card row whatever its text. Adding the child to the layout makes the box its parent.
QWidget* column(QWidget* child, int width, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setFixedWidth(width);
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(child, 1, Qt::AlignLeft | Qt::AlignVCenter);
  return box;
}

}  // namespace

// Sorts the jobs of one project into running and waiting, keeping their order. With jobs copying,
// waiting and done for this project and one copying for another, the result is one running and one
// waiting. Finished and failed jobs are left out, so they hold back neither the cancel nor the
// finish button in redraw().
EventView::EventJobs EventView::eventJobs(const QList<ImportJob>& jobs, const QString& project) {
  EventJobs out;
  for (const ImportJob& j : jobs) {
    if (j.project != project) continue;
    switch (j.step) {
      case ImportJob::Step::preparing:
      case ImportJob::Step::copying:
      case ImportJob::Step::verifying: out.running.append(j); break;
      case ImportJob::Step::waiting: out.waiting.append(j); break;
      // These cases are written out and there is no default, so a compiler that checks switches
      // can point here when a step is added to the enum.
      case ImportJob::Step::done:
      case ImportJob::Step::failed: break;
    }
  }
  return out;
}

// The test for a formatable state comes first; red and orange share out the states that fail it,
// with red kept for the error.
QColor EventView::dotColour(EventCard::State state) {
  if (EventCard::canFormat(state)) return Theme::greenDot();
  return state == EventCard::State::error ? Theme::red() : Theme::orange();
}

QString EventView::advice(EventCard::State state) { return cardAdvice(state); }

std::optional<QString> EventView::hint(EventCard::State state) {
  // A card with its one copy on Travail is told to wait: a "Formatable" beside that advice would contradict it.
  if (!EventCard::canFormat(state)) return std::nullopt;
  // The text depends on the number of verified copies the state stands for, not on the card
  // itself.
  return FormatHint::text(verifiedCopies(state));
}

// The faces must be built before the signals are connected and before the first redraw, since the
// handlers use their widgets without checking them. importServices may be null, in which case the
// running face has no queue panel.
EventView::EventView(EventParts parts, ImportScreenServices* importServices, CardIntakeController* intake,
                     QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      importServices_(importServices),
      intake_(intake),
      redraw_(this, [this] { redraw(); }) {
  setObjectName(QStringLiteral("eventView"));
  // A plain child widget does not paint its own background; this makes it fill itself with the
  // palette's Window colour set below.
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, Theme::bg());
  setPalette(background);
  // The set-up scrolls on its own; the running event is one scrolling column.
  auto* faces = new QVBoxLayout(this);
  faces->setContentsMargins(0, 0, 0, 0);
  faces->setSpacing(0);
  buildSetupFace(faces);
  buildActiveFace(faces);

  EventController& ev = parts_.events;
  connect(&ev, &EventController::changed, this, [this] { redraw_.request(); });
  // Progress skips the full redraw: the card rows, the buttons and the format lists stay as they
  // are, and just the progress texts, the flows and the disks are refreshed.
  connect(&ev, &EventController::progressChanged, this, [this] {
    redrawProgress();
    redrawBoard(true);
  });
  connect(&ev, &EventController::spacesChanged, this, [this] { redraw_.request(); });
  // redraw() does not touch the folder rows, hence this separate connection and the direct call at
  // the end of the constructor.
  connect(&ev, &EventController::foldersChanged, this, &EventView::redrawFolders);
  // The disk list arrives later, so this redraw still uses the previous one; readKnownDisks() asks
  // for another redraw once it has its answer.
  connect(&parts_.library, &LibraryModel::eventChanged, this, [this] {
    readKnownDisks();
    redraw_.request();
  });
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, [this] { redraw_.request(); });
  connect(&parts_.disks, &DisksModel::volumesChanged, this, [this] {
    readKnownDisks();
    redraw_.request();
  });
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, [this] { redraw_.request(); });
  // The stations' disks and the studio's summary on the board.
  connect(&parts_.share, &EventShare::stationsChanged, this, [this] { redraw_.request(); });
  connect(&parts_.studio, &StudioController::changed, this, [this] { redraw_.request(); });
  // « Terminer l'événement » greys while it closes and the start button goes with its face: Qt hands the keyboard
  // to the window's next control, the floating help switch, so the face shown next takes it back from there.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (old && isAncestorOf(old) && (!old->isVisible() || !old->isEnabled()) && !(now && isAncestorOf(now)))
      keyboardHandedTo_ = QPointer<QWidget>(now);
    else if (keyboardHandedTo_ && old == keyboardHandedTo_->data())
      keyboardHandedTo_.reset();
  });
  // The signals tell of later changes, so the first state has to be read by hand.
  readKnownDisks();
  redraw();
  redrawFolders();
}

EventView::~EventView() = default;

// Stacks the interrupted-copy banner, the form and the last result. The outer layout has no
// margins, so the form reaches the edges of the face, while the banner and the result get theirs
// from the top and bottom layouts.
void EventView::buildSetupFace(QVBoxLayout* page) {
  setupFace_ = new QWidget(this);
  setupFace_->setObjectName(QStringLiteral("setupFace"));
  auto* outer = new QVBoxLayout(setupFace_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* top = new QVBoxLayout;
  top->setContentsMargins(28, 24, 28, 0);
  outer->addLayout(top);
  QVBoxLayout* face = top;

  auto* banner = new Panel(setupFace_);
  banner->setObjectName(QStringLiteral("interruptedBanner"));
  banner_ = banner;
  banner->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                    QStringLiteral("Copie de sauvegarde arrêtée — à reprendre"), 14, QFont::DemiBold,
                                    Theme::orange(), true, banner));
  bannerText_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary(), true, true}, banner);
  bannerText_->setObjectName(QStringLiteral("interruptedText"));
  banner->addWidget(bannerText_);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  resume_ = new QPushButton(QStringLiteral("Reprendre la copie"), banner);
  resume_->setObjectName(QStringLiteral("resumeCopy"));
  resume_->setStyleSheet(prominentStyle(6));
  // Both buttons act on the controller directly; the banner is hidden when redraw() finds that no
  // interrupted event is left.
  connect(resume_, &QPushButton::clicked, &parts_.events, &EventController::resumeInterrupted);
  later_ = new QPushButton(QStringLiteral("Plus tard"), banner);
  later_->setObjectName(QStringLiteral("resumeLater"));
  connect(later_, &QPushButton::clicked, &parts_.events, &EventController::forgetInterrupted);
  bannerProgress_ = Theme::label(QString(), {.size = 11, .colour = Theme::secondary(), .plain = true}, banner);
  bannerProgress_->setObjectName(QStringLiteral("resumeProgress"));
  row->addWidget(resume_, 0, Qt::AlignVCenter);
  row->addWidget(later_, 0, Qt::AlignVCenter);
  row->addWidget(bannerProgress_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  banner->content()->addLayout(row);
  face->addWidget(banner);

  setup_ = new EventSetup(parts_, setupFace_);
  // The stretch gives the form all the height that the banner and the result leave.
  outer->addWidget(setup_, 1);
  // The last closing's result, once the event it ended is over; it shows itself while there is one.
  setupResult_ = new ClosingResultView(parts_, setupFace_);
  auto* bottom = new QVBoxLayout;
  bottom->setContentsMargins(28, 0, 28, 24);
  bottom->addWidget(setupResult_);
  outer->addLayout(bottom);
  page->addWidget(setupFace_);
}

// Puts a tool at the right end of the running event's header, after the stretch. The previous tool
// is deleted first, so the new one must be a different widget; null just removes the old one. The
// layout gives the tool a parent, which then owns it.
void EventView::setHeaderTool(QWidget* tool) {
  delete headerTool_;
  headerTool_ = tool;
  if (tool) header_->addWidget(tool, 0, Qt::AlignVCenter);
}

// Builds the running event's column from top to bottom, in the order in which the parts are added
// to it. Labels that depend on the event start empty and are filled by redraw(), which may run
// only after this method.
void EventView::buildActiveFace(QVBoxLayout* page) {
  activeFace_ = new QWidget(this);
  activeFace_->setObjectName(QStringLiteral("activeFace"));
  const ScrollingPage scroll = scrollingPage(activeFace_, QMargins(28, 24, 28, 24), 18);
  scroll.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll.page->setAutoFillBackground(true);
  QVBoxLayout* face = scroll.column;

  // 1. The header.
  auto* header = new QHBoxLayout;
  title_ = Theme::label(QString(), {.size = 24, .weight = QFont::Bold, .plain = true}, activeFace_);
  title_->setObjectName(QStringLiteral("eventProject"));
  header->addWidget(title_, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header_ = header;
  face->addLayout(header);

  // 2. The follow-up board.
  auto* dashboard = new QWidget(activeFace_);
  dashboard->setObjectName(QStringLiteral("dashboard"));
  auto* board = new QVBoxLayout(dashboard);
  board->setContentsMargins(0, 8, 0, 8);
  board->setSpacing(32);
  now_ = new SuiviNow(dashboard);
  board->addWidget(now_);
  // No member keeps the two banners: they get the shared parts at construction, and redrawBoard()
  // does not feed them.
  board->addWidget(new SpaceBanner(parts_, dashboard));
  board->addWidget(new LagBanner(parts_, dashboard));
  toFormat_ = new SuiviToFormat(dashboard);
  board->addWidget(toFormat_);
  disks_ = new SuiviDisks(dashboard);
  board->addWidget(disks_);
  // One line, cut at its end: the studio's summary and the latest cards never widen the screen.
  footer_ = new ElidedLabel(QString(), Qt::ElideRight, dashboard);
  footer_->setFont(Theme::font(12));
  Theme::setColour(footer_, Theme::secondary());
  footer_->setObjectName(QStringLiteral("footerLine"));
  board->addWidget(footer_);
  face->addWidget(dashboard);

  // 3. The card queue.
  if (importServices_) {
    // The queue draws its jobs from the same imports model that redraw() reads to decide which
    // buttons can be pressed.
    auto* queue = new QueuePanel(parts_.imports, parts_.cards, *importServices_, activeFace_);
    queue_ = queue;
    face->addWidget(queue);
  }

  // 4 and 5. The decisions; each panel shows itself while it has something to ask.
  face->addWidget(new DifferencesPanel(parts_, activeFace_));
  face->addWidget(new MovedPanel(parts_, activeFace_));

  // 6. The cards and folders.
  auto* compact = new QWidget(activeFace_);
  compact->setObjectName(QStringLiteral("compactDetail"));
  auto* list = new QVBoxLayout(compact);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);
  list->addWidget(Theme::label(QStringLiteral("Cartes"),
                               {.size = 12, .weight = QFont::DemiBold, .colour = Theme::secondary(), .plain = true},
                               compact));
  noCard_ = Theme::label(QStringLiteral("Pas encore de carte : branche une carte, elle s'importe toute seule."),
                         {.size = 12, .colour = Theme::secondary(), .plain = true}, compact);
  noCard_->setObjectName(QStringLiteral("noCard"));
  list->addWidget(noCard_);
  // The rows get a layout of their own, so that redrawCards() can empty it without removing the
  // title or the "no card" line. The folder rows below are set apart for the same reason.
  cardColumn_ = new QVBoxLayout;
  cardColumn_->setSpacing(8);
  list->addLayout(cardColumn_);
  foldersTitle_ =
      Theme::label(QStringLiteral("Dossiers"),
                   {.size = 12, .weight = QFont::DemiBold, .colour = Theme::secondary(), .plain = true}, compact);
  foldersTitle_->setObjectName(QStringLiteral("foldersTitle"));
  foldersTitle_->setContentsMargins(0, 10, 0, 0);
  list->addWidget(foldersTitle_);
  folderColumn_ = new QVBoxLayout;
  folderColumn_->setSpacing(8);
  list->addLayout(folderColumn_);
  face->addWidget(compact);

  // 7. The shoot's settings, folded each time the screen is made.
  settingsToggle_ = new QToolButton(activeFace_);
  settingsToggle_->setObjectName(QStringLiteral("shootSettings"));
  settingsToggle_->setText(QStringLiteral("Réglages du tournage"));
  settingsToggle_->setCheckable(true);
  settingsToggle_->setChecked(false);
  settingsToggle_->setArrowType(Qt::RightArrow);
  settingsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  settingsToggle_->setAutoRaise(true);
  settingsToggle_->setFont(Theme::font(12, QFont::DemiBold));
  Theme::setColour(settingsToggle_, Theme::secondary());
  face->addWidget(settingsToggle_, 0, Qt::AlignLeft);
  settingsBody_ = new QWidget(activeFace_);
  settingsBody_->setObjectName(QStringLiteral("shootSettingsBody"));
  auto* body = new QVBoxLayout(settingsBody_);
  body->setContentsMargins(0, 8, 0, 0);
  body->setSpacing(14);
  body->addWidget(new CurrentFolderPanel(parts_, intake_, settingsBody_));
  body->addWidget(new TeamFields(parts_.settings, settingsBody_));
  body->addWidget(new GreenLight(parts_, settingsBody_));
  body->addWidget(new CardRegister(parts_, settingsBody_));
  // toggled is emitted on a change, not for the initial state, so the folded body has to be hidden
  // by hand to match the unchecked button and its right arrow.
  settingsBody_->setVisible(false);
  face->addWidget(settingsBody_);
  connect(settingsToggle_, &QToolButton::toggled, this, [this](bool open) {
    settingsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    settingsBody_->setVisible(open);
  });

  // 8. The actions.
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, 12, 0, 44);
  actions->setSpacing(16);
  archive_ = new QPushButton(QStringLiteral("Archiver maintenant"), activeFace_);
  archive_->setObjectName(QStringLiteral("archiveNow"));
  // Cancelling goes through a question first, while archiving and finishing go straight to the
  // controller.
  connect(archive_, &QPushButton::clicked, &parts_.events, &EventController::archiveNow);
  actions->addWidget(archive_, 0, Qt::AlignVCenter);
  spinner_ = new QProgressBar(activeFace_);
  spinner_->setObjectName(QStringLiteral("closingSpinner"));
  // An empty range turns the bar into a busy indicator with no percentage; its visibility alone
  // tells that a closing is under way.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(36, 8);
  actions->addWidget(spinner_, 0, Qt::AlignVCenter);
  closingText_ = Theme::label(QString(), {.size = 13, .colour = Theme::secondary(), .plain = true}, activeFace_);
  closingText_->setObjectName(QStringLiteral("closingText"));
  actions->addWidget(closingText_, 0, Qt::AlignVCenter);
  actions->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Annuler l'événement"), activeFace_);
  cancel_->setObjectName(QStringLiteral("cancelEvent"));
  Theme::setColour(cancel_, Theme::red());
  connect(cancel_, &QPushButton::clicked, this, &EventView::askCancel);
  actions->addWidget(cancel_, 0, Qt::AlignVCenter);
  actions->addSpacing(12);
  finish_ = new QPushButton(QStringLiteral("Terminer l'événement"), activeFace_);
  finish_->setObjectName(QStringLiteral("finishEvent"));
  finish_->setMinimumHeight(36);
  finish_->setFont(Theme::font(15, QFont::DemiBold));
  finish_->setStyleSheet(prominentStyle(8));
  helpAide(finish_, QStringLiteral("Vérifie tout Travail ↔ Sauvegarde (et Archive si branché), écrit le rapport final "
                                   "et liste les cartes à formater."));
  connect(finish_, &QPushButton::clicked, &parts_.events, &EventController::close);
  actions->addWidget(finish_, 0, Qt::AlignVCenter);
  face->addLayout(actions);
  activeResult_ = new ClosingResultView(parts_, scroll.page);
  face->addWidget(activeResult_);
  face->addStretch(1);
  page->addWidget(activeFace_);
}

// Each face has its own result view; this returns the one on the face that matches the library's
// event, even if the redraw that swaps the faces has not run yet.
ClosingResultView* EventView::closingResult() const { return parts_.library.event() ? activeResult_ : setupResult_; }

// Reads the rows back from the layout in display order, skipping items that hold no widget. The
// pointers last until the next rebuild in redrawCards(), so they should not be kept.
QList<QWidget*> EventView::cardRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < cardColumn_->count(); ++i)
    if (QWidget* w = cardColumn_->itemAt(i)->widget()) rows << w;
  return rows;
}

// The same for the folders, whose rows are replaced on every call of redrawFolders().
QList<QWidget*> EventView::folderRows() const {
  QList<QWidget*> rows;
  for (int i = 0; i < folderColumn_->count(); ++i)
    if (QWidget* w = folderColumn_->itemAt(i)->widget()) rows << w;
  return rows;
}

void EventView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Forgetting the earlier count forces a new one even though the project is the same as before
  // the screen was hidden.
  countedOnce_ = false;
  countFoldersOnce();
}

// Each time the screen shows and each time the event's project changes, the folders are counted again.
void EventView::countFoldersOnce() {
  const std::optional<EventRecord>& ev = parts_.library.event();
  // Having no event is a key of its own. After a count for project A, redraws with A stop at the
  // next line; when the event ends, the key becomes empty, differs from A and leads to one more
  // count.
  const std::optional<QString> key = ev ? std::optional<QString>(ev->project) : std::nullopt;
  if (countedOnce_ && key == countedFor_) return;
  // Nothing is recorded while hidden, so the count is still due when showEvent() comes.
  if (!isVisible()) return;
  // Both marks are set before the refresh, so that a redraw it may set off finds the count already
  // made and does not start another.
  countedOnce_ = true;
  countedFor_ = key;
  parts_.events.refreshFolders();
}

// Brings the whole screen in line with the current state, apart from the folder rows. It can run
// at any time and as often as needed, since it reads everything from the models and keeps no
// pending change.
void EventView::redraw() {
  const EventController& ev = parts_.events;
  const std::optional<EventRecord>& event = parts_.library.event();
  QWidget* shown = event ? activeFace_ : setupFace_;
  QWidget* gone = event ? setupFace_ : activeFace_;
  // isVisibleTo(this) asks about the face within this view, whether or not the window itself is on
  // screen. Both faces start out shown, so the first redraw counts as a turn.
  const bool turns = !shown->isVisibleTo(this) || gone->isVisibleTo(this);
  // The focus must be read before the faces change, because hiding the one that holds it makes Qt
  // move it elsewhere.
  QWidget* keyboard = QApplication::focusWidget();
  const bool keyboardOurs =
      (keyboard && isAncestorOf(keyboard)) || (keyboardHandedTo_ && keyboard == keyboardHandedTo_->data());
  shown->setVisible(true);
  gone->setVisible(false);
  // The keyboard moves just when the face turns and the focus was in this view or had been handed
  // on from it. Ordinary redraws therefore leave the user's field alone, and a hidden screen takes
  // no focus.
  if (turns && keyboardOurs && isVisible()) giveKeyboard(shown);
  countFoldersOnce();

  // The banner of a backup copy that a cancel stopped, on the set-up face only.
  const std::optional<EventRecord>& interrupted = ev.interrupted();
  banner_->setVisible(interrupted.has_value());
  if (interrupted)
    bannerText_->setText(QStringLiteral("Le tournage ") + interrupted->project +
                         QStringLiteral(" a été annulé pendant la copie vers la Sauvegarde : elle est incomplète. Rien "
                                        "n'a été écrasé."));
  // A copy to the backup already under way must end before another can be resumed.
  resume_->setEnabled(!ev.mirrorBusy());

  if (event) {
    title_->setText(event->project);
    // The same split serves the card list and the buttons below, so both judge the same moment.
    const EventJobs jobs = eventJobs(parts_.imports.jobs(), event->project);
    redrawCards(jobs);
    redrawBoard(false);
    // An event without an archive disk has no button at all; with one, the button greys while the
    // disk is absent or an archiving runs.
    archive_->setVisible(event->archiveUUID.has_value());
    archive_->setEnabled(ev.archiveMounted() && !ev.archiveBusy());
    const bool closing = ev.closing().has_value();
    // Waiting jobs hold back the finish but not the cancel. With nothing running, one job waiting
    // and no closing under way, the event can be cancelled but not finished. Finishing also needs
    // the backup disk to be mounted.
    cancel_->setEnabled(!closing && jobs.running.isEmpty());
    finish_->setEnabled(!closing && jobs.running.isEmpty() && jobs.waiting.isEmpty() && ev.mirrorMounted());
  } else if (question_) {
    question_->reject();  // the event the question was about is over
  }
  // Called for both faces, since the closing spinner sits on one and the banner's copy progress on
  // the other.
  redrawProgress();
}

void EventView::giveKeyboard(QWidget* face) {
  keyboardHandedTo_.reset();
  // An event just closed: its result is what the user is told first.
  if (face == setupFace_ && setupResult_->isVisibleTo(this) && setupResult_->reportButton()->isVisibleTo(this)) {
    // A result whose report button is not shown falls through to the first control of the face.
    setupResult_->reportButton()->setFocus(Qt::OtherFocusReason);
    return;
  }
  TabOrder::focusFirst(face);
}

// Light enough to run on every progress signal: it sets texts and visibility and creates no
// widget.
void EventView::redrawProgress() {
  const EventController& ev = parts_.events;
  const std::optional<QString>& closing = ev.closing();
  spinner_->setVisible(closing.has_value());
  closingText_->setVisible(closing.has_value());
  closingText_->setText(closing.value_or(QString()));
  // Both conditions are needed: a copy that is busy but has no figures yet leaves the label hidden
  // and empty.
  const bool copying = ev.mirrorBusy() && ev.mirrorProgress().has_value();
  bannerProgress_->setVisible(copying);
  bannerProgress_->setText(copying ? EventDashboard::progressText(ev.mirrorProgress()) : QString());
}

// Reads the known volumes outside the redraw, then asks for a new one. The first function captures
// the shared database pointer and not this, which keeps the database alive until the read ends.
void EventView::readKnownDisks() {
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  // Without a database the list read earlier stays in place.
  if (!db) return;
  const int ticket = ++knownTicket_;
  Async::run(
      this,
      [db]() -> std::optional<QList<VolumeRecord>> {
        try {
          return db->volumes();
        } catch (const std::exception&) {
          return std::nullopt;  // the disks that are not plugged in go unnamed
        }
      },
      [this, ticket](const std::optional<QList<VolumeRecord>>& known) {
        // Just the latest request may answer. If two calls take tickets 4 and 5, the answer to 4
        // finds knownTicket_ at 5 and is dropped, whichever comes back first.
        if (ticket != knownTicket_) return;
        // A failed read replaces an earlier list with nothing instead of leaving old names on the
        // board.
        known_ = known;
        redraw_.request();
      });
}

// Fills the board from one snapshot of the controller. With progressOnly it stops after the flows
// and the disks, the parts that move during a copy; the card lists and the footer wait for a full
// redraw.
void EventView::redrawBoard(bool progressOnly) {
  const std::optional<EventRecord>& event = parts_.library.event();
  if (!event) return;
  const EventController& ev = parts_.events;
  const EventFollowUp::Live live = EventFollowUp::live(ev);
  const EventJobs jobs = eventJobs(parts_.imports.jobs(), event->project);
  const EventCardLists lists = eventCardLists(ev.cards());
  // Running jobs are put before waiting ones. The last argument is the number of cards that are
  // not in the formatable list.
  now_->set(EventFollowUp::flows(live, *event, jobs.running + jobs.waiting), ev.lastMirrorSync(),
            int(lists.others.size()));
  // The stations' rows age by the share's clock, the one their status files were judged by.
  EventShare& share = parts_.share;
  // A share without a clock of its own falls back to the system time, in UTC.
  const QDateTime now = share.services().now ? share.services().now() : QDateTime::currentDateTimeUtc();
  disks_->set(
      EventFollowUp::diskGroups(live, *event, known_, EventFollowUp::stations(share.stations()), ev.editorName(), now));
  if (progressOnly) return;
  QList<SuiviCard> formatable, toCheck;
  for (const EventCard& c : lists.formatable) formatable << EventFollowUp::card(live, c);
  for (const EventCard& c : lists.others) toCheck << EventFollowUp::card(live, c);
  toFormat_->set(formatable, toCheck);
  const std::optional<QString> footer =
      EventFollowUp::footerLine(ev.cards(),
                                EventFollowUp::studioSummary(parts_.settings.settings(), parts_.studio, event));
  footer_->setVisible(footer.has_value());
  footer_->setText(footer.value_or(QString()));
}

void EventView::redrawCards(const EventJobs& jobs) {
  const EventController& ev = parts_.events;
  const QList<EventCard>& cards = ev.cards();
  // The invitation to plug a card in goes away as soon as a job runs or waits, before the first
  // card is listed.
  const bool none = cards.isEmpty() && jobs.running.isEmpty() && jobs.waiting.isEmpty();
  // Set before the early return below, because jobs can change while the cards do not.
  noCard_->setVisible(none);
  // The state texts depend on the role and the event's disks too: the rows are made again on every redraw that
  // changes them, never for a redraw that leaves them as they are.
  QStringList states;
  for (const EventCard& c : cards) states << ev.stateText(c);
  // cardsDrawn_ forces the first pass: with no cards, the empty lists would otherwise compare
  // equal at once. Skipping an unchanged list spares the row widgets from being destroyed and made
  // again at each redraw.
  if (cardsDrawn_ && cards == shownCards_ && states == shownStates_) return;
  cardsDrawn_ = true;
  // What is compared next time must be what is drawn now, so both lists are stored together, just
  // before the rows are replaced.
  shownCards_ = cards;
  shownStates_ = states;
  clearLayout(cardColumn_);
  QWidget* parent = cardColumn_->parentWidget();
  for (const EventCard& c : cards) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("card"));
    row->setProperty("cardId", c.id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    const QColor colour = dotColour(c.state);
    auto* label = Theme::label(c.label, {.size = 15, .weight = QFont::DemiBold, .plain = true}, row);
    label->setObjectName(QStringLiteral("label"));
    h->addWidget(column(label, 150, row));
    QString who = c.camera;
    // The separator comes with the operator, so a card without one shows its camera alone.
    if (c.cardOperator) who += QStringLiteral(" · ") + *c.cardOperator;
    auto* camera = Theme::label(who, {.size = 12, .colour = Theme::secondary(), .plain = true}, row);
    camera->setObjectName(QStringLiteral("camera"));
    h->addWidget(column(camera, 140, row));
    auto* size =
        Theme::label(filesText(c.files, c.bytes), {.size = 12, .colour = Theme::secondary(), .plain = true}, row);
    size->setObjectName(QStringLiteral("size"));
    h->addWidget(column(size, 150, row));
    // Every formatable state shows the same single word; the hint beside it tells them apart by
    // their number of copies. Other states show the controller's own text.
    h->addWidget(stateChip(EventCard::canFormat(c.state) ? QStringLiteral("formatable") : ev.stateText(c), colour, row),
                 0, Qt::AlignVCenter);
    if (const std::optional<QString> line = hint(c.state)) {
      auto* hintLabel = Theme::label(*line, {.size = 12, .colour = Theme::secondary(), .plain = true}, row);
      hintLabel->setObjectName(QStringLiteral("hint"));
      h->addWidget(hintLabel, 0, Qt::AlignVCenter);
    }
    h->addStretch(1);
    helpAide(row, advice(c.state));
    cardColumn_->addWidget(row);
  }
}

// Replaces all the folder rows from the controller's latest count, and hides the title when there
// are none.
void EventView::redrawFolders() {
  const QList<EventController::FolderState>& folders = parts_.events.folders();
  foldersTitle_->setVisible(!folders.isEmpty());
  clearLayout(folderColumn_);
  QWidget* parent = folderColumn_->parentWidget();
  for (const EventController::FolderState& f : folders) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("folder"));
    row->setProperty("folderId", f.id);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    // With 10 files, 10 on the backup give green, 4 give orange and "6 pas encore sur Sauvegarde",
    // and 0 gives red. Equality is tested first, so an empty folder, 0 of 0, counts as complete
    // and not as red.
    const bool complete = f.onMirror == f.files;
    const QColor colour = complete ? Theme::greenDot() : f.onMirror != 0 ? Theme::orange() : Theme::red();
    auto* dot = new ColourDot(colour, 8, QSize(8, 8), row);
    dot->setObjectName(QStringLiteral("dot"));
    dot->setProperty("colour", colour.name());
    h->addWidget(dot, 0, Qt::AlignVCenter);
    // Its whole id when it fits in 360, shortened in the middle beyond; the whole id in its tip.
    auto* name = Theme::label(QString(), {.size = 12, .weight = QFont::DemiBold, .plain = true}, row);
    name->setObjectName(QStringLiteral("name"));
    // The width is measured with the label's own font, so the label must exist with its style
    // before its text can be shortened.
    name->setText(name->fontMetrics().elidedText(f.id, Qt::ElideMiddle, 360));
    name->setToolTip(f.id);
    h->addWidget(name, 0, Qt::AlignVCenter);
    h->addWidget(Theme::label(filesText(f.files, f.bytes), {.size = 12, .colour = Theme::secondary(), .plain = true},
                              row),
                 0, Qt::AlignVCenter);
    auto* where =
        complete ? Theme::label(QStringLiteral("sur les 2 disques"),
                                {.size = 12, .colour = Theme::green(), .plain = true}, row)
                 : Theme::label(QString::number(f.files - f.onMirror) + QStringLiteral(" pas encore sur Sauvegarde"),
                                {.size = 12, .colour = Theme::orange(), .plain = true}, row);
    where->setObjectName(QStringLiteral("where"));
    h->addWidget(where, 0, Qt::AlignVCenter);
    h->addStretch(1);
    folderColumn_->addWidget(row);
  }
}

void EventView::askCancel() {
  const std::optional<EventRecord>& event = parts_.library.event();
  // While a question is open, a second request is ignored, so two dialogs never stack up.
  if (!event || question_) return;
  auto* box = new QMessageBox(QMessageBox::Warning,
                              QStringLiteral("Annuler l'événement « ") + event->project + QStringLiteral(" » ?"),
                              QStringLiteral("Annuler l'événement « ") + event->project + QStringLiteral(" » ?"),
                              QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("cancelQuestion"));
  box->setInformativeText(
      QStringLiteral("Le tournage s'arrête, sans vérification ni rapport. Aucun fichier n'est supprimé : les fichiers "
                     "restent sur Travail et sur Sauvegarde."));
  QPushButton* stop = box->addButton(QStringLiteral("Annuler l'événement"), QMessageBox::DestructiveRole);
  stop->setObjectName(QStringLiteral("confirmCancel"));
  QPushButton* keep = box->addButton(QStringLiteral("Continuer l'événement"), QMessageBox::RejectRole);
  keep->setObjectName(QStringLiteral("keepEvent"));
  // Enter and Escape both keep the event; stopping it takes a deliberate choice of the other
  // button.
  box->setDefaultButton(keep);
  box->setEscapeButton(keep);
  // Kept so that redraw() can dismiss the question when the event ends by another way.
  question_ = box;
  // The answer comes back through the dialog: the window never waits on it.
  connect(box, &QMessageBox::finished, this, [this, box, stop] {
    // That dismissal also arrives here, but the clicked button is then not the stop one, so
    // nothing is cancelled.
    const bool cancel = box->clickedButton() == stop;
    // Cleared before the dialog goes, so that askCancel() can open a new one and redraw() does not
    // reach for a box about to be deleted.
    question_ = nullptr;
    box->deleteLater();
    // Once the question's click has returned: ending the event replaces this screen, the question with it.
    if (cancel) QMetaObject::invokeMethod(&parts_.events, &EventController::cancel, Qt::QueuedConnection);
  });
  box->open();
}
