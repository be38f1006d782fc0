/*
 * Shows the inserted card, the work in progress and the disks to eject in one narrow window, and
 * starts an import from it. Clicks go to the models, services or actions handed in; the models
 * answer with signals, which scheduleRefresh() gathers into one refresh(). That redraws the three
 * sections from the models' present state and fits the height to them. The panel itself keeps
 * little state: mainly whether a redraw is queued and whether Return may import, the latter worked
 * out anew by each redraw of the card. While it is shown, an application-wide event filter closes
 * it on outside presses and handles the quit keys.
 */
#include "app/screens/menubar/menu_bar_panel.h"

#include "common/french_counts.h"
#include "common/french_dates.h"

#include "app/ai/ai_describer.h"
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/import/card_intake_controller.h"
#include "app/import/import_screen_services.h"
#include "app/screens/import/eject_button.h"
#include "app/screens/import/lent_view.h"
#include "app/menubar/menu_bar_activity.h"
#include "app/screens/menubar/library_owed_copies.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/status_light.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"
#include "common/edition.h"
#include "common/shown_name.h"
#include "core/ingest/camera_clock.h"
#include "core/ingest/photo_pairs.h"
#include "core/volumes/twin_disks.h"
#include "platform/app_paths.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QColor colourOf(MenuBarActivity::Tone tone) {
  switch (tone) {
    case MenuBarActivity::Tone::green: return Theme::greenDot();
    case MenuBarActivity::Tone::orange: return Theme::orange();
    case MenuBarActivity::Tone::red: return Theme::red();
    case MenuBarActivity::Tone::accent: return Theme::accent();
    case MenuBarActivity::Tone::grey: return Theme::secondary();
  }
  // Reached only by a value outside the cases above; without a default in the switch, a compiler
  // can warn when a new tone has no colour.
  return Theme::secondary();
}

QWidget* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  Theme::setColour(line, Theme::border());
  return line;
}

// A footer button: the symbol at 12 over the title at 9, 50 by 32, the whole rectangle clickable.
QPushButton* footerButton(const QString& symbol, const QString& title, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setFlat(true);
  b->setFixedSize(50, 32);
  // The button has no text of its own, as the title is in a child label, so assistive technology
  // needs the name set here.
  b->setAccessibleName(title);
  auto* v = new QVBoxLayout(b);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  auto* icon = new QLabel(b);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(Icons::pixmap(symbol, 12, Theme::secondary(), b->devicePixelRatioF()));
  auto* label = Theme::label(title, {.size = 9, .colour = Theme::secondary(), .plain = true}, b);
  label->setAlignment(Qt::AlignCenter);
  for (QLabel* l : {icon, label}) {
    // The labels lie on top of the button; letting the mouse through makes the button itself the
    // target wherever the pointer is.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->addWidget(l);
  }
  return b;
}

// A segmented control without a title: checkable buttons side by side, one chosen at a time, drawn as the import
// screen draws its own; the focused segment is outlined for the keyboard.
QWidget* segmented(QButtonGroup* group, const QList<std::pair<int, QString>>& options, QWidget* parent) {
  // The first half of each option is its id in the group: idClicked hands it back on a click, and
  // button(id) finds the segment again when the panel is redrawn.
  auto* row = new QWidget(parent);
  row->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid transparent; padding: 3px 12px; }"
                     "QPushButton:checked { background: %3; color: %4; }"
                     "QPushButton:focus { border-color: %2; }"
                     "QPushButton#first { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
                     "QPushButton#last { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }")
          .arg(Theme::css(Theme::field()), Theme::css(Theme::text()), Theme::css(Theme::accent()),
               Theme::css(Theme::bg())));
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(1);
  for (int i = 0; i < options.size(); ++i) {
    auto* b = new QPushButton(options[i].second, row);
    // The name selects the style rule that rounds the outer corners; the segments between the two
    // ends get no name and stay square.
    b->setObjectName(i == 0 ? QStringLiteral("first") : i == options.size() - 1 ? QStringLiteral("last") : QString());
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setFont(Theme::font(12));
    b->setCursor(Qt::PointingHandCursor);
    group->addButton(b, options[i].first);
    h->addWidget(b);
  }
  group->setExclusive(true);
  return row;
}

// Empties a layout before its rows are rebuilt. Only widgets placed directly in it are deleted,
// not those of a nested layout, so each row must be added as one widget. They go at once rather
// than with deleteLater(), so blockerTexts() and activityTexts() find the new rows alone.
void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

}  // namespace

