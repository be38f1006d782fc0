#pragma once

#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/search_page.h"
#include "app/screens/settings/settings_page.h"
#include "app/screens/team/team_settings.h"

#include <QPointer>

class TeamController;

// The two names this computer shows to the team; every edit goes straight into the controller.
class TeamNamesFields : public QWidget {
  Q_OBJECT
 public:
  TeamNamesFields(TeamController& team, const std::function<void()>& edited = {}, QWidget* parent = nullptr);

  QLineEdit* person() const { return person_; }
  QLineEdit* computerName() const { return computerName_; }

 private:
  QLineEdit* person_;
  QLineEdit* computerName_;
};

// The settings window's shared-library page: the team settings, then, while this computer is in a team, the
// shared descriptions block and a folded "Noms" section.
class TeamSettingsPage : public SettingsPage {
  Q_OBJECT
 public:
  TeamSettingsPage(const SettingsParts& parts, TeamController& team, TeamSettings::Services services,
                   SharedDescriptionsBlock::Team descriptions, QWidget* parent = nullptr);

  TeamSettings* teamSettings() const { return settings_; }
  SharedDescriptionsBlock* sharedDescriptions() const { return descriptions_; }
  AdvancedOptions* namesFold() const { return fold_; }

 private:
  void follow();

  TeamController& team_;
  SharedDescriptionsBlock::Team descriptionsTeam_;
  TeamSettings* settings_;
  QPointer<SharedDescriptionsBlock> descriptions_;
  QPointer<AdvancedOptions> fold_;
};
