#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>

// A filled circle of one colour, centred in a box of fixed size (the box lines the dot up with text beside it).
class ColourDot : public QWidget {
 public:
  ColourDot(const QColor& colour, qreal diameter, QSize box, QWidget* parent);

  // A dot whose colour follows a state; the colour is also its "colour" property, for the tests that read it.
  void setColour(const QColor& colour);
  const QColor& colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor colour_;
  qreal diameter_;
};
