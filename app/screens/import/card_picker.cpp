#include "app/screens/import/card_picker.h"

#include "app/import/card_intake_controller.h"
#include "app/import/import_screen_services.h"
#include "app/model/cards_model.h"
#include "app/screens/import/card_panel_widgets.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "common/shown_name.h"
#include "common/french_counts.h"
#include "core/events/card_verdict.h"
#include "core/ingest/folder_setting.h"
#include "core/ingest/photo_pairs.h"
#include "core/media/thumb_store.h"
#include "platform/async.h"
#include "platform/heap_tuning.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCache>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QTableView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace ScreenWidgets;

namespace {

constexpr int kTileMin = 120;
constexpr int kGap = 8;
constexpr int kTileHeight = 4 + 68 + 3 + 14 + 3 + 12 + 4;
constexpr int kMaxHeight = 420;
constexpr int kThumbHeight = 68;
constexpr int kCheck = 24;

enum Role { PathRole = Qt::UserRole + 1, OnRole, SavedRole, StatusRole, VideoRole };

bool editingText(QWidget* focus) {
  return focus &&
         (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus));
}

// The tile inside its cell: half a gap on every side, so tiles stand a whole gap apart.
QRect tileIn(const QRect& cell) { return cell.adjusted(kGap / 2, kGap / 2, -kGap / 2, -kGap / 2); }
QRect checkIn(const QRect& tile) { return QRect(tile.right() - 4 - kCheck + 1, tile.top() + 4, kCheck, kCheck); }

}  // namespace

// The tiles shown, in their order, with what each tells: chosen, saved, where the project holds it, its size, and
// its picture once the card's thumbnail store has made it. Pictures are asked for only as tiles are painted.
class CardPicker::Tiles : public QAbstractListModel {
 public:
  Tiles(ImportScreenServices& services, ThumbStore& store, QObject* parent)
      : QAbstractListModel(parent), services_(services), store_(store) {
    pictures_.setMaxCost(600);
  }

  void setFiles(const QList<CardFile>& files) {
    beginResetModel();
    files_ = files;
    rowOf_.clear();
    rowOf_.reserve(files_.size());
    for (int i = 0; i < files_.size(); ++i) rowOf_.insert(files_[i].relativePath, i);
    endResetModel();
  }
  void setState(const std::optional<QSet<QString>>& selection, const QSet<QString>& saved,
                const QHash<QString, QString>& found) {
    selection_ = selection;
    saved_ = saved;
    found_ = found;
    if (!files_.isEmpty()) emit dataChanged(index(0), index(int(files_.size()) - 1));
  }

