/*
 * Shows an event's clips one at a time, to be kept, rejected or passed over. The loader fills
 * rows_ and marks_; scoped() narrows the rows to the chosen folder, shown() to the chosen filter,
 * and current() picks the one at index_. Clicks, keys and library signals change that state, then
 * call refresh() or ask redraw_ for it, and refresh() derives the widgets' contents from the state
 * again. playerFor_ and playerLoaded_ tell refresh() whether the clip needs a new player or may
 * keep the one that is running.
 */
#include "app/screens/event/triage_view.h"

#include "app/event/clips_loader.h"
#include "app/event/event_controller.h"
#include "app/event/triage_marks.h"
#include "app/model/thumbnails_model.h"
#include "app/player/player_model.h"
#include "app/model/library_model.h"
#include "app/player/preview_player.h"
#include "app/screens/event/clip_screen_frame.h"
#include "app/screens/event/clip_tiles.h"
#include "app/screens/library/library_thumbnails.h"
#include "app/screens/library/scrub_thumbnail.h"
#include "app/screens/player/player_view.h"
#include "app/screens/shell/beside_or_below.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "app/state/settings_writer.h"
#include "common/french_dates.h"
#include "core/database/app_database.h"
#include "core/events/folder_tree.h"
#include "platform/async.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// Written by the help's button and read back by refresh(); under another key, help that was
// already hidden would show again.
const QString hideShortcutsKey = QStringLiteral("hideTriageShortcuts");

// The preview's frame: black, rounded, the mark's badge in its top-right corner and the caption at its foot.
class PreviewBox : public QWidget {
 public:
  PreviewBox(QWidget* parent) : QWidget(parent) {}
  // buildPreview() fills these three in once the children exist. They are null until then, so
  // place() tests each one.
  QWidget* body = nullptr;
  QLabel* badge = nullptr;
  QLabel* caption = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    place();
  }
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    place();
  }

 public:
  // Lays the children out by hand, since no layout holds them. In a box 640 wide, a badge 80 wide
  // goes to x = 640 - 12 - 80 = 548. Raising the badge and the caption keeps them above the body,
  // which covers the whole box.
  void place() {
    if (body) body->setGeometry(rect().adjusted(0, 0, 0, 0));
    if (badge) {
      badge->adjustSize();
      badge->move(width() - 12 - badge->width(), 12);
      badge->raise();
    }
    if (caption) {
      caption->adjustSize();
      caption->move((width() - caption->width()) / 2, height() - 10 - caption->height());
      caption->raise();
    }
  }
};

// Keeps 16:9 inside whatever room it gets, centred.
class Fitted : public QWidget {
 public:
  // Takes the child over as its own, so a widget created without a parent is deleted along with
  // this one.
  Fitted(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) { child_->setParent(this); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // Tries the full width first and falls back to the full height when that is too tall. In 1000
    // × 400, the width would need a height of 562, so the child gets 711 × 400, placed at x = 144.
    QSize s(width(), width() * 9 / 16);
    if (s.height() > height()) s = QSize(height() * 16 / 9, height());
    child_->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
  }

 private:
  QWidget* child_;
};

