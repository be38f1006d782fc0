#pragma once

#include <QWidget>

class QPushButton;

// The help-mode switch, with "Toute l'aide…" to its left while help mode is on.
class HelpModeButton : public QWidget {
  Q_OBJECT
 public:
  explicit HelpModeButton(QWidget* parent = nullptr);

  QPushButton* allHelpButton() const { return allHelp_; }
  QPushButton* switchButton() const { return switch_; }

  void refresh();

 signals:
  // "Toute l'aide…": opens the help window and brings the application to the front.
  void openHelpWindow();

 private:
  QPushButton* allHelp_;
  QPushButton* switch_;
};
