#pragma once

#include "app/screens/settings/settings_page.h"

class BlockHeader;
class QLabel;

// The block that says what this computer is among the shoot's computers: a header, the role chooser the caller
// makes (its picks are the caller's), and a caption. The chooser cannot be used while a shoot runs.
class ShootRoleBlock : public SettingsPage {
  Q_OBJECT
 public:
  ShootRoleBlock(const SettingsParts& parts, QWidget* chooser, QWidget* parent = nullptr);

  // The network block's header; the stations page shows it too while it has no linking of its own.
  static BlockHeader* header();

  QWidget* chooser() const { return chooser_; }
  QLabel* caption() const { return caption_; }

 private:
  QWidget* chooser_;
  QLabel* caption_;
};