// An empty symbol gives a button without an icon. The button refuses the focus, so clicking it
// leaves the keyboard focus where it was.
QPushButton* controlButton(const QString& symbol, const QString& text, const QColor& tint, QWidget* parent) {
  auto* b = new QPushButton(symbol.isEmpty() ? QIcon() : Icons::icon(symbol, tint), text, parent);
  b->setMinimumHeight(30);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

TriageView::TriageView(const EventParts& parts, ClipParts clips, TriageMarks& marks, QWidget* parent)
    : QWidget(parent),
      parts_(parts),
      clips_(std::move(clips)),
      triage_(marks),

      loader_(new ClipsLoader(this)),
      redraw_(this, [this] { refresh(); }) {
  // Must exist before build(), because buildStrip() hands it to the strip's delegate by reference.
  // It finds a clip's file through sourceOf(), as the preview does.
  thumbnails_ = new LibraryThumbnails(
      clips_.thumbnails.generator(), [this](const FileRow& r) { return sourceOf(r); }, this);
  setFocusPolicy(Qt::StrongFocus);
  // The connections below use strip_, which is created here.
  build();
  connect(loader_, &ClipsLoader::loaded, this, &TriageView::loaded);
  connect(thumbnails_, &LibraryThumbnails::changed, strip_->viewport(), [this] { strip_->viewport()->update(); });
  connect(&parts_.library, &LibraryModel::indexVersionChanged, this, &TriageView::reloadIfNeeded);
  // Another event may have the same index version and number of cards as the last one, so the key
  // is cleared to force a new read.
  connect(&parts_.library, &LibraryModel::eventChanged, this, [this] {
    loadedKey_.clear();
    reloadIfNeeded();
    redraw_.request();
  });
  connect(&parts_.events, &EventController::changed, this, &TriageView::reloadIfNeeded);
  ClipViews::watch(
      clips_, this, [] {},
      [this] {
        playerLoaded_ = false;  // a disk came or went: the clip on screen may play now, or no longer
        redraw_.request();
      });
  // Puts the widgets in a consistent state before any clip has been loaded; without an event, the
  // content is hidden at once.
  refresh();
}

TriageView::~TriageView() {
  loader_->cancel();
  // Playback is stopped explicitly, not left to the release of player_.
  if (player_) player_->pause();
}

// The order matters: shown() numbers the filters the same way, 0 for unmarked, 1 for kept, 2 for
// rejected and any other number for all clips. Moving a text means changing that switch too.
const QStringList& TriageView::filterTexts() {
  static const QStringList texts{QStringLiteral("À trier"), QStringLiteral("Sélection ★"), QStringLiteral("Écartés"),
                                 QStringLiteral("Tout")};
  return texts;
}

void TriageView::build() {
  const ClipScreenFrame frame = clipScreenFrame(this, 231);
  content_ = frame.content;
  buildFolderPane(frame.paneBody);
  auto* column = new QVBoxLayout(frame.main);
  column->setContentsMargins(28, 22, 28, 22);
  column->setSpacing(14);
  buildHeader(column);
  // Shares the column with clip_: refresh() shows one and hides the other, depending on whether
  // there is a current clip.
  empty_ = Theme::label(QString(), {16, QFont::Normal, Theme::secondary(), true}, frame.main);
  empty_->setObjectName(QStringLiteral("empty"));
  empty_->setAlignment(Qt::AlignCenter);
  column->addWidget(empty_, 1);

  // The clip: its preview, its name and the buttons, the keys' help and the strip.
  clip_ = new QWidget(frame.main);
  auto* clipColumn = new QVBoxLayout(clip_);
  clipColumn->setContentsMargins(0, 0, 0, 0);
  clipColumn->setSpacing(14);
  clipColumn->addWidget(buildPreview(clip_), 1);
  clipColumn->addWidget(buildControls());
  // Comes after buildControls(), because the shortcuts take the button pointers as they are at
  // this moment.
  bindKeys();
  clipColumn->addWidget(buildShortcutsHelp());
  clipColumn->addWidget(buildStrip());
  column->addWidget(clip_, 1);
}

void TriageView::buildFolderPane(QWidget* pane) {
  // Its title, then the tree, inset from the window's top as a sidebar is.
  pane->setObjectName(QStringLiteral("folderPane"));
  auto* paneColumn = new QVBoxLayout(pane);
  paneColumn->setContentsMargins(0, 14, 0, 0);
  paneColumn->setSpacing(4);
  folderTitle_ = new SectionLabel(QStringLiteral("Dossiers du tournage"), pane);
  folderTitle_->setObjectName(QStringLiteral("folderTitle"));
  folderTitle_->setContentsMargins(14, 0, 14, 4);
  paneColumn->addWidget(folderTitle_);
  folders_ = new QTreeWidget(pane);
  folders_->setAccessibleName(QStringLiteral("Dossiers du tournage"));
  folders_->setObjectName(QStringLiteral("folders"));
  folders_->setHeaderHidden(true);
  folders_->setFrameShape(QFrame::NoFrame);
  folders_->setFocusPolicy(Qt::NoFocus);
  Theme::fill(folders_, Theme::panel());
  paneColumn->addWidget(folders_, 1);
  // Each item carries its folder's path. The item for the whole shoot carries an empty one, which
  // becomes no folder at all, so scoped() lets every row through.
  connect(folders_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    const QString tag = item ? item->data(0, Qt::UserRole).toString() : QString();
    folder_ = tag.isEmpty() ? std::nullopt : std::optional<QString>(tag);
    // The old position means nothing in another folder. playerLoaded_ is left alone, so a clip
    // that is also the first one there plays on without a restart.
    index_ = 0;
    redraw_.request();
  });
}

