#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs a screen's main action on Return or the keypad's Enter while the screen shows, unless a modifier (Shift,
// Control, Alt, Meta) is held or a text field has the focus, where Return keeps its meaning. Listens only while the
// screen is visible; owned by the screen.
class ReturnKeyAction : public QObject {
  Q_OBJECT
 public:
  static ReturnKeyAction* attach(QWidget* screen, std::function<bool()> enabled, std::function<void()> action);

  bool isListening() const { return listening_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ReturnKeyAction(QWidget* screen, std::function<bool()> enabled, std::function<void()> action);
  void listen(bool on);

  QWidget* screen_;
  std::function<bool()> enabled_;
  std::function<void()> action_;
  bool listening_ = false;
};
