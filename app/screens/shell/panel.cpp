/*
 * Builds a themed rounded box around a single column, which receives widgets in call order.
 */
#include "app/screens/shell/panel.h"

#include "app/screens/shell/theme.h"

#include <QVBoxLayout>

Panel::Panel(QWidget* parent) : RoundedBox(14, Theme::panel(), Theme::border(), parent) {
  content_ = new QVBoxLayout(this);
  content_->setContentsMargins(20, 20, 20, 20);
  content_->setSpacing(14);
  // Spare height stays below the widgets instead of spreading between them.
  content_->setAlignment(Qt::AlignTop);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Panel::addWidget(QWidget* widget, Qt::Alignment alignment) { content_->addWidget(widget, 0, alignment); }
