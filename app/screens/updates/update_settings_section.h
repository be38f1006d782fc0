#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;
class SettingsModel;
class UpdateCenter;

// The updates block of the general settings page: what the check does, the check at launch, and a check now.
class UpdateSettingsSection : public QWidget {
  Q_OBJECT
 public:
  UpdateSettingsSection(UpdateCenter& center, SettingsModel& settings, QWidget* parent = nullptr);

  QCheckBox* checkAtLaunch() const { return atLaunch_; }
  QPushButton* checkNow() const { return now_; }

 private:
  void refresh();

  SettingsModel& settings_;
  QCheckBox* atLaunch_;
  QPushButton* now_;
};
