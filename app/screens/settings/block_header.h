#pragma once

#include <QWidget>

class QLabel;

// The first row of a settings block: the symbol in accent on a faint accent square, the title (15 bold) and a line
// (11, secondary) that wraps as far as it needs.
class BlockHeader : public QWidget {
  Q_OBJECT
 public:
  BlockHeader(const QString& icon, const QString& title, const QString& line, QWidget* parent = nullptr);

  QLabel* title() const { return title_; }
  QLabel* line() const { return line_; }

 private:
  QLabel* title_;
  QLabel* line_;
};
