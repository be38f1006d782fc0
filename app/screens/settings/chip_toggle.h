#pragma once

#include <QAbstractButton>

// A capsule that flips the caller's value when clicked: a check mark and accent colours while on, a circle and
// the secondary colour while off. Its help is its tooltip and, in help mode, its bubble.
class ChipToggle : public QAbstractButton {
  Q_OBJECT
 public:
  ChipToggle(const QString& title, bool on, const QString& help, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