void TriageView::buildHeader(QVBoxLayout* column) {
  QWidget* main = column->parentWidget();
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(Theme::label(QStringLiteral("Tri rapide"), {24, QFont::Bold}, main));
  counts_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary()}, main);
  counts_->setObjectName(QStringLiteral("counts"));
  titles->addWidget(counts_);
  header->addLayout(titles);
  header->addStretch(1);
  filter_ = new QButtonGroup(this);
  header->addWidget(filterSegments(filterTexts(), filter_, Qt::NoFocus, main));
  // idClicked comes from clicks and not from setChecked(), so setShow() can check a button itself
  // without being called again.
  connect(filter_, &QButtonGroup::idClicked, this, &TriageView::setShow);
  column->addLayout(header);

  breadcrumb_ = Theme::label(QString(), {12, QFont::Medium, Theme::accent(), false, true}, main);
  breadcrumb_->setObjectName(QStringLiteral("breadcrumb"));
  column->addWidget(breadcrumb_);
  progress_ = new QProgressBar(main);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(6);
  progress_->setStyleSheet(Theme::progressSheet(3));
  column->addWidget(progress_);
}

QWidget* TriageView::buildControls() {
  // The clip's name and facts are never cut under the buttons of a narrow window.
  controlRow_ = new BesideOrBelow(10, clip_);
  controlRow_->setObjectName(QStringLiteral("controlRow"));
  auto* facts = new QWidget(controlRow_);
  auto* buttons = new QWidget(controlRow_);
  controlRow_->setParts(facts, 0, {}, buttons, 1, {});
  auto* texts = new QVBoxLayout(facts);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  auto* controls = new QHBoxLayout(buttons);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(10);
  // The labels and buttons start as children of clip_; adding them to the layouts below moves them
  // into facts or buttons, the two parts that controlRow_ arranges.
  name_ = Theme::label(QString(), {14, QFont::DemiBold, Theme::text(), false, true}, clip_);
  name_->setObjectName(QStringLiteral("name"));
  detail_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary(), false, true}, clip_);
  detail_->setObjectName(QStringLiteral("detail"));
  texts->addWidget(name_);
  texts->addWidget(detail_);
  controls->addStretch(1);
  counter_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary()}, clip_);
  counter_->setObjectName(QStringLiteral("counter"));
  controls->addWidget(counter_);
  previous_ = controlButton(QStringLiteral("chevron.left"), QStringLiteral("Précédent"), Theme::text(), clip_);
  reject_ = controlButton(QStringLiteral("xmark"), QStringLiteral("Écarter"), Theme::red(), clip_);
  keep_ = controlButton(QStringLiteral("star.fill"), QStringLiteral("Garder"), Theme::bg(), clip_);
  keep_->setFont(Theme::font(13, QFont::Bold));
  keep_->setStyleSheet(
      Theme::filledButtonSheet({.radius = 6, .padding = QStringLiteral("4px 12px"), .text = Theme::bg()}));
  undo_ = controlButton(QString(), QStringLiteral("Annuler"), Theme::text(), clip_);
  next_ = controlButton(QStringLiteral("chevron.right"), QStringLiteral("Suivant"), Theme::text(), clip_);
  for (QPushButton* b : {previous_, reject_, keep_, undo_, next_}) controls->addWidget(b);
  connect(previous_, &QPushButton::clicked, this, [this] { move(-1); });
  connect(next_, &QPushButton::clicked, this, [this] { move(1); });
  // Makes a click handler for one mark value, with no value meaning that the mark is removed. The
  // clip is looked up at the click, not when the handler is made, and nothing happens when there
  // is none.
  const auto marking = [this](const std::optional<QString>& value) {
    return [this, value] {
      if (const auto c = current()) mark(*c, value);
    };
  };
  connect(reject_, &QPushButton::clicked, this, marking(EventVantel::rejected));
  connect(keep_, &QPushButton::clicked, this, marking(EventVantel::kept));
  connect(undo_, &QPushButton::clicked, this, marking(std::nullopt));
  return controlRow_;
}

