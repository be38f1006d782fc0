#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

// A fold: the button "Options avancées" with a chevron, and below it the content while open. Open or folded is a
// user-defaults Bool under its key (absent: folded), so it stays as the user left it across launches.
class AdvancedOptions : public QWidget {
  Q_OBJECT
 public:
  AdvancedOptions(QString key, QWidget* parent = nullptr);

  QVBoxLayout* content() const { return contentLayout_; }
  QToolButton* button() const { return button_; }
  bool isOpen() const;
  void setOpen(bool open);

 private:
  void showContent(bool open);
  QString key_;
  QToolButton* button_;
  QWidget* content_;
  QVBoxLayout* contentLayout_;
};
