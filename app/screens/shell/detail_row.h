#pragma once

#include <QWidget>

class QLabel;

// A form line: the label (12, secondary) in a 104-pixel column, 14 of space, the content at its own width.
// A long label wraps inside its column.
class DetailRow : public QWidget {
  Q_OBJECT
 public:
  DetailRow(const QString& label, QWidget* content, QWidget* parent = nullptr);

  QLabel* label() const { return label_; }
  QWidget* content() const { return content_; }

 private:
  QLabel* label_;
  QWidget* content_;
};
