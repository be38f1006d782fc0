#pragma once

#include <QColor>
#include <QWidget>

// A widget drawn as a rounded rectangle with a fill and a 1-pixel outline; the boxes of panels and groups.
class RoundedBox : public QWidget {
  Q_OBJECT
 public:
  RoundedBox(qreal radius, const QColor& fill, const QColor& outline, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  QColor fill_;
  QColor outline_;
};
