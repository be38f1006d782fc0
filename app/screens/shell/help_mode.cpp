/*
 * Holds the help-mode flag and stores the new value before announcing it, so listeners that call
 * isOn() see it.
 */
#include "app/screens/shell/help_mode.h"

HelpMode* HelpMode::instance() {
  static auto* mode = new HelpMode;  // lives as long as the process
  return mode;
}

bool HelpMode::isOn() { return instance()->on_; }

void HelpMode::setOn(bool on) {
  HelpMode* mode = instance();
  if (mode->on_ == on) return;
  mode->on_ = on;
  emit mode->changed(on);
}

void HelpMode::toggle() { setOn(!isOn()); }
