#pragma once

#include "app/screens/settings/settings_page.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QVBoxLayout;

// The general page: the missing tools warning, the profile, opening at log-in and on a card, the maintenance
// sections, then the notifications.
class GeneralPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit GeneralPage(const SettingsParts& parts, QWidget* parent = nullptr);

  QComboBox* profile() const { return profile_; }
  QCheckBox* startAtLogin() const { return login_; }
  // Where the maintenance sections stand, between the general block and the notifications.
  QVBoxLayout* maintenance() const { return maintenance_; }
  // One maintenance section, in a box of the page's look, after those placed before.
  void addMaintenance(QWidget* section);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void readStartsAtLogin();
  void storeStartsAtLogin(bool on);

  QComboBox* profile_;
  QCheckBox* login_;
  QVBoxLayout* maintenance_;
  bool startsAtLogin_ = false;  // the autostart entry as last read, or as last asked
  bool reading_ = false;
  bool readAgain_ = false;
  bool writing_ = false;
  std::optional<bool> wanted_;  // asked while the entry was being read or written
};