  const QList<CardFile>& files() const { return files_; }
  int rowOf(const QString& path) const { return rowOf_.value(path, -1); }
  const CardFile& file(int row) const { return files_[row]; }
  const QImage* picture(const QString& path) const { return pictures_.object(path); }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(files_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= files_.size()) return {};
    const CardFile& f = files_[index.row()];
    switch (role) {
      case Qt::DisplayRole: return f.relativePath.section(QLatin1Char('/'), -1);
      case Qt::AccessibleTextRole:
        return f.relativePath.section(QLatin1Char('/'), -1) + QStringLiteral(" · ") +
               data(index, StatusRole).toString() +
               (selection_ && selection_->contains(f.relativePath) ? QStringLiteral(" · choisi") : QString());
      case PathRole: return f.relativePath;
      case OnRole: return selection_ && selection_->contains(f.relativePath);
      case SavedRole: return saved_.contains(f.relativePath);
      case VideoRole: return f.kind == MediaKind::video;
      case StatusRole: {
        if (const auto it = found_.constFind(f.relativePath); it != found_.cend())
          return QStringLiteral("déjà dans ") + *it;
        if (saved_.contains(f.relativePath)) return QStringLiteral("déjà sauvegardé");
        return FrenchCounts::bytes(f.size);
      }
      case Qt::DecorationRole:
        if (const QImage* image = pictures_.object(f.relativePath)) return *image;
        ask(f);
        return {};
      default: return {};
    }
  }

 private:
  // The store answers on the main thread; a tile gone meanwhile is simply not repainted.
  void ask(const CardFile& f) const {
    if (asked_.contains(f.relativePath)) return;
    asked_.insert(f.relativePath);
    auto* self = const_cast<Tiles*>(this);
    store_.image(self, f.path, [self, path = f.relativePath](std::optional<QImage> image) {
      if (!image || image->isNull()) return;  // the kind's symbol stays
      self->pictures_.insert(path, new QImage(image->scaled(240, 140, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
      // An evicted picture is asked for again when its tile is painted next (the store answers from memory).
      self->asked_.remove(path);
      if (const int row = self->rowOf(path); row >= 0) emit self->dataChanged(self->index(row), self->index(row));
    });
  }

  ImportScreenServices& services_;
  ThumbStore& store_;
  QList<CardFile> files_;
  QHash<QString, int> rowOf_;
  std::optional<QSet<QString>> selection_;
  QSet<QString> saved_;
  QHash<QString, QString> found_;
  mutable QCache<QString, QImage> pictures_;
  mutable QSet<QString> asked_;
};

// One tile: its picture (the kind's symbol until a thumbnail exists), a check button, its name and its state.
class CardPicker::Delegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(kTileMin + kGap, kTileHeight + kGap);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.data(PathRole).toString().isEmpty()) return;  // a cell of the last line past the last tile
    const QRect tile = tileIn(option.rect);
    const bool on = index.data(OnRole).toBool();
    const bool saved = index.data(SavedRole).toBool();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setOpacity(on ? 1.0 : 0.65);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(tile).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    QColor fill = on ? Theme::accent() : Theme::field();
    if (on) fill.setAlphaF(0.14f);
    p->fillPath(shape, fill);
    if (on) p->strokePath(shape, QPen(Theme::accent(), 1.5));
    const QRect thumb(tile.left() + 4, tile.top() + 4, tile.width() - 8, kThumbHeight);
    p->fillRect(thumb, QColor(0, 0, 0, 89));
    const QVariant picture = index.data(Qt::DecorationRole);
    const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    if (picture.canConvert<QImage>() && !picture.value<QImage>().isNull()) {
      const auto image = picture.value<QImage>();
      // Scaled to fill, clipped to the picture's frame.
      const QSize filled = image.size().scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
      const QRect target(thumb.center() - QPoint(filled.width() / 2, filled.height() / 2), filled);
      p->save();
      p->setClipRect(thumb);
      p->drawImage(target, image);
      p->restore();
    } else {
      const QString symbol = index.data(VideoRole).toBool() ? QStringLiteral("film") : QStringLiteral("photo");
      p->drawPixmap(thumb.center() - QPoint(11, 11), Icons::pixmap(symbol, 22, Theme::secondary(), ratio));
    }
    const QRect check = checkIn(tile);
    const QPixmap mark = on ? Icons::pixmap(QStringLiteral("checkmark.circle.fill"), 16, Theme::accent(), ratio)
                            : Icons::pixmap(QStringLiteral("circle"), 16, QColor(255, 255, 255, 217), ratio);
    p->drawPixmap(check.center() - QPoint(7, 7), mark);
    p->setPen(Theme::text());
    p->setFont(Theme::font(10));
    const QRect nameRect(tile.left() + 4, thumb.bottom() + 1 + 3, tile.width() - 8, 14);
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, nameRect.width()));
    p->setPen(saved ? Theme::green() : Theme::secondary());
    p->setFont(Theme::font(9));
    const QRect statusRect(tile.left() + 4, nameRect.bottom() + 1 + 3, tile.width() - 8, 12);
    p->drawText(statusRect, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(index.data(StatusRole).toString(), Qt::ElideMiddle, statusRect.width()));
    // The tile the keyboard is on, once the keyboard has moved in the window: ringed light, in the gap around it,
    // so that it shows on a chosen tile's accent as on an unchosen one.
    if ((option.state & QStyle::State_HasFocus) && option.widget &&
        option.widget->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
      p->setOpacity(1.0);
      p->setPen(QPen(Theme::text(), 2));
      p->setBrush(Qt::NoBrush);
      p->drawRoundedRect(QRectF(tile).adjusted(-2, -2, 2, 2), 8, 8);
    }
    p->restore();
  }
};

