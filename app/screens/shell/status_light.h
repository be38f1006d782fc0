#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// A status row: a filled dot of the state's colour, 8 apart from its title; an optional detail at the right end in
// the secondary colour. Both are shown on one line, their breaks and direction controls written out.
class StatusLight : public QWidget {
  Q_OBJECT
 public:
  StatusLight(const QColor& colour, const QString& title, const QString& detail = QString(), QWidget* parent = nullptr);

  QColor colour() const { return colour_; }
  QString title() const;
  QString detail() const;

 private:
  QColor colour_;
  QLabel* title_;
  QLabel* detail_;
};
