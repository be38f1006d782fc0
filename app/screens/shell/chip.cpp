#include "app/screens/shell/chip.h"

#include "app/screens/shell/theme.h"

#include <QPainter>
#include <QPainterPath>

Chip::Chip(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setFont(Theme::font(12));
  setContentsMargins(8, 2, 8, 2);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::paintEvent(QPaintEvent* event) {
  {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const qreal r = height() / 2.0;
    capsule.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(capsule, Theme::field());
  }
  QLabel::paintEvent(event);
}