void TriageView::bindKeys() {
  // The keys, without modifier, are the window's while this screen shows: a text field with the focus keeps them.
  const struct {
    QKeySequence key;
    QPushButton* button;
  } keys[] = {{QKeySequence(Qt::Key_Left), previous_},
              {QKeySequence(Qt::Key_X), reject_},
              {QKeySequence(Qt::Key_S), keep_},
              {QKeySequence(Qt::Key_U), undo_},
              {QKeySequence(Qt::Key_Right), next_}};
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(k.key, this);
    shortcut->setContext(Qt::WindowShortcut);
    QPushButton* b = k.button;
    // The key goes through click(), so it takes the same path as the mouse. A hidden button
    // ignores its key: U does nothing on an unmarked clip, and none of the five acts when there is
    // no clip to show.
    connect(shortcut, &QShortcut::activated, b, [b] {
      if (b->isVisibleTo(b->window()) && b->isVisible()) b->click();
    });
  }
  // Space has no button behind it; togglePlay() itself checks that there is something to play.
  space_ = new QShortcut(QKeySequence(Qt::Key_Space), this);
  space_->setContext(Qt::WindowShortcut);
  connect(space_, &QShortcut::activated, this, &TriageView::togglePlay);
}

QWidget* TriageView::buildShortcutsHelp() {
  shortcuts_ = new QWidget(clip_);
  shortcuts_->setObjectName(QStringLiteral("shortcuts"));
  auto* help = new QHBoxLayout(shortcuts_);
  help->setContentsMargins(0, 0, 0, 0);
  auto* helpText =
      Theme::label(QStringLiteral(
                       "Raccourcis : S garder · X écarter · U annuler · ← → passer · espace lire / pause. Les plans "
                       "gardés ont le mot-clé « sélection » : tape-le dans Rechercher pour les retrouver."),
                   {11, QFont::Normal, Theme::secondary(), true}, shortcuts_);
  help->addWidget(helpText, 1, Qt::AlignTop);
  auto* hide = new QPushButton(QStringLiteral("Masquer"), shortcuts_);
  hide->setFlat(true);
  hide->setFocusPolicy(Qt::NoFocus);
  hide->setCursor(Qt::PointingHandCursor);
  hide->setFont(Theme::font(11));
  hide->setStyleSheet(Theme::textButtonSheet(Theme::accent()));
  // Only the setting is changed here. The redraw reads it and hides the help, so refresh() stays
  // the one place that decides.
  connect(hide, &QPushButton::clicked, this, [this] {
    SettingsWriter::setInBackground(hideShortcutsKey, true);
    redraw_.request();
  });
  help->addWidget(hide, 0, Qt::AlignTop);
  return shortcuts_;
}

QWidget* TriageView::buildStrip() {
  stripTiles_ = new ClipTiles(this);
  strip_ = new QListView(clip_);
  strip_->setAccessibleName(QStringLiteral("Pellicule des plans"));
  strip_->setObjectName(QStringLiteral("strip"));
  strip_->setFlow(QListView::LeftToRight);
  strip_->setWrapping(false);
  strip_->setUniformItemSizes(true);
  strip_->setSpacing(3);
  // One row of cells and the sideways bar below it: no room, and no bar, for scrolling up and down.
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The 2 * 3 is the spacing set above, once over and once under the cells, so the two must change
  // together. With a scroll bar 14 pixels thick the strip is 54 + 6 + 14 = 74 high.
  strip_->setFixedHeight(54 + 2 * 3 + strip_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, strip_));
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setFocusPolicy(Qt::NoFocus);
  // The view's own selection is not used: refresh() tells the model which tile is the current one.
  strip_->setSelectionMode(QAbstractItemView::NoSelection);
  strip_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  Theme::clearBackground(strip_);
  strip_->setItemDelegate(new StripDelegate(*thumbnails_, strip_));
  strip_->setModel(stripTiles_);
  // A tile's row can serve as index_ because refresh() builds the tiles from shown(), in the same
  // order.
  connect(strip_, &QListView::clicked, this, [this](const QModelIndex& i) {
    if (!i.isValid()) return;
    index_ = i.row();
    redraw_.request();
  });
  return strip_;
}