namespace {

// The tiles laid out in lines of `columns`: a table of cells, so that the grid is a table to the accessibility
// tools, which ask for the cells they show instead of walking every tile.
class TileTable : public QAbstractTableModel {
 public:
  TileTable(QAbstractItemModel* tiles, QObject* parent) : QAbstractTableModel(parent), tiles_(tiles) {
    connect(tiles, &QAbstractItemModel::modelReset, this, [this] {
      beginResetModel();
      endResetModel();
    });
    connect(tiles, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
      if (rowCount() == 0) return;
      if (from.row() == to.row()) {
        const QModelIndex cell = cellOf(from.row());
        emit dataChanged(cell, cell);
      } else {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
      }
    });
  }
  void setColumns(int columns) {
    if (columns == columns_) return;
    beginResetModel();
    columns_ = std::max(1, columns);
    endResetModel();
  }
  int tileOf(const QModelIndex& cell) const {
    if (!cell.isValid()) return -1;
    const int i = cell.row() * columns_ + cell.column();
    return i < tiles_->rowCount() ? i : -1;
  }
  QModelIndex cellOf(int tile) const { return tile < 0 ? QModelIndex() : index(tile / columns_, tile % columns_); }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : (tiles_->rowCount() + columns_ - 1) / columns_;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || tiles_->rowCount() == 0 ? 0 : columns_;
  }
  QVariant data(const QModelIndex& cell, int role) const override {
    const int i = tileOf(cell);
    return i < 0 ? QVariant() : tiles_->index(i, 0).data(role);
  }
  Qt::ItemFlags flags(const QModelIndex& cell) const override {
    return tileOf(cell) < 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled;
  }

 private:
  QAbstractItemModel* tiles_;
  int columns_ = 1;
};

}  // namespace

