#pragma once

#include <QLabel>

class QPainter;

// A short text in a pill: 12 pixels, inset 8 at the sides and 2 above and below, on a Theme::field capsule.
class Chip : public QLabel {
  Q_OBJECT
 public:
  explicit Chip(const QString& text, QWidget* parent = nullptr);

  // The pill every chip stands on, for the chips drawn by hand too.
  static void fillCapsule(QPainter& p, const QRect& r);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
