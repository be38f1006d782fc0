#pragma once

#include "app/monitoring/suivi_records.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QGridLayout;
class QLabel;
class QVBoxLayout;

// The monitoring board's views. They only draw what their owner passes in, again on each new value; the only
// interaction is the tip of each row, on hover and in help mode.

// A small progress bar: a track the width it is given and a capsule of the colour over it, never shorter than a dot.
class SuiviBar : public QWidget {
  Q_OBJECT
 public:
  SuiviBar(double value, const QColor& colour, int height, QWidget* parent = nullptr);
  void set(double value, const QColor& colour);
  double value() const { return value_; }
  // The width of the coloured part at the bar's present width.
  int filled() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_;
  QColor colour_;
  int height_;
};

// "En ce moment": each transfer with its bar and its end, or, with none, that everything is copied and verified;
// with none while cards are not yet safe (a copy stopped, a disk unplugged), how many are not.
class SuiviNow : public QWidget {
  Q_OBJECT
 public:
  explicit SuiviNow(QWidget* parent = nullptr);
  void set(const QList<SuiviFlow>& flows, const std::optional<QDateTime>& calmSince, int notSafe = 0);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* rows_;
  bool busy_ = false;
  bool unsafe_ = false;
};

// "À formater": the cards that may be formatted, then those that may not yet, as pills in a grid.
class SuiviToFormat : public QWidget {
  Q_OBJECT
 public:
  explicit SuiviToFormat(QWidget* parent = nullptr);
  void set(const QList<SuiviCard>& formatable, const QList<SuiviCard>& toCheck);
  // One card's pill in that colour with that symbol.
  static QWidget* pill(const SuiviCard& card, const Suivi::Pill& look);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placePills();
  QGridLayout* grid_;
  QList<QWidget*> pills_;
  int columns_ = 0;
};

// "Disques": every disk of the event, grouped by computer (the computer's name shown only for two or more).
class SuiviDisks : public QWidget {
  Q_OBJECT
 public:
  using Group = std::pair<QString, QList<SuiviDisk>>;  // computer, its disks
  explicit SuiviDisks(QWidget* parent = nullptr);
  void set(const QList<Group>& groups);
  // One disk's row.
  static QWidget* row(const SuiviDisk& disk);

 private:
  QVBoxLayout* blocks_;
};

// The theme's colour of a board tint.
QColor suiviColour(Suivi::Tint tint);