// The grid: adaptive columns of at least 120 points, presses turned into clicks, toggles or a marquee, which it
// draws. Only the tiles on screen are painted.
class CardPicker::Grid : public QTableView {
 public:
  Grid(CardPicker* picker, QAbstractItemModel* tiles) : QTableView(picker), picker_(picker) {
    setObjectName(QStringLiteral("pickerGrid"));
    setAccessibleName(QStringLiteral("Plans de la carte"));
    table_ = new TileTable(tiles, this);
    setModel(table_);
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
      header->hide();
      header->setMinimumSectionSize(1);
      header->setSectionResizeMode(QHeaderView::Fixed);
    }
    verticalHeader()->setDefaultSectionSize(kTileHeight + kGap);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab reaches the tiles: the arrows move over them, Return checks one, Space previews it.
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
  }

  std::optional<QRect> marquee;

  int columnsFor(int width) const { return std::max(1, width / (kTileMin + kGap)); }
  // The grid's own height for its tiles: every line, up to the limit, after which it scrolls.
  int wantedHeight() const { return std::min(kMaxHeight, std::max(kGap, table_->rowCount() * (kTileHeight + kGap))); }
  void fitCells() {
    const int w = viewport()->width() > 0 ? viewport()->width() : width();
    if (w <= 0) return;
    const int columns = columnsFor(w);
    table_->setColumns(columns);
    if (horizontalHeader()->defaultSectionSize() != w / columns) horizontalHeader()->setDefaultSectionSize(w / columns);
  }
  QSize cellSize() const { return QSize(horizontalHeader()->defaultSectionSize(), kTileHeight + kGap); }
  int columns() const { return table_->columnCount() > 0 ? table_->columnCount() : 1; }
  QModelIndex cellOf(int tile) const { return table_->cellOf(tile); }
  QPoint offset() const { return QPoint(horizontalOffset(), verticalOffset()); }
  // The file of the tile the keyboard is on, empty when none.
  QString keyboardPath() const { return currentIndex().data(PathRole).toString(); }

 protected:
  void focusInEvent(QFocusEvent* e) override {
    QTableView::focusInEvent(e);
    // Come in by the keys: on the tile last clicked, else the first, so that there is one to act on.
    if (e->reason() == Qt::MouseFocusReason || !keyboardPath().isEmpty() || table_->rowCount() == 0) return;
    int tile = picker_->anchor_ ? picker_->tiles_->rowOf(*picker_->anchor_) : -1;
    if (tile < 0) tile = 0;
    setCurrentIndex(cellOf(tile));
  }
  void keyPressEvent(QKeyEvent* e) override {
    const bool plain = (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain) {
      // As its check button, which leaves the other tiles as they are; with Shift, a range from the anchor.
      if (const QString path = keyboardPath(); !path.isEmpty()) {
        if (e->modifiers() & Qt::ShiftModifier)
          picker_->click(path, Qt::ShiftModifier);
        else
          picker_->toggle(path);
      }
      e->accept();
      return;
    }
    QTableView::keyPressEvent(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QTableView::resizeEvent(e);
    picker_->placeGrid();  // the columns follow the width, the height the number of lines
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    start_ = e->position().toPoint() + offset();
    dragging_ = false;
    startMods_ = e->modifiers();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!start_ || !(e->buttons() & Qt::LeftButton)) return;
    const QPoint at = e->position().toPoint() + offset();
    if (!dragging_ && QLineF(*start_, at).length() < 6) return;
    picker_->marquee(QRect(*start_, at).normalized(), !dragging_, (startMods_ & Qt::ControlModifier) != 0);
    dragging_ = true;
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!start_) return;
    if (dragging_) {
      picker_->endMarquee();
    } else {
      const QPoint at = *start_ - offset();
      const QModelIndex index = indexAt(at);
      const QString path = index.data(PathRole).toString();  // empty past the last tile
      if (!path.isEmpty()) {
        const QRect tile = tileIn(visualRect(index));
        if (checkIn(tile).contains(at))
          picker_->toggle(path);
        else if (tile.contains(at))
          picker_->click(path, e->modifiers());
        // The keyboard goes on from the tile clicked, without scrolling to it.
        if (tile.contains(at)) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
      }
    }
    start_.reset();
    dragging_ = false;
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void paintEvent(QPaintEvent* e) override {
    QTableView::paintEvent(e);
    if (!marquee) return;
    QPainter p(viewport());
    const QRect r = marquee->translated(-offset());
    QColor fill = Theme::accent();
    fill.setAlphaF(0.12f);
    p.fillRect(r, fill);
    p.setPen(QPen(Theme::accent(), 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }

 private:
  CardPicker* picker_;
  TileTable* table_;
  std::optional<QPoint> start_;
  bool dragging_ = false;
  Qt::KeyboardModifiers startMods_;
};

CardPicker::CardPicker(CardsModel& cards, CardIntakeController& intake, ImportScreenServices& services,
                       ThumbStore& pictures, DetectedCard card, QWidget* parent)
    : QWidget(parent),
      cards_(cards),
      intake_(intake),
      services_(services),
      pictures_(pictures),
      card_(std::move(card)) {
  setObjectName(QStringLiteral("cardPicker"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  banner_ = new QWidget(this);
  banner_->setObjectName(QStringLiteral("savedBanner"));
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(0, 0, 0, 0);
  bannerText_ = new SymbolLabel(QStringLiteral("arrow.triangle.2.circlepath"), QString(), 12, QFont::DemiBold,
                                Theme::text(), true, banner_);
  bannerRow->addWidget(bannerText_, 1);
  showAllButton_ = new QPushButton(banner_);
  showAllButton_->setObjectName(QStringLiteral("showAll"));
  connect(showAllButton_, &QPushButton::clicked, this, [this] {
    showAll_ = !showAll_;
    refresh();
  });
  bannerRow->addWidget(showAllButton_);
  column->addWidget(banner_);

  auto* modes = new QWidget(this);
  modes->setObjectName(QStringLiteral("pickMode"));
  modes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; padding: 3px 12px; }"
                                      "QPushButton:checked { background: %3; color: %4; }")
                           .arg(Theme::css(Theme::field()), Theme::css(Theme::text()), Theme::css(Theme::accent()),
                                Theme::css(Theme::bg())));
  auto* modeRow = new QHBoxLayout(modes);
  modeRow->setContentsMargins(0, 0, 0, 0);
  modeRow->setSpacing(1);
  mode_ = new QButtonGroup(modes);
  for (const auto& [text, id] : {std::pair{QStringLiteral("Toute la carte"), 0}, {QStringLiteral("Choisir…"), 1}}) {
    auto* b = new SegmentButton(text, modes);
    b->setObjectName(id ? QStringLiteral("chooseClips") : QStringLiteral("wholeCard"));
    b->setCheckable(true);
    b->setFont(Theme::font(12));
    mode_->addButton(b, id);
    modeRow->addWidget(b);
  }
  connect(mode_, &QButtonGroup::idClicked, this, [this](int id) {
    if (id == 0) return write(std::nullopt);
    // Until the tile list is in, there is nothing to choose from: the switch stays on the whole card.
    if (!ready()) return refresh();
    const QList<CardFile>& pick = cache_.saved.isEmpty() || comparing_ ? cache_.media : newMedia_;
    QSet<QString> paths;
    paths.reserve(pick.size());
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
  connect(none, &QPushButton::clicked, this, [this] { write(QSet<QString>()); });
  countRow->addWidget(all);
  countRow->addWidget(none);
  countRow->addStretch(1);
  choiceColumn->addLayout(countRow);
  // On a line of its own, wrapping: beside the count it would be cut off in a narrow window.
  hint_ = wrappingLabel(QStringLiteral("Clic · Maj+clic : plage · Ctrl+clic : ajouter · glisser : rectangle · "
                                       "Espace : aperçu"),
                        10, QFont::Normal, Theme::secondary(), choice_);
  hint_->setObjectName(QStringLiteral("pickHint"));
  choiceColumn->addWidget(hint_);
  warning_ = new SymbolLabel(QStringLiteral("info.circle"), CardVerdict::formatableOnceSaved(), 11, QFont::Normal,
                             Theme::orange(), true, choice_);
  warning_->setObjectName(QStringLiteral("partialWarning"));
  choiceColumn->addWidget(warning_);
  tiles_ = new Tiles(services_, pictures_, this);
  grid_ = new Grid(this, tiles_);
  grid_->setItemDelegate(new Delegate(grid_));
  choiceColumn->addWidget(grid_);
  column->addWidget(choice_);

  connect(&cards_, &CardsModel::cardChanged, this, &CardPicker::refresh);
  connect(&cards_, &CardsModel::selectedProjectChanged, this, &CardPicker::refresh);
  connect(&services_, &ImportScreenServices::changed, this, &CardPicker::refresh);
  connect(&intake_, &CardIntakeController::reviewChanged, this, &CardPicker::refresh);
  refresh();
}

namespace {
// From this many tiles on, the pages freed in remaking them are handed back to the system.
constexpr qsizetype largeCard = 10'000;
}  // namespace

CardPicker::~CardPicker() { qApp->removeEventFilter(this); }

QWidget* CardPicker::grid() const { return grid_->viewport(); }

QAbstractItemModel* CardPicker::tiles() const { return tiles_; }

QRect CardPicker::tileRect(const QString& path) const {
  const int row = tiles_->rowOf(path);
  if (row < 0) return {};
  return tileIn(grid_->visualRect(grid_->cellOf(row)));
}

QRect CardPicker::checkRect(const QString& path) const {
  const QRect tile = tileRect(path);
  return tile.isEmpty() ? QRect() : checkIn(tile);
}

CacheKey CardPicker::cacheKey() const {
  qsizetype known = 0;
  for (const auto& copies : card_.known) known += copies.size();
  // The project's index by its tick, which moves only when what it holds changed: a clock in the key made the
  // whole list again every 30 s while the card was shown, tens of MB for a card of 50,000 files.
  return CacheKey{card_.id.toString(QUuid::WithoutBraces).toUpper(), cards_.selectedProject().value_or(QString())}
         << known << intake_.indexTick();
}

void CardPicker::rebuild() {
  const CacheKey key = cacheKey();
  building_ = key;
  // The tile list, its order and the project's matches are made on the pool: a card may hold 50,000 files.
  Async::run(
      this,
      [files = card_.inspection.files, found = intake_.foundInputs(card_)] {
        Cache c;
        const QHash<QString, QString> twins = PhotoPairs::twins(files);
        QHash<QString, CardFile> byPath;
        QStringList order;
        for (const CardFile& f : files)
          if (f.kind != MediaKind::sidecar && !twins.contains(f.relativePath)) {
            byPath.insert(f.relativePath, f);
            order << f.relativePath;
          }
        order = FolderSetting::browserOrder(order);
        c.media.reserve(order.size());
        for (const QString& p : order) c.media << byPath.value(p);
        c.byPath = std::move(byPath);
        // A name and a size say nothing of a file's bytes: the review, which reads them, says which are in the project.
        c.named = CardIntakeController::foundFrom(found);
        return c;
      },
      [this, key](Cache c) {
        if (building_ != key) return;  // a newer list is being made
        building_.clear();
        c.key = key;
        std::swap(cache_, c);
        newMedia_ = newMedia();
        drawn_.clear();
        // The old list is let go on the pool; for a card of tens of thousands of files, with the pages its making
        // freed, or they would stay with the process while the card is shown.
        const bool large = std::max(cache_.media.size(), c.media.size()) >= largeCard;
        Async::run([old = std::move(c), large]() mutable {
          old = Cache();
          if (large) HeapTuning::releaseFreePages();
        });
        takenSaved_.reset();
        takenInProject_.reset();
        refresh();
      });
}

void CardPicker::takeSaved() {
  if (cache_.key.isEmpty()) return;
  // The copies already on the disks come from the card's review, which plans the whole card with the disks checked:
  // a plan of a card of tens of thousands of files is not made a second time for the picker.
  const std::optional<QStringList> saved = intake_.savedOnDisks(card_);
  const QStringList inProject = intake_.inProjectOnDisks(card_);
  if (!saved) return;
  const auto taken = [](const std::optional<QStringList>& kept, const QStringList& now) {
    return kept && kept->constData() == now.constData() && kept->size() == now.size();
  };
  if (taken(takenSaved_, *saved) && taken(takenInProject_, inProject)) return;
  takenSaved_ = saved;
  takenInProject_ = inProject;
  // What the last review says, not what any review said: a file rewritten on the card since is no longer saved.
  QSet<QString> now(saved->cbegin(), saved->cend());
  QSet<QString> workOnly;
  const bool twoDisks = cards_.twoDisks();
  // Only the files the review read the same as the project's are in it.
  for (const QString& p : inProject) {
    // With two disks, a clip the project holds that the review still plans is not on both: one copy, not saved.
    if (twoDisks && !now.contains(p))
      workOnly.insert(p);
    else
      now.insert(p);
    if (const auto it = cache_.named.constFind(p); it != cache_.named.cend()) cache_.found.insert(p, *it);
  }
  if (now == cache_.saved && workOnly == cache_.workOnly) return;
  cache_.saved = std::move(now);
  cache_.workOnly = std::move(workOnly);
  newMedia_ = newMedia();
  drawn_.clear();
}

QList<CardFile> CardPicker::newMedia() const {
  // Nothing saved: the tiles' own list, shared, rather than a second one as long.
  if (cache_.saved.isEmpty()) return cache_.media;
  QList<CardFile> out;
  out.reserve(cache_.media.size());
  for (const CardFile& f : cache_.media)
    if (!cache_.saved.contains(f.relativePath)) out << f;
  return out;
}

QList<CardFile> CardPicker::shown() const { return showAll_ || comparing_ ? cache_.media : newMedia_; }

std::optional<QSet<QString>> CardPicker::selection() const {
  const std::optional<DetectedCard>& card = cards_.card();
  return card ? card->selection : std::nullopt;
}

void CardPicker::write(const std::optional<QSet<QString>>& selection) {
  std::optional<DetectedCard> card = cards_.card();
  if (!card) return;
  card->selection = selection;
  cards_.setCard(card);
}

void CardPicker::click(const QString& path, Qt::KeyboardModifiers modifiers) {
  std::optional<QSet<QString>> sel = selection();
  if (!sel) return;
  if ((modifiers & Qt::ShiftModifier) && anchor_) {
    const int a = tiles_->rowOf(*anchor_), b = tiles_->rowOf(path);
    if (a >= 0 && b >= 0) {
      const QList<CardFile>& tiles = tiles_->files();
      for (int i = std::min(a, b); i <= std::max(a, b); ++i) sel->insert(tiles[i].relativePath);
      return write(sel);
    }
  }
  if (modifiers & Qt::ControlModifier) {
    if (!sel->remove(path)) sel->insert(path);
  } else {
    sel = QSet<QString>{path};
  }
  anchor_ = path;
  write(sel);
}

void CardPicker::toggle(const QString& path) {
  std::optional<QSet<QString>> sel = selection();
  if (!sel) return;
  if (!sel->remove(path)) sel->insert(path);
  anchor_ = path;
  write(sel);
}

void CardPicker::selectAll() {
  QSet<QString> all;
  const QList<CardFile>& tiles = tiles_->files();
  all.reserve(tiles.size());
  for (const CardFile& f : tiles) all.insert(f.relativePath);
  write(all);
}

void CardPicker::marquee(const QRect& rect, bool start, bool add) {
  if (start) dragBase_ = add && selection() ? *selection() : QSet<QString>();
  grid_->marquee = rect;
  grid_->viewport()->update();
  QSet<QString> sel = dragBase_;
  const QPoint offset = grid_->offset();
  // Only the lines the rectangle crosses are looked at.
  const QSize cell = grid_->cellSize();
  const int columns = grid_->columns();
  const int rows = tiles_->rowCount();
  const int firstLine = cell.height() > 0 ? std::max(0, rect.top() / cell.height() - 1) : 0;
  const int lastLine = cell.height() > 0 ? rect.bottom() / cell.height() + 1 : rows;
  for (int i = std::min(rows, firstLine * columns); i < rows && i < (lastLine + 1) * columns; ++i) {
    if (tileIn(grid_->visualRect(grid_->cellOf(i))).translated(offset).intersects(rect))
      sel.insert(tiles_->file(i).relativePath);
  }
  write(sel);
}

void CardPicker::endMarquee() {
  grid_->marquee.reset();
  grid_->viewport()->update();
}

void CardPicker::preview() {
  if (anchor_) previewOf(*anchor_);
}

void CardPicker::previewOf(const QString& path) {
  if (previewPanel_) {
    previewPanel_->close();
    return;
  }
  if (!cache_.byPath.contains(path)) return;
  const CardFile f = cache_.byPath.value(path);
  auto* panel = new QDialog(window());
  panel->setObjectName(QStringLiteral("preview"));
  panel->setAttribute(Qt::WA_DeleteOnClose);
  // The file's name as the card holds it, written out in the title bar.
  panel->setWindowTitle(ShownName::of(f.relativePath.section(QLatin1Char('/'), -1)));
  auto* column = new QVBoxLayout(panel);
  auto* picture = new QLabel(panel);
  if (const QImage* image = tiles_->picture(f.relativePath))
    picture->setPixmap(QPixmap::fromImage(*image));
  else
    picture->setPixmap(Icons::pixmap(f.kind == MediaKind::video ? QStringLiteral("film") : QStringLiteral("photo"), 96,
                                     Theme::secondary(), devicePixelRatioF()));
  picture->setAlignment(Qt::AlignCenter);
  column->addWidget(picture);
  column->addWidget(label(f.relativePath + QStringLiteral(" · ") + FrenchCounts::bytes(f.size), 12, QFont::Normal,
                          Theme::text(), panel));
  previewPanel_ = panel;
  panel->show();
}

void CardPicker::placeGrid() {
  grid_->fitCells();
  const int h = grid_->wantedHeight();
  if (grid_->height() != h) grid_->setFixedHeight(h);
}

void CardPicker::refresh() {
  if (const std::optional<DetectedCard>& card = cards_.card(); card && card->id == card_.id) card_ = *card;
  if (const CacheKey key = cacheKey(); key != cache_.key && key != building_) rebuild();
  takeSaved();
  const std::optional<QSet<QString>> sel = card_.selection;

  // Until the card's bytes are compared with the copies, names, sizes and dates say nothing of what is saved: the
  // banner says they are being compared, and counts nothing.
  const bool reading = comparison_.pending(card_, cards_.selectedProject());
  if (reading)
    awaitingReview_ = true;
  else if (awaitingReview_ && intake_.savedOnDisks(card_))
    awaitingReview_ = false;
  // Clips the project holds under the same names and sizes wait for the review to read their bytes.
  bool named = false;
  if (!cache_.named.isEmpty() && !intake_.savedOnDisks(card_))
    for (auto it = cache_.named.cbegin(); it != cache_.named.cend() && !named; ++it)
      named = cache_.byPath.contains(it.key());
  comparing_ = reading || awaitingReview_ || named;

  qsizetype savedTiles = 0;
  for (const QString& p : cache_.saved)
    if (cache_.byPath.contains(p)) ++savedTiles;
  qsizetype workOnlyTiles = 0;
  for (const QString& p : cache_.workOnly)
    if (cache_.byPath.contains(p)) ++workOnlyTiles;
  // Only clips make a card "already seen": a sidecar or thumbnail the project holds is not a clip.
  setShown(banner_, savedTiles > 0 || workOnlyTiles > 0 || comparing_);
  setShown(showAllButton_, !comparing_ && savedTiles > 0);  // nothing hidden otherwise
  if (comparing_) {
    bannerText_->setText(
        QStringLiteral("Carte déjà vue : comparaison de ses fichiers avec les copies des disques en cours…"));
    setHelp(bannerText_, QStringLiteral("Les fichiers de la carte sont relus : seuls ceux dont les octets sont ceux "
                                        "des copies comptent comme déjà sauvegardés."));
  } else if (savedTiles > 0 || workOnlyTiles > 0) {
    // The clips on one disk only stay among those to choose, but are not new to the project.
    QString seen = QStringLiteral("Carte déjà vue : %1 nouveaux plans").arg(newMedia_.size() - workOnlyTiles);
    if (savedTiles > 0) seen += QStringLiteral(" · %1 déjà sauvegardés (pas recopiés)").arg(savedTiles);
    if (workOnlyTiles > 0)
      seen += QStringLiteral(" · %1 sur Travail seulement (copiés sur Sauvegarde à l'import)").arg(workOnlyTiles);
    bannerText_->setText(seen);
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
  if (sel) {
    setText(count_, QStringLiteral("%1 / %2 choisis").arg(sel->size()).arg(cache_.media.size()));
    setShown(warning_, sel->size() < cache_.media.size());
  }
  // The tiles: handed to the view when the list shown changes; the view paints only those on screen.
  const CacheKey drawnKey = CacheKey(cache_.key) << (showAll_ || comparing_);
  if (drawn_ != drawnKey) {
    drawn_ = drawnKey;
    tiles_->setFiles(shown());
  }
  tiles_->setState(sel, comparing_ ? QSet<QString>() : cache_.saved,
                   comparing_ ? QHash<QString, QString>() : cache_.found);
  if (sel) placeGrid();
  // The keys follow the grid: only while it is on screen.
  qApp->removeEventFilter(this);
  if (sel && isVisible()) qApp->installEventFilter(this);
}

void CardPicker::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void CardPicker::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  QWidget::hideEvent(event);
}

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
  if (key->key() == Qt::Key_Space && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    // The tile the keyboard is on is the one looked at; a button or a switch the keyboard is on takes its Space.
    QWidget* focus = QApplication::focusWidget();
    if (focus == grid_ && !grid_->keyboardPath().isEmpty()) {
      previewOf(grid_->keyboardPath());
      return true;
    }
    if (focus && focus != grid_ && focus->window() == window() && (focus->focusPolicy() & Qt::TabFocus)) return false;
    preview();
    return true;
  }
  return false;
}
