/*
 * Holds the clips as a list model and paints them in two forms, a grid tile with name, badges and
 * duration, and a bare strip cell. The screen fills the model with set() and setCurrent(), which
 * announce the rows to repaint; the delegates then read the tile and the current row straight from
 * ClipTiles. Both delegates share the helpers for the still and the mark, so a clip looks alike in
 * either view.
 */
#include "app/screens/event/clip_tiles.h"

#include "app/event/event_shot_list.h"
#include "app/screens/library/library_thumbnails.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Rounds to the nearest second and counts a negative length as zero. Minutes are not carried into
// hours: 125.6 gives "2:06" and 3700 gives "61:40".
QString clipDuration(double seconds) {
  const qint64 total = std::llround(std::max(0.0, seconds));
  return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

// A reset makes a view drop its selection and indexes, so it is kept for a change in the files or
// their order. When the same files come back in the same order, only the tiles whose marks or
// other details differ are announced. Neither path touches current_, which is a row number and
// does not follow a file.
void ClipTiles::set(const QList<Tile>& tiles) {
  const bool sameFiles =
      tiles.size() == tiles_.size() && std::equal(tiles.cbegin(), tiles.cend(), tiles_.cbegin(),
                                                  [](const Tile& a, const Tile& b) { return a.row.sameFile(b.row); });
  if (!sameFiles) {
    beginResetModel();
    tiles_ = tiles;
    endResetModel();
    return;
  }
  for (int i = 0; i < int(tiles.size()); ++i) {
    if (tiles[i] == tiles_[i]) continue;
    tiles_[i] = tiles[i];
    emit dataChanged(index(i), index(i));
  }
}

void ClipTiles::setCurrent(std::optional<int> row) {
  if (row == current_) return;
  const std::optional<int> before = std::exchange(current_, row);
  // Both the row left and the row entered need a repaint for the border to move. The earlier row
  // may lie past the end of a list that has since become shorter, hence the range check.
  for (const std::optional<int>& r : {before, row})
    if (r && *r >= 0 && *r < rowCount()) emit dataChanged(index(*r), index(*r));
}

QVariant ClipTiles::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Tile& t = tiles_[index.row()];
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QFileInfo(t.row.file.relativePath).fileName();
  if (role == Qt::ToolTipRole)
    return QStringLiteral("T : Travail · M : Sauvegarde · A : Archive. Vert = copie présente.");
  return {};
}

namespace {

// Prefers the image under key 0 and falls back to the first one held. The pointer leads into the
// thumbnails' own store, so use it within the paint at hand and do not keep it.
const QImage* stillOf(LibraryThumbnails& thumbnails, const FileRow& row) {
  const LibraryThumbnails::Pictures* pics = thumbnails.pictures(row);
  if (!pics) return nullptr;
  const auto it = pics->images.constFind(0);
  if (it != pics->images.constEnd() && !it->isNull()) return &*it;
  return pics->images.isEmpty() ? nullptr : &*pics->images.constBegin();
}

// The picture filling the box, cut to it, or the tile colour with the kind's symbol.
void drawPicture(QPainter* p, const QRectF& box, qreal radius, const QImage* image, const FileRow& row) {
  QPainterPath clip;
  clip.addRoundedRect(box, radius, radius);
  p->save();
  p->setClipPath(clip);
  p->fillRect(box, Theme::tile());
  if (image) {
    // Scales until both sides cover the box and lets the clip cut the excess: a square image in a
    // 160 by 90 box becomes 160 by 160, losing 35 above and below.
    const QSizeF scaled = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2, scaled.width(),
                        scaled.height());
    p->drawImage(target, *image);
  } else {
    const int side = int(std::min(28.0, box.height() / 2));
    const QString symbol = row.file.kind == MediaKind::photo ? QStringLiteral("photo") : QStringLiteral("film");
    p->drawPixmap(QRectF(box.center().x() - side / 2.0, box.center().y() - side / 2.0, side, side).toRect(),
                  Icons::pixmap(symbol, side, Theme::secondary()));
  }
  // Ends the clip too, so that borders and marks painted afterwards are not cut by it.
  p->restore();
}

// The mark's symbol on a dark disc in the corner.
void drawMark(QPainter* p, const QRectF& box, const QString& mark, int size, int inset, bool disc) {
  const bool kept = mark == EventVantel::kept;
  const QColor colour = kept ? Theme::accent() : Theme::red();
  const QString symbol = kept ? QStringLiteral("star.fill") : QStringLiteral("xmark");
  // The disc adds 5 on each side of the symbol: size 12 makes a disc of 22.
  const qreal side = size + (disc ? 10 : 0);
  const QRectF around(box.right() - inset - side, box.top() + inset, side, side);
  if (disc) {
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 140));
    p->drawEllipse(around);
  }
  const QRectF icon(around.center().x() - size / 2.0, around.center().y() - size / 2.0, size, size);
  p->drawPixmap(icon.toRect(), Icons::pixmap(symbol, size, colour, p->device()->devicePixelRatioF()));
}

}  // namespace

