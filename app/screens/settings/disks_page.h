#pragma once

#include "app/screens/settings/settings_page.h"

#include <functional>

class AdvancedOptions;
class FolderChooser;
class QCheckBox;
class QComboBox;
class QSpinBox;
class RoleBlock;
namespace Shell {
class SetupGate;
}

// The disks page: the three role blocks, disk sleep, the copies of the application's memory, and in its fold the
// protection settings.
class DisksPage : public SettingsPage {
  Q_OBJECT
 public:
  // `projectsRow` makes the row of the projects kept on one disk only, shown while no shoot runs.
  DisksPage(const SettingsParts& parts, FolderChooser& chooser,
            const std::function<QWidget*(QWidget*)>& projectsRow = {}, QWidget* parent = nullptr);

  RoleBlock* roleBlock(int index) const { return roles_.value(index); }
  Shell::SetupGate* sleepGate() const { return sleepGate_; }
  Shell::SetupGate* memoryGate() const { return memoryGate_; }
  AdvancedOptions* fold() const { return fold_; }
  QComboBox* projectBackup() const { return projectBackup_; }
  QCheckBox* diskHealth() const { return health_; }
  QSpinBox* spaceAlert() const { return space_; }

 private:
  FolderChooser& chooser_;
  QList<RoleBlock*> roles_;
  Shell::SetupGate* sleepGate_;
  Shell::SetupGate* memoryGate_;
  AdvancedOptions* fold_;
  QComboBox* projectBackup_;
  QCheckBox* health_;
  QSpinBox* space_;
};
