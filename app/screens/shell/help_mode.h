#pragma once

#include <QObject>

// Help mode: while on, every control that carries a help text shows its badge and bubble. One flag for the
// process, off at every launch and never saved; the help-mode button, the help window and the Help menu all
// toggle it.
class HelpMode : public QObject {
  Q_OBJECT
 public:
  static HelpMode* instance();
  static bool isOn();
  static void setOn(bool on);  // announces real changes only
  static void toggle();

 signals:
  void changed(bool on);

 private:
  HelpMode() = default;
  bool on_ = false;
};
