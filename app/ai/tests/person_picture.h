#pragma once

#include <QImage>
#include <QPainter>

// A dark upright figure on a light ground, as the people detector knows them.
inline QImage personPicture() {
  QImage image(300, 400, QImage::Format_RGB32);
  image.fill(QColor(200, 200, 200));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 40));
  p.drawEllipse(QPointF(150, 110), 18, 22);
  p.drawRoundedRect(QRectF(120, 135, 60, 110), 12, 12);
  p.drawRoundedRect(QRectF(106, 140, 14, 95), 7, 7);
  p.drawRoundedRect(QRectF(180, 140, 14, 95), 7, 7);
  p.drawRoundedRect(QRectF(122, 240, 24, 110), 8, 8);
  p.drawRoundedRect(QRectF(154, 240, 24, 110), 8, 8);
  p.end();
  return image;
}
