/*
 * Lays items out left to right and starts a new row when the next one does not fit. measure()
 * gives the height for a width and place() the corners; both must break rows by the same rule, or
 * the height reserved would not match the rows drawn.
 */
#include "app/screens/shell/flow_row.h"

#include <QWidget>

FlowRow::FlowRow(int spacing, QWidget* parent) : QLayout(parent), gap_(spacing) { setContentsMargins(0, 0, 0, 0); }

// Deletes the layout items only; the widgets they hold belong to their parent widget.
FlowRow::~FlowRow() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

QSize FlowRow::measure(const QList<QSize>& sizes, std::optional<int> width, int spacing) {
  const int w = width.value_or(500);
  int x = 0, y = 0, h = 0;
  for (const QSize& s : sizes) {
    // In a width of 100 with spacing 10, items 60x20 and 50x30 break, as 70 + 50 > 100: the second
    // row starts at 30 and the height is 60. The test on x keeps an item wider than the row from
    // leaving an empty row before it.
    if (x + s.width() > w && x > 0) {
      y += h + spacing;
      h = 0;
      x = 0;
    }
    h = qMax(h, s.height());
    x += s.width() + spacing;
  }
  return QSize(w, y + h);
}

QList<QPoint> FlowRow::place(const QList<QSize>& sizes, const QRect& bounds, int spacing) {
  QList<QPoint> corners;
  const int left = bounds.left();
  const int right = bounds.left() + bounds.width();  // QRect::right() is one short
  int x = left, y = bounds.top(), h = 0;
  for (const QSize& s : sizes) {
    if (x + s.width() > right && x > left) {
      x = left;
      y += h + spacing;
      h = 0;
    }
    corners.append(QPoint(x, y));
    h = qMax(h, s.height());
    x += s.width() + spacing;
  }
  return corners;
}

void FlowRow::addItem(QLayoutItem* item) { items_.append(item); }
int FlowRow::count() const { return int(items_.size()); }
// An index out of range gives null, which is how Qt detects the end of a layout.
QLayoutItem* FlowRow::itemAt(int index) const { return items_.value(index); }

QLayoutItem* FlowRow::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

Qt::Orientations FlowRow::expandingDirections() const { return {}; }
bool FlowRow::hasHeightForWidth() const { return true; }

QList<QSize> FlowRow::itemSizes() const {
  QList<QSize> sizes;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) sizes.append(item->sizeHint());
  return sizes;
}

int FlowRow::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return measure(itemSizes(), width - m.left() - m.right(), gap_).height() + m.top() + m.bottom();
}

QSize FlowRow::sizeHint() const {
  const QMargins m = contentsMargins();
  return measure(itemSizes(), std::nullopt, gap_) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Margins alone, so the row never stops its parent from narrowing.
QSize FlowRow::minimumSize() const {
  const QMargins m = contentsMargins();
  return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  QList<QLayoutItem*> shown;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) shown.append(item);
  // itemSizes() skips empty items just as the loop above does, so shown, sizes and corners share
  // their indexes.
  const QList<QSize> sizes = itemSizes();
  const QList<QPoint> corners = place(sizes, inner, gap_);
  for (int i = 0; i < shown.size(); ++i) shown[i]->setGeometry(QRect(corners[i], sizes[i]));
}