// Builds the fixed widgets once, from top to bottom; later redraws change their text and
// visibility. The connections and setOwedCopies() come last because the latter runs a first
// refresh(), which touches the widgets of all three sections.
MenuBarPanel::MenuBarPanel(Parts parts, ImportScreenServices& services, Actions actions, QWidget* parent)
    // A tool window rather than a popup: assistive technology lists it among the application's windows. It still
    // goes away like a popup, when another window takes the focus or on Escape.
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint),
      parts_(parts),
      services_(services),
      actions_(std::move(actions)) {
  setObjectName(QStringLiteral("menuBarPanel"));
  setWindowTitle(QStringLiteral("Panneau de ") + Edition::name);
  setAccessibleName(windowTitle());
  setFixedWidth(320);
  setAutoFillBackground(true);
  setFrameShape(QFrame::StyledPanel);
  QPalette p = palette();
  p.setColor(QPalette::Window, Theme::panel());
  setPalette(p);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  // The card section.
  card_ = new QWidget(this);
  auto* c = new QVBoxLayout(card_);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(12);
  c->addWidget(Theme::label(QStringLiteral("Carte détectée"),
                            {.size = 11, .weight = QFont::Bold, .colour = Theme::accent(), .plain = true}, card_));
  auto* titleBlock = new QVBoxLayout;
  titleBlock->setSpacing(2);
  cardTitle_ =
      Theme::label(QString(), {.size = 14, .weight = QFont::DemiBold, .colour = Theme::text(), .plain = true}, card_);
  cardTitle_->setObjectName(QStringLiteral("cardTitle"));
  cardSummary_ =
      Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, card_);
  cardSummary_->setObjectName(QStringLiteral("cardSummary"));
  titleBlock->addWidget(cardTitle_);
  titleBlock->addWidget(cardSummary_);
  c->addLayout(titleBlock);
  clockWarning_ = Theme::label(QString(), {.size = 11, .colour = Theme::orange(), .wrap = true, .plain = true}, card_);
  c->addWidget(clockWarning_);
  auto* projectTitle = new SectionLabel(QStringLiteral("Projet"), card_);
  c->addWidget(projectTitle);
  // The project field is lent by the projects' screens; its place stays empty until they give it.
  projectField_ = new LentView(card_);
  projectField_->setObjectName(QStringLiteral("projectField"));
  projectField_->setMaximumHeight(130);
  c->addWidget(projectField_);
  raw_ = new QButtonGroup(this);
  rawRow_ = segmented(raw_, {{1, QStringLiteral("RAW seulement")}, {0, QStringLiteral("RAW + JPEG/HEIF")}}, card_);
  rawRow_->setObjectName(QStringLiteral("rawChoice"));
  // idClicked comes from a click and not from setChecked(), so redrawCard() can show the present
  // choice without writing it back to the model.
  connect(raw_, &QButtonGroup::idClicked, this, [this](int id) { parts_.intake.setRawOnly(id == 1); });
  c->addWidget(rawRow_);
  c->addWidget(new SectionLabel(QStringLiteral("Copies"), card_));
  diskCount_ = new QButtonGroup(this);
  diskCountRow_ = segmented(diskCount_, {{2, QStringLiteral("2 disques")}, {1, QStringLiteral("1 disque")}}, card_);
  connect(diskCount_, &QButtonGroup::idClicked, this, [this](int id) { parts_.cards.setTwoDisks(id == 2); });
  c->addWidget(diskCountRow_);
  diskCaption_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .plain = true}, card_);
  c->addWidget(diskCaption_);
  // Two lines are enough: redrawCard() makes at most one for videos and sound and one for photos.
  for (int i = 0; i < 2; ++i) {
    QLabel* row = Theme::label(QString(), {.size = 11, .colour = Theme::secondary(), .plain = true}, card_);
    row->setObjectName(QStringLiteral("destination%1").arg(i));
    destinations_.append(row);
    c->addWidget(row);
  }
  probing_ = new QProgressBar(card_);
  probing_->setAccessibleName(QStringLiteral("Lecture de la carte"));
  probing_->setTextVisible(false);
  probing_->setFixedHeight(4);
  c->addWidget(probing_);
  import_ = new QPushButton(QStringLiteral("Importer"), card_);
  import_->setObjectName(QStringLiteral("importButton"));
  import_->setFont(Theme::font(14, QFont::Bold));
  import_->setMinimumHeight(34);
  import_->setAutoDefault(false);
  c->addWidget(import_);
  connect(import_, &QPushButton::clicked, this, [this] { services_.startImport(); });
  moreOptions_ = new QPushButton(QStringLiteral("Plus d'options…"), card_);
  moreOptions_->setFlat(true);
  moreOptions_->setFont(Theme::font(11));
  moreOptions_->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; border: none; text-align: left; }").arg(Theme::accent().name()));
  const QString moreHelp =
      QStringLiteral("Choisir les plans, renommer, le nom du dossier… dans la fenêtre Importer, sur la même carte.");
  moreOptions_->setToolTip(moreHelp);
  HelpBubble::attach(moreOptions_, QStringLiteral("moreOptions"));
  connect(moreOptions_, &QPushButton::clicked, this, [this] {
    if (actions_.open) actions_.open(Screen::importer);
  });
  c->addWidget(moreOptions_, 0, Qt::AlignLeft);
  chooseProject_ =
      Theme::label(QStringLiteral("Choisis un projet."), {.size = 11, .colour = Theme::orange(), .plain = true}, card_);
  c->addWidget(chooseProject_);
  formatable_ = Theme::label(QStringLiteral("Carte entièrement sauvegardée : formatable ✓"),
                             {.size = 11, .colour = Theme::green(), .plain = true}, card_);
  c->addWidget(formatable_);
  // Rows whose number changes get a container of their own, here as for the activity and the
  // disks, so that clear() can empty it without touching the fixed widgets around it.
  blockers_ = new QWidget(card_);
  blockersLayout_ = new QVBoxLayout(blockers_);
  blockersLayout_->setContentsMargins(0, 0, 0, 0);
  blockersLayout_->setSpacing(4);
  c->addWidget(blockers_);
  c->addWidget(divider(card_));
  column->addWidget(card_);

  activity_ = new QWidget(this);
  activity_->setObjectName(QStringLiteral("activity"));
  activityLayout_ = new QVBoxLayout(activity_);
  activityLayout_->setContentsMargins(0, 0, 0, 0);
  activityLayout_->setSpacing(8);
  column->addWidget(activity_);

  eject_ = new QWidget(this);
  ejectLayout_ = new QVBoxLayout(eject_);
  ejectLayout_->setContentsMargins(0, 0, 0, 0);
  ejectLayout_->setSpacing(6);
  column->addWidget(eject_);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(2);
  openMain_ = footerButton(QStringLiteral("macwindow"), QStringLiteral("Ouvrir"), this);
  search_ = footerButton(QStringLiteral("magnifyingglass"), QStringLiteral("Chercher"), this);
  connect(openMain_, &QPushButton::clicked, this, [this] {
    if (actions_.open) actions_.open(Screen::importer);
  });
  connect(search_, &QPushButton::clicked, this, [this] {
    if (actions_.open) actions_.open(Screen::library);
  });
  footer->addWidget(openMain_);
  footer->addWidget(search_);
  footer->addStretch(1);
  menu_ = new QToolButton(this);
  menu_->setObjectName(QStringLiteral("panelMenu"));
  menu_->setIcon(Icons::icon(QStringLiteral("gearshape"), Theme::secondary()));
  menu_->setIconSize(QSize(12, 12));
  menu_->setAutoRaise(true);
  menu_->setPopupMode(QToolButton::InstantPopup);
  menu_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  menu_->setToolTip(QStringLiteral("Réglages, aide, quitter"));
  menu_->setAccessibleName(QStringLiteral("Réglages, aide, quitter"));
  HelpBubble::attach(menu_, QString(), QStringLiteral("Réglages, aide, quitter"));
  auto* menu = new QMenu(menu_);
  // Takes the address of a member of actions_, not a copy, so the function is looked up when the
  // entry is chosen. The address stays good because actions_ lives as long as the panel that owns
  // the menu. The panel hides before the action runs, so it is out of the way of a window the
  // action opens.
  auto add = [&](const QString& symbol, const QString& title, std::function<void()>* action) {
    QAction* a = menu->addAction(symbol.isEmpty() ? QIcon() : Icons::icon(symbol), title);
    connect(a, &QAction::triggered, this, [this, action] {
      hide();
      if (*action) (*action)();
    });
    return a;
  };
  QAction* settings = add(QStringLiteral("gearshape"), QStringLiteral("Réglages…"), &actions_.openSettings);
  // Settings is the one entry hidden when its action is empty, and this is decided once, here. The
  // other entries stay in the menu and do nothing but hide the panel when theirs is empty.
  settings->setVisible(bool(actions_.openSettings));
  add(QStringLiteral("arrow.clockwise"), QStringLiteral("Relire les disques branchés"), &actions_.rescanMounted);
  add(QStringLiteral("questionmark.circle"), QStringLiteral("Aide de Vantel"), &actions_.openHelp);
  menu->addSeparator();
  quit_ = add(QString(), QStringLiteral("Quitter Vantel"), &actions_.quit);
  // eventFilter() compares key presses with this shortcut, so changing it here changes both what
  // the menu shows and what the panel answers to.
  quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  menu_->setMenu(menu);
  footer->addWidget(menu_);
  column->addLayout(footer);

  // Each source only queues a redraw. One change in the application can set off several of these
  // signals, and they then cost a single refresh().
  auto queue = [this] { scheduleRefresh(); };
  CardsModel& cards = parts_.cards;
  for (auto s : {&CardsModel::cardChanged, &CardsModel::cardsWaitingChanged, &CardsModel::selectedProjectChanged,
                 &CardsModel::twoDisksChanged})
    connect(&cards, s, this, queue);
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, queue);
  connect(&parts_.imports, &ImportsModel::copyWorkChanged, this, queue);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, queue);
  connect(&parts_.disks, &DisksModel::scansChanged, this, queue);
  connect(&parts_.library, &LibraryModel::eventChanged, this, queue);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, queue);
  connect(&parts_.events, &EventController::changed, this, queue);
  connect(&parts_.share, &EventShare::changed, this, queue);
  connect(&parts_.share, &EventShare::stationsChanged, this, queue);
  connect(&parts_.describer, &AIDescriber::runningChanged, this, queue);
  connect(&parts_.describer, &AIDescriber::statusChanged, this, queue);
  connect(&services_, &ImportScreenServices::changed, this, queue);
  setOwedCopies(new LibraryOwedCopies(parts_.projects, &parts_.backups, this));
  // The lent project field and the eject rows come after the footer in the making: Tab still reads top to bottom.
  TabOrder::keep(this);
}

