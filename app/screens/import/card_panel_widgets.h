#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <functional>

class ElidedLabel;

// The small widgets of the card panel.

// The card's symbol on a rounded square of the accent at 12 %.
class CardIconTile : public QLabel {
 public:
  explicit CardIconTile(QWidget* parent);
  void setSymbol(const QString& symbol);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
};

// A chip-shaped switch of one import option: a click flips it and hands the new state to `write`; a check mark
// shows while it is on, and the chip widens for it.
class OptionChip : public QAbstractButton {
 public:
  OptionChip(const QString& title, QWidget* parent);

  std::function<void(bool)> write;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One half of a two-choice switch (« 2 disques | 1 disque »): a push button the switch's style sheet draws. The
// keyboard sits on the chosen half, filled with the accent, where the accent ring of the other buttons would not
// show: its ring is drawn light, as on the other accent-filled buttons.
class SegmentButton : public QPushButton {
 public:
  SegmentButton(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One destination of the card's files: the work disk, the project and the folder, after the symbols of what goes
// there; flat, a click asks for "Détails".
class DestinationRow : public QPushButton {
 public:
  explicit DestinationRow(QWidget* parent);

  QLabel* film;
  QLabel* photo;
  ElidedLabel* text;
};
