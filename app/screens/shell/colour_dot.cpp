/*
 * Paints one centred circle and repaints it when its colour changes.
 */
#include "app/screens/shell/colour_dot.h"

#include <QPainter>

ColourDot::ColourDot(const QColor& colour, qreal diameter, QSize box, QWidget* parent)
    : QWidget(parent), colour_(colour), diameter_(diameter) {
  setFixedSize(box);
  setProperty("colour", colour);
}

void ColourDot::setColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  // Kept in step with colour_ here and in the constructor, so both readings agree.
  setProperty("colour", colour);
  update();
}

void ColourDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour_);
  // The division is in qreal, so halves survive: a dot of 8 in a box 13 wide starts at 2.5.
  p.drawEllipse(QRectF((width() - diameter_) / 2, (height() - diameter_) / 2, diameter_, diameter_));
}
