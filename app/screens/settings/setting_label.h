#pragma once

#include <QWidget>

class QLabel;

// The label of a toggle, picker, field or row: the title, and under it the help in caption size and the
// secondary colour, wrapping as far as it needs; the help line is there even when empty. In help mode the label
// carries the help bubble with that title.
class SettingLabel : public QWidget {
  Q_OBJECT
 public:
  SettingLabel(const QString& title, const QString& help, QWidget* parent = nullptr);

  QLabel* title() const { return title_; }
  QLabel* help() const { return help_; }
  void setTitle(const QString& title);
  void setHelp(const QString& help);

 private:
  QLabel* title_;
  QLabel* help_;
};
