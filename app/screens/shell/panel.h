#pragma once

#include "app/screens/shell/rounded_box.h"

class QVBoxLayout;

// The rounded box that groups the content of a screen: a column (spacing 14) inset 20 on every edge,
// as wide as it is offered, its content at the top-left. It has no title; callers put one first.
class Panel : public RoundedBox {
  Q_OBJECT
 public:
  explicit Panel(QWidget* parent = nullptr);

  QVBoxLayout* content() const { return content_; }
  void addWidget(QWidget* widget, Qt::Alignment alignment = Qt::Alignment());

 private:
  QVBoxLayout* content_;
};