// Stacks the three ways to show a clip, then gives the box its body, badge and caption to place.
// The box stays the stack's parent, which refreshPreview() relies on when it casts that parent
// back to PreviewBox.
QWidget* TriageView::buildPreview(QWidget* parent) {
  auto* box = new PreviewBox(parent);
  box->setObjectName(QStringLiteral("preview"));
  box->setMinimumHeight(200);
  preview_ = new QStackedWidget(box);
  playerView_ = new PlayerView(nullptr, preview_);
  photo_ = new QLabel(preview_);
  photo_->setAlignment(Qt::AlignCenter);
  photo_->setObjectName(QStringLiteral("photo"));
  scrub_ = new ScrubThumbnail(clips_);
  scrub_->setRadius(10);
  // The order counts: refreshPreview() reaches the thumbnail as page 2, because the page is the
  // Fitted wrapper and not scrub_ itself.
  preview_->addWidget(playerView_);
  preview_->addWidget(photo_);
  preview_->addWidget(new Fitted(scrub_, preview_));
  caption_ = Theme::label(QStringLiteral("Aperçu seulement : branche le disque de travail pour lire le plan."),
                          {12, QFont::DemiBold, QColor(Qt::white)}, box);
  caption_->setObjectName(QStringLiteral("caption"));
  caption_->setContentsMargins(8, 8, 8, 8);
  caption_->setStyleSheet(Theme::patchSheet(QColor(0, 0, 0, 153), 14));
  badge_ = new QLabel(box);
  badge_->setObjectName(QStringLiteral("badge"));
  badge_->setFont(Theme::font(13, QFont::Bold));
  box->body = preview_;
  box->badge = badge_;
  box->caption = caption_;
  return box;
}

// Gives no path when the clip's volume has no known root. The preview then shows the thumbnail
// with its caption, and loadPlayer() makes no player.
std::optional<QString> TriageView::sourceOf(const FileRow& row) const {
  const auto root = ClipViews::rootOf(clips_, row.file.volumeUUID);
  if (!root) return std::nullopt;
  return EventVantel::fileOn(*root, row.file.relativePath);
}

// The folder tree is built from these paths and scoped() filters on them, so a folder picked in
// the tree compares with the same form of path.
QString TriageView::projectPath(const FileRow& row) const {
  const std::optional<EventRecord>& ev = parts_.library.event();
  return ev ? EventVantel::projectPath(ev->project, row.file.relativePath) : row.file.relativePath;
}

QList<FileRow> TriageView::scoped() const {
  if (!folder_ || !parts_.library.event()) return rows_;
  // The slash ends the folder's name: "Jour 1/" takes "Jour 1/a.mov" and "Jour 1/B/a.mov", but not
  // "Jour 10/a.mov".
  const QString prefix = *folder_ + QLatin1Char('/');
  QList<FileRow> out;
  for (const FileRow& r : rows_)
    if (projectPath(r).startsWith(prefix)) out << r;
  return out;
}

// Worked out afresh at each call from the folder, the filter and the marks, so a change to any of
// them can shorten the list and leave index_ past its end. Code that makes such a change resets or
// clamps index_ afterwards.
QList<FileRow> TriageView::shown() const {
  QList<FileRow> out;
  for (const FileRow& r : scoped()) {
    const auto m = marks_.constFind(r.identity());
    const bool marked = m != marks_.constEnd();
    bool pass = true;
    switch (show_) {
      case 0: pass = !marked; break;
      case 1: pass = marked && *m == EventVantel::kept; break;
      case 2: pass = marked && *m == EventVantel::rejected; break;
      default: break;
    }
    if (pass) out << r;
  }
  return out;
}

// Empty when the filter leaves no clip, since index 0 is then already out of range.
std::optional<FileRow> TriageView::current() const {
  const QList<FileRow> list = shown();
  if (index_ < 0 || index_ >= list.size()) return std::nullopt;
  return list[index_];
}

// Finds one of the five buttons by the exact text it displays, or returns null, so rewording a
// button changes what callers must ask for.
QPushButton* TriageView::button(const QString& text) const {
  for (QPushButton* b : {previous_, reject_, keep_, undo_, next_})
    if (b->text() == text) return b;
  return nullptr;
}

// Stops at both ends instead of wrapping round: from the last of five clips, index 4, a step
// forward stays at 4. An empty list gives index 0. When the clip does not change, refresh() lets
// its player run on.
void TriageView::move(int step) {
  const int last = std::max(0, int(shown().size()) - 1);
  index_ = std::clamp(index_ + step, 0, last);
  refresh();
}

