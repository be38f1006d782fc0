/*
 * Lets the user take a whole card or pick clips from a grid of tiles. The selection lives in the
 * cards model: a missing set means the whole card, an empty set means nothing chosen. Clicks,
 * marquee and keys compute a new set and hand it to write(); the model's change signal then brings
 * refresh(), which redraws from the model. What is listed and what is already saved comes from a
 * cache that rebuild() fills at once from the project and completes later from a plan made in the
 * background.
 */
#include "app/import/screens/card_picker.h"

#include "app/import/card_intake_controller.h"
#include "app/import/import_screen_services.h"
#include "app/import/screens/screen_widgets.h"
#include "app/import/screens/symbol_label.h"
#include "app/model/cards_model.h"
#include "app/shell/help_bubble.h"
#include "app/shell/icons.h"
#include "app/shell/theme.h"
#include "core/ingest/folder_setting.h"
#include "core/ingest/photo_pairs.h"
#include "platform/async.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace ScreenWidgets;

namespace {

constexpr int kTileMin = 120;
constexpr int kGap = 8;
constexpr int kPad = 2;
// Adds up to 108: margin, picture, gap, name, gap, state, margin. Tile::paintEvent draws at these
// same offsets, so a change here must be made there too.
constexpr int kTileHeight = 4 + 68 + 3 + 14 + 3 + 12 + 4;

// True when the widget takes typed text; the picker's shortcuts must then leave Space and
// select-all to it.
bool editingText(QWidget* focus) {
  return focus && (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                   qobject_cast<QPlainTextEdit*>(focus));
}

}  // namespace

// One clip: its picture (the kind's symbol until a thumbnail exists), a check button, its name and its state.
class CardPicker::Tile : public QWidget {
 public:
  // The tile is a child of the grid, so the picker's grid must exist before the first tile is
  // made.
  Tile(CardPicker* picker, const CardFile& file) : QWidget(picker->grid()), picker_(picker), file_(file) {
    setObjectName(QStringLiteral("tile:") + file.relativePath);
    check_ = new QToolButton(this);
    check_->setObjectName(QStringLiteral("check"));
    check_->setAutoRaise(true);
    check_->setIconSize(QSize(16, 16));
    check_->setFixedSize(24, 24);
    check_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(check_, &QToolButton::clicked, this, [this] { picker_->toggle(file_.relativePath); });
    opacity_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity_);
  }

  // Takes over the state worked out by refresh(); the tile decides nothing itself. A click on the
  // check goes to the picker and comes back here through the model.
  void set(bool on, bool saved, const std::optional<QString>& found, const QString& size) {
    on_ = on;
    saved_ = saved;
    found_ = found;
    size_ = size;
    check_->setIcon(on ? Icons::icon(QStringLiteral("checkmark.circle.fill"), Theme::accent())
                       : Icons::icon(QStringLiteral("circle"), QColor(255, 255, 255, 217)));
    opacity_->setOpacity(on ? 1.0 : 0.65);
    update();
  }
  bool on() const { return on_; }
  const CardFile& file() const { return file_; }

 protected:
  // Keeps the check 4 pixels from the top right corner whatever the column width.
  void resizeEvent(QResizeEvent*) override { check_->move(width() - 4 - 24, 4); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    QColor fill = on_ ? Theme::accent() : Theme::field();
    if (on_) fill.setAlphaF(0.14f);
    p.fillPath(shape, fill);
    if (on_) p.strokePath(shape, QPen(Theme::accent(), 1.5));
    const QRect thumb(4, 4, width() - 8, 68);
    p.fillRect(thumb, QColor(0, 0, 0, 89));
    const QString symbol = file_.kind == MediaKind::video ? QStringLiteral("film") : QStringLiteral("photo");
    const QPixmap icon = Icons::pixmap(symbol, 22, Theme::secondary(), devicePixelRatioF());
    // Half of the 22 pixel symbol is taken off on both axes to centre it in the picture area.
    p.drawPixmap(thumb.center() - QPoint(11, 11), icon);
    p.setPen(Theme::text());
    p.setFont(Theme::font(10));
    const QString name = file_.relativePath.section(QLatin1Char('/'), -1);
    const QRect nameRect(4, 4 + 68 + 3, width() - 8, 14);
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(name, Qt::ElideMiddle, nameRect.width()));
    // The most precise answer wins: the place where the clip was found, then the bare fact that it
    // is saved, then its size.
    const QString status = found_ ? QStringLiteral("déjà dans ") + *found_
                                  : saved_ ? QStringLiteral("déjà sauvegardé") : size_;
    p.setPen(saved_ ? Theme::green() : Theme::secondary());
    p.setFont(Theme::font(9));
    const QRect statusRect(4, nameRect.bottom() + 3, width() - 8, 12);
    p.drawText(statusRect, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(status, Qt::ElideMiddle, statusRect.width()));
  }

 private:
  CardPicker* picker_;
  CardFile file_;
  QToolButton* check_;
  QGraphicsOpacityEffect* opacity_;
  bool on_ = false;
  bool saved_ = false;
  std::optional<QString> found_;
  QString size_;
};

