#pragma once

#include "app/screens/settings/settings_page.h"

class QCheckBox;
class QComboBox;

// The disk sleep settings: on or off, after how many calm minutes, the optional night window, what never sleeps,
// and the last lines of the sleep log.
class SleepSettingsView : public SettingsPage {
  Q_OBJECT
 public:
  explicit SleepSettingsView(const SettingsParts& parts, QWidget* parent = nullptr);

  QCheckBox* enabled() const { return enabled_; }
  QComboBox* idle() const { return idle_; }
  QComboBox* start() const { return start_; }
  QComboBox* end() const { return end_; }
  QWidget* logLines() const { return log_; }

 private:
  QCheckBox* enabled_;
  QComboBox* idle_;
  QComboBox* start_;
  QComboBox* end_;
  QWidget* log_;
};