// Passes the mark to triage_ and also updates the local copy, so the screen follows at once
// without a new load.
void TriageView::mark(const FileRow& row, const std::optional<QString>& value) {
  triage_.apply(row, value);
  // Counted before marks_ changes, so that the comparison below can tell whether the clip has left
  // the list.
  const qsizetype before = shown().size();
  if (value)
    marks_.insert(row.identity(), *value);
  else
    marks_.remove(row.identity());
  // An unchanged count means the clip is still listed, so the view steps on. Otherwise the next
  // clip has slid into its place, and a step would skip it. At index 2 of five unmarked clips,
  // keeping one leaves four, and index 2 is already the following clip.
  if (shown().size() == before) {
    move(1);
    return;
  }
  clampIndex();
  playerLoaded_ = false;  // the clip that followed takes the place: it plays from its start
  refresh();
}

// Needed when the clip that left was the last: index 4 of five becomes 3 of four. An empty list
// gives 0.
void TriageView::clampIndex() {
  const int last = std::max(0, int(shown().size()) - 1);
  if (index_ > last) index_ = last;
}

void TriageView::setShow(int show) {
  show_ = show;
  // A click has already checked the button; this serves callers that set the filter from code. A
  // number without a button is passed over here.
  if (QAbstractButton* b = filter_->button(show)) b->setChecked(true);
  index_ = 0;
  // Even if the same clip comes first under the new filter, it gets a new player.
  playerLoaded_ = false;
  refresh();
}

void TriageView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus(Qt::OtherFocusReason);
  // Signals that arrived while the view was hidden were ignored, so each showing reads the clips
  // again, whatever the key says.
  loadedKey_.clear();
  reloadIfNeeded();
}

// Nothing plays on behind another screen. When the view returns, the new load goes through
// loaded(), which gives the clip a fresh player.
void TriageView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (player_) player_->pause();
}

// The clips are read again when the library's index or the number of the event's cards changes.
void TriageView::reloadIfNeeded() {
  // A hidden view does no loading; showEvent() catches up.
  if (!isVisible()) return;
  // Version 12 with 3 cards gives "12-3". The dash keeps it apart from version 1 with 23 cards.
  const QString key =
      QString::number(parts_.library.indexVersion()) + QLatin1Char('-') + QString::number(parts_.events.cards().size());
  if (key == loadedKey_) return;
  // Noted before the clips arrive, so further signals for the same state do not start the same
  // load again.
  loadedKey_ = key;
  requestEventClips(*loader_, parts_.library, std::nullopt, QString());
}

// Replaces rows and marks together, so the counts and filters never mix two loads. The position is
// kept, not the clip: if rows now come before it, another clip is on screen.
void TriageView::loaded(const EventVantel::Clips& clips) {
  rows_ = clips.rows;
  marks_ = clips.marks;
  clampIndex();
  playerLoaded_ = false;
  refresh();
}

// Stops and releases the old player before asking for a new one, so two clips never play at once
// here. Photos, and videos whose file cannot be located, leave player_ null.
void TriageView::loadPlayer() {
  if (player_) player_->pause();
  player_.reset();
  const std::optional<FileRow> c = current();
  if (c && c->file.kind == MediaKind::video)
    if (const auto path = sourceOf(*c)) {
      player_ = clips_.player.player(c->file.id, *path);
      if (player_) player_->play();
    }
  // Passed on even when null, so that the view is not left with the player just released.
  playerView_->setPlayer(player_);
}

void TriageView::togglePlay() {
  // A photo, an unreachable video or an empty list has no player, and Space then does nothing.
  if (!player_) return;
  if (player_->playing())
    player_->pause();
  else
    player_->play();
}