// The tiles' ground: places them in adaptive columns, turns presses into clicks or a marquee, and draws it.
class CardPicker::Grid : public QWidget {
 public:
  explicit Grid(CardPicker* picker) : QWidget(picker), picker_(picker) {
    setObjectName(QStringLiteral("pickerGrid"));
    setFocusPolicy(Qt::ClickFocus);
  }
  // The tiles now shown, in reading order. refresh() fills it; hidden tiles kept for reuse are not
  // in it.
  QList<Tile*> order;
  // Just the rectangle to paint, set and cleared by the picker. The drag itself is tracked in
  // start_ and dragging_.
  std::optional<QRect> marquee;

  // Must use the same column count as place(). At width 600 the columns are (600 - 4 + 8) / 128 =
  // 4; nine tiles then need (9 + 3) / 4 = 3 rows, and the height is 4 + 3 * 108 + 2 * 8 = 344. No
  // tiles gives 4.
  int heightFor(int width) const {
    const int columns = std::max(1, (width - 2 * kPad + kGap) / (kTileMin + kGap));
    const int rows = (int(order.size()) + columns - 1) / columns;
    return 2 * kPad + rows * kTileHeight + std::max(0, rows - 1) * kGap;
  }
  // Shares the width left after padding and gaps evenly: at 600 pixels, four columns of (600 - 4 -
  // 24) / 4 = 143. The scroll area is made as tall as the content up to 420 pixels, beyond which
  // the grid's minimum height makes it scroll.
  void place() {
    const int w = width();
    const int columns = std::max(1, (w - 2 * kPad + kGap) / (kTileMin + kGap));
    const int tileW = (w - 2 * kPad - (columns - 1) * kGap) / columns;
    for (int i = 0; i < order.size(); ++i)
      order[i]->setGeometry(kPad + (i % columns) * (tileW + kGap), kPad + (i / columns) * (kTileHeight + kGap),
                            tileW, kTileHeight);
    setMinimumHeight(heightFor(w));
    picker_->scroll_->setFixedHeight(std::min(420, heightFor(w)));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }
  // Tiles do not handle presses, so Qt passes them up to the grid in grid coordinates. Nothing is
  // selected yet: the move or the release decides between marquee and click.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    start_ = e->position().toPoint();
    dragging_ = false;
    startMods_ = e->modifiers();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!start_) return;
    const QPoint at = e->position().toPoint();
    // Under 6 pixels the movement still counts as a click. Once a drag has begun the test no
    // longer applies, so the rectangle can shrink back to nothing.
    if (!dragging_ && QLineF(*start_, at).length() < 6) return;
    const QRect r = QRect(*start_, at).normalized();
    // dragging_ is still false on the first call of a drag, which tells the picker to fix its
    // starting selection; it must be set after this call. Ctrl counts as it was at the press.
    picker_->marquee(r, !dragging_, (startMods_ & Qt::ControlModifier) != 0);
    dragging_ = true;
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!start_) return;
    if (dragging_) {
      picker_->endMarquee();
    } else {
      // The press point picks the tile, so a slip of a few pixels onto a neighbour does not change
      // the target. A press in a gap matches no tile and leaves the selection alone.
      for (Tile* t : order)
        if (t->geometry().contains(*start_)) {
          picker_->click(t->file().relativePath, e->modifiers());
          break;
        }
    }
    start_.reset();
    dragging_ = false;
  }
  void paintEvent(QPaintEvent*) override {
    if (!marquee) return;
    QPainter p(this);
    QColor fill = Theme::accent();
    fill.setAlphaF(0.12f);
    p.fillRect(*marquee, fill);
    p.setPen(QPen(Theme::accent(), 1));
    // A one pixel pen draws the right and bottom edges just outside the rectangle; the adjustment
    // keeps them inside.
    p.drawRect(marquee->adjusted(0, 0, -1, -1));
  }

 private:
  CardPicker* picker_;
  std::optional<QPoint> start_;
  bool dragging_ = false;
  Qt::KeyboardModifiers startMods_;
};

