/*
 * Builds a settings row in its constructor as a column of two parts: a line with the symbol,
 * label, spacer and control, and below it a divider unless the row is the last. withOwnLabel goes
 * through the same constructor with an empty label, collapses what the control makes redundant and
 * hands the row to the group.
 */
#include "app/screens/shell/settings_row.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsRow::SettingsRow(const QString& label, const std::optional<QString>& systemImage, bool last, QWidget* control,
                         QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* line = new QWidget(this);
  line->setMinimumHeight(44);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(10);
  if (systemImage) {
    auto* symbol = new QLabel(line);
    symbol->setObjectName(QStringLiteral("symbol"));
    symbol->setPixmap(Icons::pixmap(*systemImage, 16, Theme::accent(), devicePixelRatioF()));
    symbol->setFixedWidth(20);
    symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(symbol);
    symbol_ = symbol;
  }
  label_ = new QLabel(label, line);
  label_->setObjectName(QStringLiteral("label"));
  label_->setFont(Theme::font(13));
  row->addWidget(label_);
  row->addSpacerItem(new QSpacerItem(16, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
  if (control) {
    row->addWidget(control);
    label_->setBuddy(control);  // the control's name for a screen reader
  }
  column->addWidget(line);

  if (!last) {
    auto* rule = new QWidget(this);
    auto* ruleLayout = new QHBoxLayout(rule);
    ruleLayout->setContentsMargins(14, 0, 0, 0);
    auto* divider = new QWidget(rule);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedHeight(1);
    // A plain QWidget paints no background by itself; with auto-fill it takes the Window colour
    // set just below, which is what draws the line.
    divider->setAutoFillBackground(true);
    QPalette p = divider->palette();
    p.setColor(QPalette::Window, Theme::border());
    divider->setPalette(p);
    ruleLayout->addWidget(divider);
    column->addWidget(rule);
    divider_ = divider;
  }
}

SettingsRow* SettingsRow::withOwnLabel(QWidget* control, SettingsGroup* group) {
  // Passing false for `last` means a row made here carries a divider wherever it stands in the
  // group.
  auto* row = new SettingsRow(QString(), std::nullopt, false, control, group);
  row->label()->hide();
  // The spacer is not kept as a member, so it is looked up in the line's layout; spacerItem() is
  // null for the entries that hold widgets.
  if (QLayout* line = row->label()->parentWidget()->layout())
    for (int i = 0; i < line->count(); ++i)
      if (QSpacerItem* space = line->itemAt(i)->spacerItem())
        space->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  group->addRow(row);
  return row;
}
