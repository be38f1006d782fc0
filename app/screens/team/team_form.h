#pragma once

#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class SettingsGroup;

// The small pieces the team's pages are laid out with, so that every page spaces and names them alike.
namespace TeamForm {

// A field named for the screen reader, with its prompt.
QLineEdit* field(const QString& name, const QString& prompt, QWidget* parent);

// A field with its label over it.
QWidget* labelled(const QString& label, QLineEdit* field, QWidget* parent);

// A section of a page: a rounded group whose one row holds the column returned; `made`, when given, gets the group.
QVBoxLayout* section(QVBoxLayout* into, QWidget* parent, const std::optional<QString>& header = std::nullopt,
                     SettingsGroup** made = nullptr);

// A button that Return in a field of the page does not press.
QPushButton* button(const QString& text, QWidget* parent);

}  // namespace TeamForm
