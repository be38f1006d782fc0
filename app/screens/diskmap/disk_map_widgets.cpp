/*
 * Paints and empties the small shared pieces: a tone picks its theme colour, a dot draws its
 * state, and a layout is stripped so that its section can be rebuilt.
 */
#include "app/screens/diskmap/disk_map_widgets.h"

#include "app/screens/shell/theme.h"

#include <QLayout>
#include <QPainter>

namespace DiskMapWidgets {

QColor colour(DiskMapTexts::Tone tone) {
  switch (tone) {
    case DiskMapTexts::Tone::text: return Theme::text();
    case DiskMapTexts::Tone::secondary: return Theme::secondary();
    case DiskMapTexts::Tone::accent: return Theme::accent();
    case DiskMapTexts::Tone::green: return Theme::green();
    case DiskMapTexts::Tone::orange: return Theme::orange();
    case DiskMapTexts::Tone::red: return Theme::red();
  }
  // Reached only by a value outside the named tones, which then reads as ordinary text.
  return Theme::text();
}

Dot::Dot(bool filled, QWidget* parent) : QWidget(parent), filled_(filled) { setFixedSize(10, 10); }

void Dot::setFilled(bool filled) {
  if (filled_ == filled) return;
  filled_ = filled;
  update();
}

void Dot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // One pixel in on each side turns 10 x 10 into 8 x 8, so the 1.2 ring, 0.6 outside its path,
  // isn't cut.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  if (filled_) {
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::greenDot());
  } else {
    p.setPen(QPen(Theme::secondary(), 1.2));
    p.setBrush(Qt::NoBrush);
  }
  p.drawEllipse(r);
}

// Widgets die at once, not through deleteLater, so don't call this from a signal of a widget
// inside the layout. A spacer is neither widget nor layout and just loses its item.
void clear(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget())
      delete w;
    else if (QLayout* l = item->layout())
      clear(l);  // the item is the layout itself: deleted once, below
    delete item;
  }
}

}  // namespace DiskMapWidgets