void ShotTileDelegate::setWidth(int viewportWidth) {
  // Each grid cell is a tile and the gap after it.
  const int columns = std::max(1, viewportWidth / (minWidth + gap));
  // The division rounds down, and the width left over is shared among the columns. If minWidth
  // were 180 and gap 12, a viewport of 1000 would hold 5 columns of 188. A viewport too narrow for
  // one tile still gets minWidth.
  width_ = std::max(minWidth, viewportWidth / columns - gap);
}

QSize ShotTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // Must stay in step with paint(): a 16:9 picture, a gap of 5, the name's 16, another 5 and a
  // last row of 16. A width of 160 gives 90 + 42 = 132.
  return {width_, width_ * 9 / 16 + 5 + 16 + 5 + 16};
}

void ShotTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const ClipTiles*>(index.model());
  // The view has to use ClipTiles directly; with a proxy model between them the cast fails and
  // nothing is painted.
  if (!model) return;
  const ClipTiles::Tile& t = model->tile(index.row());
  const QRect r = option.rect;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF thumb(r.left() + 1, r.top() + 1, r.width() - 2, (r.width() - 2) * 9.0 / 16.0);
  const bool rejected = t.mark == EventVantel::rejected;
  const bool current = model->current() == index.row();
  // Fades the picture, its border and its mark together; the opacity goes back to 1 before the
  // text, which stays readable on a rejected clip.
  p->setOpacity(rejected ? 0.45 : 1.0);
  drawPicture(p, thumb, 8, stillOf(thumbnails_, t.row), t.row);
  if (current || t.mark == EventVantel::kept) {
    QColor border = Theme::accent();
    // The current clip takes the full accent even when it is also kept; the weaker border is for
    // kept clips elsewhere.
    if (!current) border.setAlphaF(0.6);
    p->setPen(QPen(border, 2));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(thumb, 8, 8);
  }
  if (t.mark) drawMark(p, thumb, *t.mark, 12, 5, true);
  p->setOpacity(1.0);
  // The name, then the badges and the duration.
  const QRect name(r.left(), int(thumb.bottom()) + 5, r.width(), 16);
  p->setFont(Theme::font(11, QFont::Medium));
  p->setPen(Theme::text());
  p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
              p->fontMetrics().elidedText(index.data().toString(), Qt::ElideMiddle, name.width()));
  int x = r.left();
  const int y = name.bottom() + 5;
  // Each call moves x on by 20, so the order of the calls is the order on screen and the duration
  // gets the width that remains.
  const auto badge = [&](const QString& letter, bool on) {
    const QRectF b(x, y, 16, 14);
    p->setPen(Qt::NoPen);
    p->setBrush(on ? Theme::greenDot() : Theme::field());
    p->drawRoundedRect(b, 3, 3);
    p->setFont(Theme::font(9, QFont::Bold));
    p->setPen(on ? Theme::bg() : Theme::secondary());
    p->drawText(b, Qt::AlignCenter, letter);
    x += 16 + 4;
  };
  badge(QStringLiteral("T"), true);
  badge(QStringLiteral("M"), t.onMirror);
  // An unset onArchive leaves the badge out, while false draws it unlit.
  if (t.onArchive) badge(QStringLiteral("A"), *t.onArchive);
  if (t.row.file.duration) {
    p->setFont(Theme::font(10));
    p->setPen(Theme::secondary());
    p->drawText(QRect(x, y, r.right() - x, 14), Qt::AlignRight | Qt::AlignVCenter, clipDuration(*t.row.file.duration));
  }
  p->restore();
}

void StripDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const ClipTiles*>(index.model());
  if (!model) return;
  const ClipTiles::Tile& t = model->tile(index.row());
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF cell = QRectF(option.rect).adjusted(1, 1, -1, -1);
  // Stays in force until restore(), so the border and mark of a rejected clip fade with its
  // picture.
  p->setOpacity(t.mark == EventVantel::rejected ? 0.45 : 1.0);
  drawPicture(p, cell, 5, stillOf(thumbnails_, t.row), t.row);
  if (model->current() == index.row()) {
    p->setPen(QPen(Theme::accent(), 2));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(cell, 5, 5);
  }
  if (t.mark) drawMark(p, cell, *t.mark, 9, 3, false);
  p->restore();
}
