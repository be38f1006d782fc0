#include "app/screens/shell/rounded_box.h"

#include <QPainter>
#include <QPainterPath>

RoundedBox::RoundedBox(qreal radius, const QColor& fill, const QColor& outline, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(fill), outline_(outline) {}

void RoundedBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke is centred on the path: inset half a pixel so the outline stays inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(r, radius_, radius_);
  p.fillPath(path, fill_);
  if (outline_.isValid() && outline_.alpha() > 0) {
    p.setPen(QPen(outline_, 1));
    p.drawPath(path);
  }
}