// Replaces the source of the owed-copies row; null is accepted and leaves the row out. The old
// source is disconnected first, so it can no longer ask for a redraw, and it is deleted only when
// the panel is its parent: any other source remains its owner's business.
void MenuBarPanel::setOwedCopies(OwedCopies* source) {
  if (owed_ && owed_ != source) {
    disconnect(owed_, nullptr, this, nullptr);
    if (owed_->parent() == this) owed_->deleteLater();  // the panel's own default
  }
  owed_ = source;
  if (owed_) connect(owed_, &OwedCopies::changed, this, [this] { scheduleRefresh(); });
  refresh();
}

// Puts the redraw off to the next turn of the event loop and folds the requests made until then
// into it. It also means that a row is not deleted from inside the signal that asked for the
// redraw, which may come from that very row.
void MenuBarPanel::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the redraw, so a change signalled during refresh() queues another one instead
    // of being lost.
    refreshQueued_ = false;
    refresh();
  });
}

// Falls back to one disk when no event is open and the backup disk has no destination at the
// moment. It stands apart from refresh() so that it applies on opening: run at each redraw, it
// would undo a choice of two disks made while the panel is open.
void MenuBarPanel::aboutToShow() {
  if (!parts_.library.event() && !parts_.disks.destination(parts_.disks.backup()) && parts_.cards.twoDisks())
    parts_.cards.setTwoDisks(false);
}

void MenuBarPanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  qApp->installEventFilter(this);  // a press in another window of the application closes it, as it did a popup
  refresh();
}

// Pairs with showEvent(): the filter sees the events of the whole application, so it is in place
// only while the panel is shown.
void MenuBarPanel::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  QFrame::hideEvent(event);
}

// Runs for each event of the application while the panel is shown, so it returns early for objects
// that are not widgets. Returning false lets the event go on to its target; only the quit keys are
// kept back.
bool MenuBarPanel::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return false;
  QWidget* w = static_cast<QWidget*>(watched)->window();
  // A popup is a window of its own, so the panel's menu would count as outside; it is recognised
  // by its parent widget, which lies within the panel.
  const bool here = w == this || (w->windowType() == Qt::Popup && isAncestorOf(w->parentWidget()));
  // The press is not swallowed: the same click closes the panel and still acts on what lies under
  // it.
  if (event->type() == QEvent::MouseButtonPress && !here) hide();
  // The main window's quit answers the same keys in every window: with two owners Qt runs neither. Here the keys
  // are this entry's alone.
  if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && here) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (QKeySequence(key->keyCombination()) == quit_->shortcut()) {
      // The keys arrive twice. Accepting the ShortcutOverride tells Qt not to look for a shortcut
      // and to send an ordinary KeyPress instead; that second event is the one that quits.
      event->accept();
      // Keys held down repeat the KeyPress; the repeats are swallowed without triggering quit
      // again.
      if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
        if (w != this) w->close();  // the panel's own menu, open
        quit_->trigger();
      }
      return true;
    }
  }
  return false;
}

// In the order on screen, two disks first; the ids given to button() are the numbers of disks.
QList<QPushButton*> MenuBarPanel::diskCountButtons() const {
  return {qobject_cast<QPushButton*>(diskCount_->button(2)), qobject_cast<QPushButton*>(diskCount_->button(1))};
}

