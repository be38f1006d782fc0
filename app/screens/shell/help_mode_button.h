#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

// The help-mode switch, with "Toute l'aide…" to its left while help mode is on (once there is a help window
// to open).
class HelpModeButton : public QWidget {
  Q_OBJECT
 public:
  explicit HelpModeButton(QWidget* parent = nullptr);

  QPushButton* allHelpButton() const { return allHelp_; }
  QPushButton* switchButton() const { return switch_; }

  // "Toute l'aide…": opens the help window and brings the application to the front.
  void setOpenHelpWindow(std::function<void()> open);

  void refresh();

  // The height the screen beside the sidebar leaves free at its bottom for the switch, which floats 14 pixels in
  // from the window's bottom-right corner: the switch, its margin, and a small gap above it.
  int room() const { return sizeHint().height() + 14 + 8; }

 private:
  std::function<void()> openHelpWindow_;
  QPushButton* allHelp_;
  QPushButton* switch_;
};