// Redraws the whole screen from the current state: folders, counts, player, preview, strip and
// finally the clip's facts. Since it also decides when a new player starts, it can be called at
// any time without restarting the clip being played.
void TriageView::refresh() {
  const std::optional<EventRecord>& ev = parts_.library.event();
  content_->setVisible(ev.has_value());
  // The texts below need an event. The widgets may keep old contents here, as their container has
  // just been hidden.
  if (!ev) {
    if (player_) player_->pause();
    return;
  }
  refreshFolders();
  // Counts and progress cover the whole folder, not just the filter, so switching filters leaves
  // them unchanged. With ten clips, four kept and two rejected, the text starts with "6 / 10" and
  // the bar stands at 6 of 10.
  const QList<FileRow> inFolder = scoped();
  int marked = 0;
  int kept = 0;
  int rejected = 0;
  for (const FileRow& r : inFolder) {
    const auto m = marks_.constFind(r.identity());
    if (m == marks_.constEnd()) continue;
    ++marked;
    if (*m == EventVantel::kept) ++kept;
    if (*m == EventVantel::rejected) ++rejected;
  }
  counts_->setText(QStringLiteral("%1 / %2 plans triés · %3 ★ gardés · %4 écartés")
                       .arg(marked)
                       .arg(inFolder.size())
                       .arg(kept)
                       .arg(rejected));
  QStringList crumbs{ev->project};
  if (folder_) crumbs << folder_->split(QLatin1Char('/'), Qt::SkipEmptyParts);
  breadcrumb_->setText(crumbs.join(QStringLiteral(" › ")));
  progress_->setVisible(!inFolder.isEmpty());
  // The maximum is never 0, because QProgressBar shows a range of 0 to 0 as a busy animation. It
  // is set before the value, because a value above the maximum is ignored.
  progress_->setMaximum(std::max<int>(1, int(inFolder.size())));
  progress_->setValue(marked);

  const QList<FileRow> list = shown();
  const std::optional<FileRow> c = current();
  empty_->setVisible(!c);
  clip_->setVisible(c.has_value());
  if (!c) {
    // The order of the tests matters: an event with no clips would otherwise read as fully sorted
    // under the first filter.
    empty_->setText(rows_.isEmpty() ? QStringLiteral("Les plans apparaîtront ici dès la première carte importée.")
                    : show_ == 0    ? QStringLiteral("Tout est trié ✓")
                                    : QStringLiteral("Aucun plan dans ce filtre."));
  }
  // A new clip on screen gets a new player that starts at once.
  const std::optional<qint64> id = c ? std::optional<qint64>(c->identity()) : std::nullopt;
  // A redraw for the same clip, such as after hiding the help, keeps its player and position. Code
  // that wants a fresh start clears playerLoaded_ first. With no clip, the id is empty and
  // loadPlayer() just drops the old player.
  if (!playerLoaded_ || id != playerFor_) {
    playerFor_ = id;
    playerLoaded_ = true;
    loadPlayer();
  }
  refreshPreview(c);

  QList<ClipTiles::Tile> tiles;
  for (const FileRow& r : list) {
    ClipTiles::Tile t;
    t.row = r;
    if (const auto m = marks_.constFind(r.identity()); m != marks_.constEnd()) t.mark = *m;
    tiles << t;
  }
  stripTiles_->set(tiles);
  // Set after the tiles, since the number is a position in the new list.
  stripTiles_->setCurrent(c ? std::optional<int>(index_) : std::nullopt);
  if (c) strip_->scrollTo(stripTiles_->index(index_), QAbstractItemView::PositionAtCenter);
  // The rest describes a clip; without one, clip_ is hidden and its old texts are not seen.
  if (!c) return;

  name_->setText(QFileInfo(c->file.relativePath).fileName());
  QStringList facts;
  if (c->file.camera) facts << *c->file.camera;
  // Files without a capture date fall back on their modification date.
  const QDateTime taken = c->file.captureDate.value_or(c->file.modified);
  if (taken.isValid()) facts << FrenchDates::time(taken);
  if (c->file.duration) facts << clipDuration(*c->file.duration);
  const QString holder = FolderTree::parentOf(c->file.relativePath);
  // Only the innermost folder is named: "Jour 1/CAM A" shows as "CAM A". A file with no parent
  // folder adds nothing.
  if (!holder.isEmpty()) facts << holder.section(QLatin1Char('/'), -1);
  detail_->setText(facts.join(QStringLiteral(" · ")));
  // The name and facts have just changed length, so the row is fitted to them again.
  controlRow_->fit();
  // Counts from 1 within the filtered list: index 0 of 12 reads "1 / 12".
  counter_->setText(QStringLiteral("%1 / %2").arg(index_ + 1).arg(list.size()));
  // Hiding the button also disables its key, since the shortcut checks that the button is visible.
  undo_->setVisible(marks_.contains(c->identity()));
  shortcuts_->setVisible(!SettingsWriter::value(hideShortcutsKey, false).toBool());
}