// In the order on screen: id 1 is RAW alone, id 0 is both formats.
QList<QPushButton*> MenuBarPanel::rawChoiceButtons() const {
  return {qobject_cast<QPushButton*>(raw_->button(1)), qobject_cast<QPushButton*>(raw_->button(0))};
}

// Redraws everything from the models, then fits the window. activate() makes the layout take in
// the rows just added or hidden before it is measured. The height is asked for a width of 320
// because wrapped labels grow taller as the width shrinks, and a plain size hint would not settle
// that.
void MenuBarPanel::refresh() {
  redrawCard();
  redrawActivity();
  redrawEject();
  // 320 wide, as tall as its rows.
  layout()->activate();
  resize(320, layout()->totalHeightForWidth(320));
}

void MenuBarPanel::redrawCard() {
  const std::optional<DetectedCard>& shown = parts_.cards.card();
  card_->setVisible(shown.has_value());
  // Cleared before the early return, so that Return cannot start an import once the card has gone.
  returnStarts_ = false;
  if (!shown) return;
  const DetectedCard& card = *shown;
  const QList<CardFile>& files = card.inspection.files;

  QString title = ShownName::of(card.volumeName);
  if (card.inspection.suggestedCamera) title += QStringLiteral(" · ") + *card.inspection.suggestedCamera;
  cardTitle_->setText(title);
  const DetectedCard::Count n = card.count();
  qint64 size = 0;
  std::optional<QDateTime> first;
  // Both the day in the summary and the clock warning use these dates, which take the card's clock
  // offset into account, rather than the raw ones in card.infos.
  const QHash<QString, MediaInfo> dates = CameraClock::shifted(card.infos, files, card.clockOffset);
  QList<QDateTime> captureDates;
  for (const CardFile& f : files) {
    size += f.size;
    // Sidecars count in the size, added just above, but not in the dates.
    if (f.kind == MediaKind::sidecar) continue;
    const auto it = dates.constFind(f.path);
    const std::optional<QDateTime> taken = it != dates.constEnd() ? it->captureDate : std::nullopt;
    // The clock warning judges real capture dates of videos and photos only. Sound files, and the
    // modification times used as a fallback below, count just for the earliest day.
    if (taken && (f.kind == MediaKind::video || f.kind == MediaKind::photo)) captureDates.append(*taken);
    const QDateTime d = taken.value_or(f.modified);
    if (!first || d < *first) first = d;
  }
  // A raw photo and its JPEG or HEIF twin are one shot.
  const PhotoPairs::Shots shots = PhotoPairs::shots(files);
  // Fewer shots than files means that some photos were paired. With 3 videos, 1 sound file and 10
  // raw photos each with a JPEG, the files number 24 and the shots 14, so the line says 14 - 3 - 1
  // = 10 « prises ». Without pairs the two counts are equal and the plain number of photos is
  // shown.
  const QString photos =
      shots.count < n.video + n.photo + n.audio
          ? QString::number(shots.count - n.video - n.audio) + QStringLiteral(" prises (") + shots.formats + u')'
          : QString::number(n.photo) + QStringLiteral(" photos");
  QString summary = QString::number(n.video) + QStringLiteral(" vidéos · ") + photos + QStringLiteral(" · ") +
                    FrenchCounts::bytes(size);
  if (first) summary += QStringLiteral(" · ") + FrenchDates::cardDay(*first);
  cardSummary_->setText(summary);
  const QString warning =
      CameraClock::warning(captureDates, QDateTime::currentDateTime(), parts_.library.event().has_value())
          .value_or(QString());
  clockWarning_->setText(warning);
  clockWarning_->setVisible(!warning.isEmpty());

  projectField_->update(true, QString(), services_.views.projectField);

  // The choice has a meaning only when the card holds twins, so the row is hidden otherwise.
  rawRow_->setVisible(!PhotoPairs::twins(files).isEmpty());
  raw_->button(services_.rawOnly(card) ? 1 : 0)->setChecked(true);

  const bool inEvent = parts_.library.event().has_value();
  diskCount_->button(parts_.cards.twoDisks() ? 2 : 1)->setChecked(true);
  // During an event the number of disks is shown but cannot be changed from here.
  diskCountRow_->setEnabled(!inEvent);
  diskCaption_->setText(parts_.cards.twoDisks() ? QStringLiteral("Travail + Sauvegarde")
                                                : QStringLiteral("Travail seulement (une seule copie)"));

  // No plan is a normal state: the destinations are then hidden, the button is disabled and «
  // Choisis un projet. » appears.
  const std::optional<IngestPlan> plan = services_.plan(card);
  const std::optional<VolumeIdentity> work = parts_.disks.work();
  struct Row {
    QString words, disk, mark, folders;  // « Vidéos → », the disk's name, « · 3f2a » beside a twin, the path
  };
  QList<Row> rows;
  if (plan && work) {
    const PlannedCopy* av = nullptr;
    const PlannedCopy* photo = nullptr;
    // The first copy of each kind stands for all of them, so the line names one folder even when
    // the plan spreads the files over several. Sound files share the line of the videos.
    for (const PlannedCopy& copy : plan->copies) {
      if (!av && (copy.source.kind == MediaKind::video || copy.source.kind == MediaKind::audio)) av = &copy;
      if (!photo && copy.source.kind == MediaKind::photo) photo = &copy;
    }
    const QString shown = TwinDisks::besidePlugged(work->name, work->uuid, parts_.disks.volumes());
    // Cuts the name off the front to keep what tells the twin apart: « T7 · 3f2a » for a disk
    // named « T7 » leaves « · 3f2a ». With no twin, nothing is left but the separator. This relies
    // on besidePlugged() starting its answer with the unchanged name.
    const QString mark = shown.mid(work->name.size()) + QStringLiteral(" · ");
    const QString project = plan->project.folderName() + u'/';
    if (av) rows.append({QStringLiteral("Vidéos → "), work->name, mark, project + av->folder() + u'/'});
    if (photo) rows.append({QStringLiteral("Photos → "), work->name, mark, project + photo->folder() + u'/'});
  }
  for (int i = 0; i < destinations_.size(); ++i) {
    destinations_[i]->setVisible(i < rows.size());
    if (i >= rows.size()) continue;
    // The path is shortened before the disk's name; a name too long to leave the path a third of the line is
    // shortened itself, never the mark after it that tells two disks of one name apart.
    constexpr int width = 288;
    // The width of 288 is the panel's 320 less its two margins of 16; changing either one means
    // changing this too.
    const QFontMetrics metrics = destinations_[i]->fontMetrics();
    const Row& row = rows[i];
    QString head = row.words + row.disk + row.mark;
    // The path is owed 288 / 3 = 96, so the head may take 192. A head of 230 leaves only 58: if
    // the words and the mark take 70, the name is cut to 192 - 70 = 122 and the path gets its 96
    // back. A head of 150 is left whole and the path has 138.
    if (width - metrics.horizontalAdvance(head) < width / 3) {
      const int nameRoom = width - width / 3 - metrics.horizontalAdvance(row.words + row.mark);
      head = row.words + metrics.elidedText(row.disk, Qt::ElideMiddle, std::max(0, nameRoom)) + row.mark;
    }
    const int room = std::max(0, width - metrics.horizontalAdvance(head));
    destinations_[i]->setText(head + metrics.elidedText(row.folders, Qt::ElideMiddle, room));
  }

  probing_->setVisible(card.probing);
  // A range from 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
  // The value is capped to match, since QProgressBar ignores a value beyond its range.
  probing_->setRange(0, qMax(1, int(files.size())));
  probing_->setValue(qMin(card.probed, qMax(1, int(files.size()))));

  const QStringList blockers = plan ? services_.blockers(*plan) : QStringList();
  // Both tests are needed: without a plan the list of blockers is empty too, and would look like a
  // card ready to import.
  const bool ready = plan && blockers.isEmpty();
  import_->setEnabled(ready);
  // The style sheet has no rule for the disabled state, so the fainter background is set by hand,
  // together with setEnabled().
  import_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: rgb(26, 15, 8); border-radius: 8px; }")
                             .arg(Theme::css(Theme::accent(), ready ? 1.0 : 0.35)));
  // Stricter than the button: with another card waiting, a click still imports, but Return does
  // not. keyPressEvent() reads this flag.
  returnStarts_ = ready && parts_.cards.cardsWaiting().isEmpty();
  chooseProject_->setVisible(!plan);

  // The card may be called formatable only when the plan has nothing left to copy and the number
  // of saved copies is known and at least 2. With nothing left but a single copy, the line stays
  // hidden and the blockers are shown instead.
  const std::optional<int> saved = plan ? services_.savedCopies(card) : std::nullopt;
  const bool nothingLeft = plan && plan->copies.isEmpty();
  const bool fullySaved = nothingLeft && saved && *saved >= 2;
  formatable_->setVisible(fullySaved);
  // The old reasons are removed even when none will be shown, so blockerTexts() never returns
  // those of an earlier state.
  clear(blockersLayout_);
  if (!fullySaved)
    for (const QString& b : blockers)
      blockersLayout_->addWidget(
          Theme::label(b, {.size = 11, .colour = Theme::red(), .wrap = true, .plain = true}, blockers_));
  blockers_->setVisible(!fullySaved && !blockers.isEmpty());
}