CardPicker::CardPicker(CardsModel& cards, CardIntakeController& intake, ImportScreenServices& services,
                       const DetectedCard& card, QWidget* parent)
    : QWidget(parent), cards_(cards), intake_(intake), services_(services), card_(card) {
  setObjectName(QStringLiteral("cardPicker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  banner_ = new QWidget(this);
  banner_->setObjectName(QStringLiteral("savedBanner"));
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(0, 0, 0, 0);
  bannerText_ = new SymbolLabel(QStringLiteral("arrow.triangle.2.circlepath"), QString(), 12, QFont::DemiBold,
                                Theme::text(), false, banner_);
  bannerRow->addWidget(bannerText_);
  bannerRow->addStretch(1);
  showAllButton_ = new QPushButton(banner_);
  showAllButton_->setObjectName(QStringLiteral("showAll"));
  // Changes what is listed, not what is selected: chosen clips that become hidden stay chosen.
  connect(showAllButton_, &QPushButton::clicked, this, [this] {
    showAll_ = !showAll_;
    refresh();
  });
  bannerRow->addWidget(showAllButton_);
  column->addWidget(banner_);

  auto* modes = new QWidget(this);
  modes->setObjectName(QStringLiteral("pickMode"));
  modes->setStyleSheet(QStringLiteral(
                           "QPushButton { background: %1; color: %2; border: none; padding: 3px 12px; }"
                           "QPushButton:checked { background: %3; color: %4; }")
                           .arg(Theme::css(Theme::field()), Theme::css(Theme::text()), Theme::css(Theme::accent()),
                                Theme::css(Theme::bg())));
  auto* modeRow = new QHBoxLayout(modes);
  modeRow->setContentsMargins(0, 0, 0, 0);
  modeRow->setSpacing(1);
  mode_ = new QButtonGroup(modes);
  for (const auto& [text, id] : {std::pair{QStringLiteral("Toute la carte"), 0}, {QStringLiteral("Choisir…"), 1}}) {
    auto* b = new QPushButton(text, modes);
    b->setObjectName(id ? QStringLiteral("chooseClips") : QStringLiteral("wholeCard"));
    b->setCheckable(true);
    b->setFont(Theme::font(12));
    mode_->addButton(b, id);
    modeRow->addWidget(b);
  }
  // idClicked comes from user clicks and not from setChecked(), so refresh() can set the buttons
  // without writing a selection back. Choosing starts with the clips not saved yet; when all of
  // them are saved this is an empty set, which still keeps the choosing mode.
  connect(mode_, &QButtonGroup::idClicked, this, [this](int id) {
    if (id == 0) return write(std::nullopt);
    const QList<CardFile> pick = cache_.saved.isEmpty() ? cache_.media : newMedia();
    QSet<QString> paths;
    for (const CardFile& f : pick) paths.insert(f.relativePath);
    write(paths);
  });
  column->addWidget(modes, 0, Qt::AlignLeft);

  choice_ = new QWidget(this);
  auto* choiceColumn = new QVBoxLayout(choice_);
  choiceColumn->setContentsMargins(0, 0, 0, 0);
  choiceColumn->setSpacing(8);
  auto* countRow = new QHBoxLayout;
  countRow->setSpacing(8);
  count_ = label(QString(), 12, QFont::DemiBold, Theme::text(), choice_);
  count_->setObjectName(QStringLiteral("pickCount"));
  countRow->addWidget(count_);
  QPushButton* all = linkButton(QStringLiteral("Tout sélectionner"), 12, QFont::Normal, choice_);
  all->setObjectName(QStringLiteral("selectAll"));
  connect(all, &QPushButton::clicked, this, &CardPicker::selectAll);
  QPushButton* none = linkButton(QStringLiteral("Tout désélectionner"), 12, QFont::Normal, choice_);
  none->setObjectName(QStringLiteral("selectNone"));
  // An empty set, not a missing one: a missing one would switch back to the whole card.
  connect(none, &QPushButton::clicked, this, [this] { write(QSet<QString>()); });
  countRow->addWidget(all);
  countRow->addWidget(none);
  countRow->addStretch(1);
  countRow->addWidget(label(QStringLiteral("Clic · Maj+clic : plage · Ctrl+clic : ajouter · glisser : rectangle · "
                                           "Espace : aperçu"),
                            10, QFont::Normal, Theme::secondary(), choice_));
  choiceColumn->addLayout(countRow);
  warning_ = new SymbolLabel(QStringLiteral("info.circle"),
                             QStringLiteral("La carte ne sera formatable que quand tous ses vantel seront sauvegardés "
                                            "(ici ou dans un autre projet)."),
                             11, QFont::Normal, Theme::orange(), true, choice_);
  warning_->setObjectName(QStringLiteral("partialWarning"));
  choiceColumn->addWidget(warning_);
  scroll_ = new QScrollArea(choice_);
  scroll_->setObjectName(QStringLiteral("pickerScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setMaximumHeight(420);
  // Made after scroll_, whose height Grid::place() sets. The scroll area then takes the grid over
  // as its content.
  grid_ = new Grid(this);
  scroll_->setWidget(grid_);
  choiceColumn->addWidget(scroll_);
  column->addWidget(choice_);

  connect(&cards_, &CardsModel::cardChanged, this, &CardPicker::refresh);
  connect(&cards_, &CardsModel::selectedProjectChanged, this, &CardPicker::refresh);
  connect(&services_, &ImportScreenServices::changed, this, &CardPicker::refresh);
  // Comes last because it touches the banner, the mode buttons, the grid and the scroll area built
  // above.
  refresh();
}

CardPicker::~CardPicker() { qApp->removeEventFilter(this); }

QWidget* CardPicker::grid() const { return grid_; }

// Null for a path that has never been shown, since tiles are made on first display.
QWidget* CardPicker::tile(const QString& path) const { return tiles_.value(path); }

// Names what the cache depends on: the card, the project, the number of known copies and the
// current 30 second slot. Second 59 falls in slot 1 and second 60 in slot 2, so a refresh after
// that reads the disks' state anew. No timer runs here; the slot matters when something calls
// refresh().
QString CardPicker::cacheKey() const {
  qsizetype known = 0;
  for (const auto& copies : card_.known) known += copies.size();
  return card_.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('|') +
         cards_.selectedProject().value_or(QString()) + QLatin1Char('|') + QString::number(known) + QLatin1Char('|') +
         QString::number(QDateTime::currentSecsSinceEpoch() / 30);
}

// Fills the cache in two steps: the list and the clips found in the project are ready on return,
// the remaining saved clips arrive later and trigger another refresh().
void CardPicker::rebuild() {
  Cache c;
  c.key = cacheKey();
  // Files listed as a twin, like sidecars, get no tile and do not enter the counts shown to the
  // user.
  const QHash<QString, QString> twins = PhotoPairs::twins(card_.inspection.files);
  for (const CardFile& f : card_.inspection.files)
    if (f.kind != MediaKind::sidecar && !twins.contains(f.relativePath)) c.media << f;
  QStringList order;
  for (const CardFile& f : c.media) order << f.relativePath;
  // The ordering works on bare paths; byPath leads back from each path to its file.
  order = FolderSetting::browserOrder(order);
  QHash<QString, CardFile> byPath;
  for (const CardFile& f : c.media) byPath.insert(f.relativePath, f);
  c.media.clear();
  for (const QString& p : order) c.media << byPath.value(p);
  c.byPath = byPath;
  c.found = intake_.foundInProject(card_);
  for (auto it = c.found.cbegin(); it != c.found.cend(); ++it) c.saved.insert(it.key());
  cache_ = std::move(c);
  // The copies already on the disks come from the whole card's plan with the disks checked, made on the pool.
  DetectedCard whole = card_;
  // With a selection left in, the plan would not speak for the whole card, and unchosen clips
  // could not be marked as saved.
  whole.selection.reset();
  const QString key = cache_.key;
  // The inputs are gathered here, before the work is handed over, so the worker reads its own
  // captured values and none of the picker's members.
  Async::run(
      this,
      [inputs = intake_.planInputs(whole)] {
        QStringList skipped;
        if (const std::optional<IngestPlan> plan = CardIntakeController::planFrom(inputs, true))
          for (const CardFile& f : plan->skipped) skipped << f.relativePath;
        return skipped;
      },
      [this, key](QStringList skipped) {
        // The key was noted when the work began. If the cache has been rebuilt since, for another
        // project for example, this answer belongs to the old one and is dropped.
        if (cache_.key != key || skipped.isEmpty()) return;
        for (const QString& p : skipped) cache_.saved.insert(p);
        // Forgetting the drawn order makes refresh() lay the tiles out again; clips now known as
        // saved leave the list unless everything is shown.
        drawn_.clear();
        refresh();
      });
}

QList<CardFile> CardPicker::newMedia() const {
  QList<CardFile> out;
  for (const CardFile& f : cache_.media)
    if (!cache_.saved.contains(f.relativePath)) out << f;
  return out;
}

// The list the user sees. Shift ranges and select-all work on it, so they do not add clips that
// are hidden.
QList<CardFile> CardPicker::shown() const { return showAll_ ? cache_.media : newMedia(); }

// Read from the model at each call rather than from card_, which is a copy as of the last
// refresh().
std::optional<QSet<QString>> CardPicker::selection() const {
  const std::optional<DetectedCard>& card = cards_.card();
  return card ? card->selection : std::nullopt;
}

// Starts from the model's present card so that its other fields survive, and replaces the
// selection alone. Does nothing when no card is shown.
void CardPicker::write(const std::optional<QSet<QString>>& selection) {
  std::optional<DetectedCard> card = cards_.card();
  if (!card) return;
  card->selection = selection;
  cards_.setCard(card);
}

// A plain click selects one clip, Ctrl flips one, Shift adds a range. With tiles A to E and the
// anchor on B, Shift on D adds B, C and D; the anchor stays on B, so Shift on E then reaches from
// B to E. Nothing happens in whole-card mode.
void CardPicker::click(const QString& path, Qt::KeyboardModifiers modifiers) {
  std::optional<QSet<QString>> sel = selection();
  if (!sel) return;
  const QList<CardFile> tiles = shown();
  auto position = [&](const QString& p) -> qsizetype {
    for (qsizetype i = 0; i < tiles.size(); ++i)
      if (tiles[i].relativePath == p) return i;
    return -1;
  };
  if ((modifiers & Qt::ShiftModifier) && anchor_) {
    const qsizetype a = position(*anchor_), b = position(path);
    // An anchor no longer listed gives -1; the click is then treated as one without Shift.
    if (a >= 0 && b >= 0) {
      for (qsizetype i = std::min(a, b); i <= std::max(a, b); ++i) sel->insert(tiles[i].relativePath);
      return write(sel);
    }
  }
  if (modifiers & Qt::ControlModifier) {
    // remove() returns false when the path was absent, which makes this pair a flip.
    if (!sel->remove(path)) sel->insert(path);
  } else {
    sel = QSet<QString>{path};
  }
  anchor_ = path;
  write(sel);
}

// The check button's way in: flips the clip without touching the others, and makes it the anchor
// for the next range or preview.
void CardPicker::toggle(const QString& path) {
  std::optional<QSet<QString>> sel = selection();
  if (!sel) return;
  if (!sel->remove(path)) sel->insert(path);
  anchor_ = path;
  write(sel);
}

// Replaces the selection, so saved clips that are hidden drop out of it.
void CardPicker::selectAll() {
  QSet<QString> all;
  for (const CardFile& f : shown()) all.insert(f.relativePath);
  write(all);
}

void CardPicker::marquee(const QRect& rect, bool start, bool add) {
  // Fixed once per drag: the existing selection with Ctrl, otherwise nothing.
  if (start) dragBase_ = add && selection() ? *selection() : QSet<QString>();
  drag_ = rect;
  grid_->marquee = rect;
  grid_->update();
  // Every move starts again from the base, so a tile the rectangle no longer touches is released,
  // unless it was in the base.
  QSet<QString> sel = dragBase_;
  for (Tile* t : grid_->order)
    if (t->isVisible() && t->geometry().intersects(rect)) sel.insert(t->file().relativePath);
  write(sel);
}

// Clears the rectangle only; the last marquee() call has already written the selection.
void CardPicker::endMarquee() {
  drag_.reset();
  grid_->marquee.reset();
  grid_->update();
}

// Shows the anchor clip, or closes the panel if it is open. After a Shift range that is the clip
// the range started from, because the range does not move the anchor.
void CardPicker::preview() {
  if (!anchor_) return;
  if (previewPanel_) {
    previewPanel_->close();
    return;
  }
  if (!cache_.byPath.contains(*anchor_)) return;
  const CardFile f = cache_.byPath.value(*anchor_);
  auto* panel = new QDialog(window());
  panel->setObjectName(QStringLiteral("preview"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setWindowTitle(f.relativePath.section(QLatin1Char('/'), -1));
  auto* column = new QVBoxLayout(panel);
  auto* picture = new QLabel(panel);
  picture->setPixmap(Icons::pixmap(f.kind == MediaKind::video ? QStringLiteral("film") : QStringLiteral("photo"), 96,
                                   Theme::secondary(), devicePixelRatioF()));
  picture->setAlignment(Qt::AlignCenter);
  column->addWidget(picture);
  column->addWidget(label(f.relativePath + QStringLiteral(" · ") + services_.bytes(f.size), 12, QFont::Normal,
                          Theme::text(), panel));
  previewPanel_ = panel;
  panel->show();
}

// Brings the widgets in line with the model and may be called at any time. The card copy comes
// first, then the cache that depends on it, then what is drawn from both.
void CardPicker::refresh() {
  // If the model has moved to another card, this picker keeps its last copy of its own.
  if (const std::optional<DetectedCard>& card = cards_.card(); card && card->id == card_.id) card_ = *card;
  if (cache_.key != cacheKey()) rebuild();
  const std::optional<QSet<QString>> sel = card_.selection;

  // The saved set can hold paths without a tile, since the plan's skipped files are added
  // unfiltered; counting them would overstate the clips.
  qsizetype savedTiles = 0;
  for (const QString& p : cache_.saved)
    if (cache_.byPath.contains(p)) ++savedTiles;
  setShown(banner_, !cache_.saved.isEmpty());
  if (!cache_.saved.isEmpty()) {
    bannerText_->setText(QStringLiteral("Carte déjà vue : %1 nouveaux plans · %2 déjà sauvegardés (pas recopiés)")
                             .arg(newMedia().size())
                             .arg(savedTiles));
    // Many clips can share one project, so names are made unique and sorted, and the hint stops at
    // four.
    QStringList where(cache_.found.cbegin(), cache_.found.cend());
    where.removeDuplicates();
    std::sort(where.begin(), where.end());
    setHelp(bannerText_, where.isEmpty() ? QStringLiteral("Déjà sauvegardés ailleurs : ils ne sont pas recopiés.")
                                         : QStringLiteral("Déjà dans : ") + where.mid(0, 4).join(QStringLiteral(", ")));
    showAllButton_->setText(showAll_ ? QStringLiteral("Seulement les nouveaux plans")
                                     : QStringLiteral("Voir tous les plans"));
  }
  mode_->button(sel ? 1 : 0)->setChecked(true);
  setShown(choice_, sel.has_value());
  const bool wasShown = grid_->isVisibleTo(this) && sel;
  if (sel) {
    setText(count_, QStringLiteral("%1 / %2 choisis").arg(sel->size()).arg(cache_.media.size()));
    // Compares counts: 12 of 40 shows the warning, 40 of 40 hides it.
    setShown(warning_, sel->size() < cache_.media.size());
  }
  // The tiles: made once per file, placed in the order shown.
  QStringList order;
  const QList<CardFile> tiles = shown();
  for (const CardFile& f : tiles) order << f.relativePath;
  // Layout is redone only when the list differs. Tiles that drop out are hidden, not deleted, and
  // serve again when the user shows everything.
  if (order != drawn_) {
    drawn_ = order;
    grid_->order.clear();
    for (Tile* t : std::as_const(tiles_)) t->hide();
    for (const CardFile& f : tiles) {
      // A reference into the map, so a tile created on the next line is stored there at once.
      Tile*& t = tiles_[f.relativePath];
      if (!t) t = new Tile(this, f);
      t->show();
      grid_->order << t;
    }
    grid_->place();
  }
  // Runs even when the layout stayed, because selection and saved state change without changing
  // the order.
  for (Tile* t : std::as_const(grid_->order)) {
    const QString& p = t->file().relativePath;
    t->set(sel && sel->contains(p), cache_.saved.contains(p),
           cache_.found.contains(p) ? std::optional<QString>(cache_.found.value(p)) : std::nullopt,
           services_.bytes(t->file().size));
  }
  (void)wasShown;
  // The keys follow the grid: only while it is on screen.
  qApp->removeEventFilter(this);
  // While the constructor runs the picker is not visible yet, so no filter is installed then;
  // showEvent() makes up for it.
  if (sel && isVisible()) qApp->installEventFilter(this);
}

void CardPicker::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

// The filter sits on the whole application, so a hidden picker would otherwise go on taking keys
// from the window.
void CardPicker::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  QWidget::hideEvent(event);
}

// Sees the events of the whole application; returning true swallows a key, false lets it go on.
// Keys count when sent to this window or the preview panel, which is how Space also closes the
// panel, and only in choosing mode.
bool CardPicker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target || (target->window() != window() && target->window() != previewPanel_) || !selection()) return false;
  if (editingText(QApplication::focusWidget()) || editingText(target)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->matches(QKeySequence::SelectAll)) {
    selectAll();
    return true;
  }
  // Space with Ctrl, Alt or Meta is left to others; Shift is not tested, so Shift+Space previews
  // as well.
  if (key->key() == Qt::Key_Space && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    preview();
    return true;
  }
  return false;
}
