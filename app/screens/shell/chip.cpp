/*
 * Paints a capsule behind a label's text, with the capsule drawing shared through a static
 * function.
 */
#include "app/screens/shell/chip.h"

#include "app/screens/shell/theme.h"

#include <QPainter>
#include <QPainterPath>

Chip::Chip(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setFont(Theme::font(12));
  setContentsMargins(8, 2, 8, 2);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::fillCapsule(QPainter& p, const QRect& r) {
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath capsule;
  // Half the height makes the ends full semicircles: a chip 20 high gets a radius of 10.
  const qreal radius = r.height() / 2.0;
  capsule.addRoundedRect(QRectF(r), radius, radius);
  p.fillPath(capsule, Theme::field());
}

void Chip::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QLabel opens its own on the same widget.
    QPainter p(this);
    fillCapsule(p, rect());
  }
  QLabel::paintEvent(event);
}