QStringList MenuBarPanel::blockerTexts() const {
  QStringList out;
  for (QLabel* l : blockers_->findChildren<QLabel*>()) out.append(l->text());
  return out;
}

// Rebuilds the whole section from the models, in a fixed order: running imports, the queue, the
// last cards, the event's stations, owed copies, background copies, disk scans and descriptions.
// No row is kept between two calls, so nothing outside may hold a pointer to one.
void MenuBarPanel::redrawActivity() {
  clear(activityLayout_);
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  const QList<ImportJob> running = MenuBarActivity::running(jobs);
  const QList<ImportJob> waiting = MenuBarActivity::waiting(jobs);
  const QList<MenuBarActivity::Light> last = MenuBarActivity::lastCards(jobs);
  MenuBarActivity::Situation s;
  s.runningOrWaiting = !running.isEmpty() || !waiting.isEmpty();
  s.finishedJobs = !last.isEmpty();
  s.event = parts_.library.event().has_value();
  s.scanning = !parts_.disks.scans().isEmpty();
  s.card = parts_.cards.card().has_value();
  s.describing = parts_.describer.running();
  auto light = [this](const MenuBarActivity::Light& l) {
    activityLayout_->addWidget(new StatusLight(colourOf(l.tone), l.title, l.detail, activity_));
  };

  // There is no return after this row: what the situation does not cover, such as owed copies and
  // background copies, is still drawn below it.
  if (MenuBarActivity::empty(s)) {
    auto* row = new QWidget(activity_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setPixmap(Icons::pixmap(QStringLiteral("sdcard"), 14, Theme::secondary(), devicePixelRatioF()));
    h->addWidget(icon);
    h->addWidget(Theme::label(QStringLiteral("Rien en cours. Branche une carte."),
                              {.size = 12, .colour = Theme::secondary(), .plain = true}, row),
                 1);
    activityLayout_->addWidget(row);
  }
  // Read once, so the captions of all running imports are reckoned from the same instant.
  const QDateTime now = QDateTime::currentDateTime();
  for (const ImportJob& j : running) {
    auto* block = new QWidget(activity_);
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->addWidget(Theme::label(j.title,
                                 {.size = 12, .weight = QFont::DemiBold, .colour = Theme::text(), .plain = true},
                                 block),
                    1);
    // An import with no percentage to give shows its title alone.
    if (const std::optional<int> p = MenuBarActivity::percent(j.progress)) {
      QLabel* pc = Theme::label(QString::number(*p) + QStringLiteral(" %"),
                                {.size = 12, .colour = Theme::text(), .plain = true}, block);
      QFont f = pc->font();
      // The hint guides Qt to another fixed-width font when the family named below is not
      // installed.
      f.setStyleHint(QFont::Monospace);
      f.setFamily(QStringLiteral("DejaVu Sans Mono"));
      pc->setFont(f);
      head->addWidget(pc);
    }
    v->addLayout(head);
    auto* bar = new QProgressBar(block);
    bar->setAccessibleName(QStringLiteral("Progression : ") + j.title);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // A total of at least 1 avoids a division by zero when the import has no progress yet or
    // reports no bytes; the bar then stands at 0.
    const qint64 total = j.progress ? qMax<qint64>(j.progress->bytesTotal, 1) : 1;
    const qint64 done = j.progress ? j.progress->bytesDone : 0;
    // Scaled to per mille: byte counts do not fit the bar's int.
    bar->setRange(0, 1000);
    // 3,000,000,000 bytes of 12,000,000,000 give 250, a quarter of the bar. The multiplication is
    // done in double, and only the small result is turned into an int.
    bar->setValue(int(double(done) * 1000 / double(total)));
    v->addWidget(bar);
    v->addWidget(Theme::label(MenuBarActivity::caption(j, now),
                              {.size = 11, .colour = Theme::secondary(), .plain = true}, block));
    activityLayout_->addWidget(block);
  }
  // Waiting cards are only counted, in one row, and not listed by name.
  if (!waiting.isEmpty()) {
    auto* row = new QWidget(activity_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setPixmap(Icons::pixmap(QStringLiteral("list.number"), 14, Theme::secondary(), devicePixelRatioF()));
    h->addWidget(icon);
    h->addWidget(Theme::label(QString::number(waiting.size()) + QStringLiteral(" carte(s) dans la file"),
                              {.size = 12, .colour = Theme::secondary(), .plain = true}, row),
                 1);
    activityLayout_->addWidget(row);
  }
  // The event's cards when it has some, else the finished jobs.
  const EventController& events = parts_.events;
  const QList<MenuBarActivity::Light> cards =
      s.event && !events.cards().isEmpty()
          ? MenuBarActivity::eventCards(events.cards(), [&events](const EventCard& c) { return events.stateText(c); })
          : last;
  if (!cards.isEmpty()) {
    activityLayout_->addWidget(new SectionLabel(QStringLiteral("Dernières cartes"), activity_));
    for (const MenuBarActivity::Light& l : cards) light(l);
  }
  if (s.event) {
    EventShare& share = parts_.share;
    // The row for the central station needs both the « monteur » role and a known status; with
    // either missing it is left out, while the station rows below do not depend on the role.
    if (parts_.settings.settings().eventRole == StationRole::monteur && share.status())
      light(MenuBarActivity::centralRow(*share.status()));
    // The share's own clock is used when it has one, the system's UTC time otherwise, and one
    // reading serves all the station rows.
    const QDateTime at = share.services().now ? share.services().now() : QDateTime::currentDateTimeUtc();
    for (const MenuBarActivity::Light& l : MenuBarActivity::stationRows(share.stations(), at)) light(l);
  }
  if (owed_)
    if (const std::optional<MenuBarActivity::Light> owed =
            MenuBarActivity::owedCopies(owed_->pending(), owed_->problem()))
      light(*owed);
  for (const MenuBarActivity::Light& l : MenuBarActivity::backgroundJobs(parts_.imports.copyWork())) light(l);
  for (const DisksModel::ScanState& scan : parts_.disks.scans())
    light(MenuBarActivity::scan({scan.uuid, scan.phase, scan.filesSeen, scan.thumbsDone, scan.thumbsTotal},
                                parts_.disks.volumes()));
  if (const std::optional<MenuBarActivity::Light> d =
          MenuBarActivity::describing(parts_.describer.running(), parts_.describer.status()))
    light(*d);
  // Added whatever came before, so the section keeps its line above the disks or the footer even
  // with no other row.
  activityLayout_->addWidget(divider(activity_));
}

// Labels that hold just an icon have no text and are skipped, so the list contains only words,
// including the section's title.
QStringList MenuBarPanel::activityTexts() const {
  QStringList out;
  for (QLabel* l : activity_->findChildren<QLabel*>())
    if (!l->text().isEmpty()) out.append(l->text());
  return out;
}

// Lists the disks that can be ejected from here. They are gathered before anything is drawn, so
// that without one the section disappears along with its divider.
void MenuBarPanel::redrawEject() {
  clear(ejectLayout_);
  QList<VolumeIdentity> disks;
  // Leaves out network volumes, disks not mounted and those mounted outside the application's
  // mount roots. rootPath is optional, so its test must stay ahead of the one that reads it.
  for (const VolumeIdentity& d : parts_.disks.externalDisks())
    if (!d.isNetwork() && d.isMounted && d.rootPath && AppPaths::underMountRoots(*d.rootPath)) disks.append(d);
  eject_->setVisible(!disks.isEmpty());
  if (disks.isEmpty()) return;
  ejectLayout_->addWidget(divider(eject_));
  for (const VolumeIdentity& d : disks) {
    auto* row = new QWidget(eject_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(Icons::pixmap(QStringLiteral("externaldrive"), 14, Theme::secondary(), devicePixelRatioF()));
    h->addWidget(icon);
    h->addWidget(Theme::label(parts_.intake.shownName(d), {.size = 12, .colour = Theme::text(), .plain = true}, row),
                 1);
    auto* button = new EjectButton(parts_.intake, d, false, row);
    // Set only when the button has no name yet, so a name that EjectButton gives itself is kept.
    if (button->button()->accessibleName().isEmpty())
      button->button()->setAccessibleName(QStringLiteral("Éjecter ") + d.name);
    h->addWidget(button);
    ejectLayout_->addWidget(row);
  }
}

// ActivationChange comes on gaining the focus as well as on losing it, hence the test of
// isActiveWindow(). This covers other applications' windows, whose mouse presses eventFilter()
// does not see.
void MenuBarPanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // Its own menu open keeps it; any other window taking the focus closes it.
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() &&
      !QApplication::activePopupWidget())
    hide();
}

void MenuBarPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    hide();
    event->accept();
    return;
  }
  // Return imports the card, unless another card waits its turn or a text field is being typed in.
  const bool plainReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  // Enter on the numeric keypad carries KeypadModifier, which is masked out above so that it
  // counts as plain. The key is accepted even when it starts nothing, so it goes no further; with
  // Shift, Ctrl or Alt it is left to QFrame.
  if (plainReturn) {
    if (returnStarts_ && !qobject_cast<QLineEdit*>(focusWidget())) services_.startImport();
    event->accept();
    return;
  }
  QFrame::keyPressEvent(event);
}
