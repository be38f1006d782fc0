#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class SettingsGroup;

// One row of a settings list: an optional accent symbol in a 20-pixel column, the label (13), at least 16 of
// space, then the caller's control at the trailing end; inset 14 at the sides, at least 44 tall; a divider
// inset 14 on the leading side under every row but the last of its group.
class SettingsRow : public QWidget {
  Q_OBJECT
 public:
  SettingsRow(const QString& label, const std::optional<QString>& systemImage, bool last, QWidget* control,
              QWidget* parent = nullptr);

  // A row for a control that brings its own label, added to the group: the row's built-in label and the flexible
  // space after it take no room.
  static SettingsRow* withOwnLabel(QWidget* control, SettingsGroup* group);

  QLabel* label() const { return label_; }
  QWidget* symbol() const { return symbol_; }    // null without a symbol
  QWidget* divider() const { return divider_; }  // null for the last row

 private:
  QLabel* label_ = nullptr;
  QWidget* symbol_ = nullptr;
  QWidget* divider_ = nullptr;
};
