#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

// A team code drawn large, one box per character, the second half set off by a wider gap: a ten-character code
// reads as two groups of five. Display only; the characters can be selected.
class TeamCode : public QWidget {
  Q_OBJECT
 public:
  explicit TeamCode(const QString& code = {}, QWidget* parent = nullptr);

  QString code() const { return code_; }
  void setCode(const QString& code);
  // The boxes in order, each holding one character.
  const QList<QLabel*>& boxes() const { return boxes_; }
  // The extra space before the box at `index` (10 before the middle one, else 0).
  int gapBefore(int index) const;

  static constexpr int boxWidth = 40;
  static constexpr int boxHeight = 52;
  static constexpr int spacing = 6;
  static constexpr int middleGap = 10;

 private:
  QString code_;
  QList<QLabel*> boxes_;
};
