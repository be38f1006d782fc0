#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;
class RoundedBox;

// A rounded list of settings rows: an optional title (13 semibold), the box (radius 12, no inset of its own),
// an optional footer (11); 6 between the parts that are present.
class SettingsGroup : public QWidget {
  Q_OBJECT
 public:
  SettingsGroup(const std::optional<QString>& title, const std::optional<QString>& footer, QWidget* parent = nullptr);

  void addRow(QWidget* row);

  QLabel* title() const { return title_; }    // null without a title
  QLabel* footer() const { return footer_; }  // null without a footer
  RoundedBox* box() const { return box_; }

 private:
  QLabel* title_ = nullptr;
  QLabel* footer_ = nullptr;
  RoundedBox* box_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
};
