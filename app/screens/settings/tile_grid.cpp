/*
 * Arranges its items row by row in equal-width columns and owns them until takeAt hands one out.
 * Height queries and real positioning both run through place, so the height reported and the
 * geometry set follow the same arithmetic; items move only when its apply flag is true.
 */
#include "app/screens/settings/tile_grid.h"

#include <QWidget>

namespace {
constexpr int kGap = 10;
}

TileGrid::TileGrid(int minimum, QWidget* parent) : QLayout(parent), minimum_(minimum) {
  setContentsMargins(0, 0, 0, 0);
}

TileGrid::~TileGrid() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

// n tiles need n minimums and n - 1 gaps, hence one gap added to the width. With minimum 200, a
// width of 410 gives 420 / 210 = 2 columns, 409 gives 1.
int TileGrid::columns(int width, int minimum) { return qMax(1, (width + kGap) / (minimum + kGap)); }

void TileGrid::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* TileGrid::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

int TileGrid::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize TileGrid::sizeHint() const { return QSize(2 * minimum_ + kGap, heightForWidth(2 * minimum_ + kGap)); }

QSize TileGrid::minimumSize() const { return QSize(minimum_, heightForWidth(minimum_)); }

void TileGrid::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int TileGrid::place(const QRect& rect, bool apply) const {
  if (items_.isEmpty()) return 0;
  const int cols = columns(rect.width(), minimum_);
  const int colWidth = qMax(1, (rect.width() - (cols - 1) * kGap) / cols);
  int y = rect.y();
  for (int start = 0; start < items_.size(); start += cols) {
    int rowHeight = 0;
    for (int i = start; i < qMin(start + cols, int(items_.size())); ++i) {
      QLayoutItem* item = items_[i];
      const int h = item->hasHeightForWidth() ? item->heightForWidth(colWidth) : item->sizeHint().height();
      rowHeight = qMax(rowHeight, h);
    }
    if (apply)
      for (int i = start; i < qMin(start + cols, int(items_.size())); ++i)
        items_[i]->setGeometry(QRect(rect.x() + (i - start) * (colWidth + kGap), y, colWidth, rowHeight));
    y += rowHeight + kGap;
  }
  // The last row added a gap with nothing under it.
  return y - kGap - rect.y();
}
