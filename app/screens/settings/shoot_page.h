#pragma once

#include "app/screens/settings/settings_page.h"

class AdvancedOptions;
class QCheckBox;
class QComboBox;

// The defaults of every shoot on this computer: new files into the open Resolve project, and how a card is copied
// to two disks. Shown during a shoot only.
class ShootPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit ShootPage(const SettingsParts& parts, QWidget* parent = nullptr);

  QCheckBox* resolveAutoAdd() const { return resolve_; }
  QComboBox* oneDiskFirst() const { return oneDisk_; }
  AdvancedOptions* fold() const { return fold_; }

 private:
  QCheckBox* resolve_;
  QComboBox* oneDisk_;
  AdvancedOptions* fold_;
};
