/*
 * Builds the small widgets that forms are laid out with: line edits, captioned fields, padded
 * group sections and push buttons. The functions keep no state, and the Qt parent passed in owns
 * what is created.
 */
#include "app/screens/team/team_form.h"

#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace TeamForm {

QLineEdit* field(const QString& name, const QString& prompt, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setAccessibleName(name);
  f->setPlaceholderText(prompt);
  return f;
}

QWidget* labelled(const QString& label, QLineEdit* field, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(Theme::label(label, {.size = 12}, w));
  // The field moves under the wrapper whatever parent it was created with, so hiding or deleting
  // the wrapper takes the field along with its label.
  field->setParent(w);
  column->addWidget(field);
  return w;
}

QVBoxLayout* section(QVBoxLayout* into, QWidget* parent, const std::optional<QString>& header, SettingsGroup** made) {
  auto* group = new SettingsGroup(header, std::nullopt, parent);
  auto* inner = new QWidget(group);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(12, 10, 12, 10);
  column->setSpacing(8);
  group->addRow(inner);
  into->addWidget(group);
  if (made) *made = group;
  return column;
}

QPushButton* button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setAutoDefault(false);
  return b;
}

}  // namespace TeamForm
