#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

// Black words on white, large enough for any text reader.
inline QImage letteredImage(const QString& words, int width = 900, int height = 300) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(56);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(image.rect(), Qt::AlignCenter, words);
  return image;
}
