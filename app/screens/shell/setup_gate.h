#pragma once

#include "app/screens/shell/assistant_sheet.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace Shell {

// The settings row of one optional feature: a tile inviting the user to start while it is not configured, a green
// status light with "Modifier…" and a summary once it is; both open the one-page sheet holding its controls.
class SetupGate : public QWidget {
  Q_OBJECT
 public:
  // `content` makes the controls of the sheet each time it opens.
  SetupGate(const QString& icon, const QString& title, const QString& line, const QString& startLabel,
            std::function<QWidget*()> content, QWidget* parent = nullptr);

  // What the caller computes from the settings at each redraw; the gate switches form at once, also under its sheet.
  void setState(bool configured, const QString& summary);

  bool configured() const { return configured_; }
  QPushButton* tile() const { return tile_; }
  QPushButton* editButton() const { return edit_; }
  QLabel* summaryLabel() const { return summary_; }
  AssistantSheet* sheet() const { return sheet_; }
  void open();

 private:
  QString title_;
  QString line_;
  std::function<QWidget*()> content_;
  bool configured_ = false;
  QPushButton* tile_;
  QWidget* status_;
  QPushButton* edit_;
  QLabel* summary_;
  QPointer<AssistantSheet> sheet_;
};

}  // namespace Shell
