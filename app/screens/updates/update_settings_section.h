#pragma once

#include <QWidget>

class BlockHeader;
class QCheckBox;
class QLabel;
class QPushButton;
class SettingsModel;
class UpdateCenter;

// The updates block of the general settings page: what the check does, the check at launch, and a check now. A build
// that cannot update itself says so once and offers neither.
class UpdateSettingsSection : public QWidget {
  Q_OBJECT
 public:
  UpdateSettingsSection(UpdateCenter& center, SettingsModel& settings, QWidget* parent = nullptr);

  QCheckBox* checkAtLaunch() const { return atLaunch_; }
  QPushButton* checkNow() const { return now_; }
  QLabel* notSelfUpdating() const { return notSelfUpdating_; }

 private:
  void refresh();

  UpdateCenter& center_;
  SettingsModel& settings_;
  QCheckBox* atLaunch_;
  QPushButton* now_;
  QLabel* notSelfUpdating_ = nullptr;
  BlockHeader* header_ = nullptr;
  QWidget* launchLabel_ = nullptr;
};