// Chooses the page of the stack: the player for a video that can be reached, the photo for a photo
// that can be reached, and the thumbnail for everything else. The caption shows only when the file
// cannot be reached.
void TriageView::refreshPreview(const std::optional<FileRow>& c) {
  auto* box = static_cast<PreviewBox*>(preview_->parentWidget());
  if (!c) return;
  const std::optional<QString> source = sourceOf(*c);
  caption_->setVisible(!source);
  if (c->file.kind == MediaKind::video && source) {
    preview_->setCurrentWidget(playerView_);
  } else if (c->file.kind == MediaKind::photo && source) {
    // The photo is read on the pool; the thumbnail stands in until then, and for good when it cannot be read.
    scrub_->setRow(*c);
    preview_->setCurrentIndex(2);
    // Each photo read takes the next number. If photos 4 and 5 are requested and 4 finishes last,
    // photoTicket_ is already 5 and the late image is dropped.
    const int ticket = ++photoTicket_;
    Async::run(
        this,
        [path = *source] {
          QImageReader reader(path);
          // Applies the orientation stored in the file, so a photo taken upright is not shown on
          // its side.
          reader.setAutoTransform(true);
          return reader.read();
        },
        [this, ticket](const QImage& image) {
          if (ticket != photoTicket_ || image.isNull()) return;
          // Made here and not in the task, since a QPixmap belongs to the GUI thread. The minimum
          // of 16 × 9 prevents scaling to nothing when the label has no size yet.
          photo_->setPixmap(QPixmap::fromImage(
              image.scaled(photo_->size().expandedTo(QSize(16, 9)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
          preview_->setCurrentWidget(photo_);
        });
  } else {
    scrub_->setRow(*c);
    preview_->setCurrentIndex(2);
  }
  const auto m = marks_.constFind(c->identity());
  badge_->setVisible(m != marks_.constEnd());
  if (m != marks_.constEnd()) {
    const bool kept = *m == EventVantel::kept;
    badge_->setText(kept ? QStringLiteral("★ Gardé") : QStringLiteral("✕ Écarté"));
    badge_->setStyleSheet(Theme::patchSheet(
        kept ? Theme::accent() : Theme::red(), 12,
        QStringLiteral("color: %1; padding: 5px 10px;").arg(Theme::css(kept ? Theme::bg() : QColor(Qt::white)))));
  }
  // The badge's text may have changed its width without any resize of the box, so the overlays are
  // placed again.
  box->place();
}

// Rebuilds the tree only when the list of paths differs from the one shown. Otherwise it stays as
// it is, with the folders the user has closed still closed.
void TriageView::refreshFolders() {
  QStringList paths;
  for (const FileRow& r : rows_) paths << projectPath(r);
  // The item count covers the first call: with no rows yet, the paths equal the empty shownTree_,
  // but the tree still lacks its first item.
  if (paths == shownTree_ && folders_->topLevelItemCount() > 0) {
    folders_->topLevelItem(0)->setText(0, QStringLiteral("Tout le tournage · %1").arg(rows_.size()));
    return;
  }
  shownTree_ = paths;
  folders_->clear();
  // Comes before the folders, because the shortcut above updates it as top-level item 0.
  auto* all = new QTreeWidgetItem(folders_, {QStringLiteral("Tout le tournage · %1").arg(rows_.size())});
  all->setIcon(0, Icons::icon(QStringLiteral("film.stack")));
  all->setData(0, Qt::UserRole, QString());
  // A std::function, so that the lambda can call itself by name for the children. It captures by
  // reference and is only used within this call.
  const std::function<void(QTreeWidgetItem*, const QList<FolderTree::Node>&)> add =
      [&](QTreeWidgetItem* parent, const QList<FolderTree::Node>& nodes) {
        for (const FolderTree::Node& n : nodes) {
          // Without a parent, the folder goes to the top level, beside the item for the whole
          // shoot.
          auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(folders_);
          item->setText(0, n.name + QStringLiteral(" · ") + QString::number(n.count));
          item->setIcon(0, Icons::icon(QStringLiteral("folder")));
          item->setData(0, Qt::UserRole, n.path);
          if (n.children) add(item, *n.children);
        }
      };
  add(nullptr, FolderTree::build(paths));
  folders_->expandAll();
  // Clearing the tree lost the current item, so the one whose path matches folder_ is made current
  // again; no folder matches the first item's empty path. This does not emit itemClicked, so
  // index_ is not reset.
  for (QTreeWidgetItemIterator it(folders_); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toString() == folder_.value_or(QString())) folders_->setCurrentItem(*it);
}
