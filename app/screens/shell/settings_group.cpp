/*
 * Stacks an optional title, a rounded box and an optional footer in one column; rows added later
 * go into the box's own layout, in call order.
 */
#include "app/screens/shell/settings_group.h"

#include "app/screens/shell/rounded_box.h"
#include "app/screens/shell/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* caption(const QString& text, int size, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(Theme::font(size, weight));
  // A long caption wraps instead of forcing the group wider.
  label->setWordWrap(true);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Theme::secondary());
  label->setPalette(p);
  return label;
}

}  // namespace

SettingsGroup::SettingsGroup(const std::optional<QString>& title, const std::optional<QString>& footer, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // An empty but present title still makes a label; only an absent one takes no space.
  if (title) {
    title_ = caption(*title, 13, QFont::DemiBold, this);
    title_->setContentsMargins(4, 0, 0, 0);
    column->addWidget(title_);
  }
  box_ = new RoundedBox(12, Theme::panel(), Theme::border(), this);
  rows_ = new QVBoxLayout(box_);
  rows_->setContentsMargins(0, 0, 0, 0);
  // Rows touch each other and the box's edges, so padding has to come from the rows themselves.
  rows_->setSpacing(0);
  column->addWidget(box_);
  if (footer) {
    footer_ = caption(*footer, 11, QFont::Normal, this);
    footer_->setContentsMargins(4, 0, 4, 0);
    column->addWidget(footer_);
  }
}

void SettingsGroup::addRow(QWidget* row) { rows_->addWidget(row); }
