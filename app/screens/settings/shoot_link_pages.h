#pragma once

#include "app/screens/settings/settings_page.h"

#include <functional>

class QLabel;
namespace Shell {
class SetupGate;
}

// "Relier les Mac": the linking of the shoot's computers (team code, shared disks, editors' sync), made by the
// application's `linking` maker; without one the page says what will stand in its place.
class ShootStationsPage : public SettingsPage {
  Q_OBJECT
 public:
  using Maker = std::function<QWidget*(QWidget* parent)>;
  explicit ShootStationsPage(const SettingsParts& parts, QWidget* parent = nullptr);
  ShootStationsPage(const SettingsParts& parts, const Maker& linking, QWidget* parent = nullptr);

  QLabel* placeholder() const { return placeholder_; }
  QWidget* linking() const { return linking_; }

 private:
  QLabel* placeholder_ = nullptr;
  QWidget* linking_ = nullptr;
};

// "Suivi sur iPhone": the entry that invites to set up the phone's view of the shoot, configured once the page is
// reachable from everywhere.
class ShootFollowPage : public SettingsPage {
  Q_OBJECT
 public:
  using Maker = std::function<QWidget*(QWidget* parent)>;
  // `tracking` makes the phone settings the gate's sheet shows; without it the sheet says they are to come.
  explicit ShootFollowPage(const SettingsParts& parts, QWidget* parent = nullptr);
  ShootFollowPage(const SettingsParts& parts, const Maker& tracking, QWidget* parent = nullptr);

  Shell::SetupGate* gate() const { return gate_; }

  // What the gate's sheet holds until the phone settings are built.
  static QString pendingText();

 private:
  Shell::SetupGate* gate_;
};
