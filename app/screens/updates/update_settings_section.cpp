/*
 * Lays out the updates block of the settings page and keeps it in step with two sources, the
 * update center and the settings model. The box writes its state to the settings and the button
 * asks the center for a check. Changes announced by either source come back through refresh(),
 * which alone decides what is ticked, enabled and visible.
 */
#include "app/screens/updates/update_settings_section.h"

#include "app/model/settings_model.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/theme.h"
#include "app/updates/update_center.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

UpdateSettingsSection::UpdateSettingsSection(UpdateCenter& center, SettingsModel& settings, QWidget* parent)
    : QWidget(parent),
      center_(center),
      settings_(settings),
      atLaunch_(new QCheckBox(this)),
      now_(new QPushButton(QStringLiteral("Chercher maintenant"), this)) {
  setObjectName(QStringLiteral("updateSettings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  header_ = new BlockHeader(QStringLiteral("arrow.down.circle"), QStringLiteral("Mises à jour"),
                            QStringLiteral("Vantel Studio regarde s'il existe une nouvelle version : un petit "
                                           "fichier lu sur le site, rien n'est envoyé."),
                            this);
  column->addWidget(header_);
  auto* toggleRow = new QHBoxLayout;
  launchLabel_ =
      new SettingLabel(QStringLiteral("Chercher au lancement"),
                       QStringLiteral("Une fois par jour. Tu choisis ensuite d'installer, ou plus tard."), this);
  toggleRow->addWidget(launchLabel_, 1);
  atLaunch_->setAccessibleName(QStringLiteral("Chercher au lancement"));
  atLaunch_->setCursor(Qt::PointingHandCursor);
  toggleRow->addWidget(atLaunch_, 0, Qt::AlignTop);
  column->addLayout(toggleRow);
  notSelfUpdating_ = new QLabel(QStringLiteral("Cette version ne se met pas à jour toute seule : installe les "
                                               "suivantes comme tu as installé celle-ci."),
                                this);
  notSelfUpdating_->setObjectName(QStringLiteral("notSelfUpdating"));
  notSelfUpdating_->setWordWrap(true);
  Theme::setColour(notSelfUpdating_, Theme::secondary());
  column->addWidget(notSelfUpdating_);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(now_);
  column->addLayout(buttonRow);

  // Only the stored setting is changed here. The box is then set again from settingsChanged, so a
  // change made elsewhere and a click follow the same path.
  connect(atLaunch_, &QCheckBox::toggled, this,
          [this](bool on) { settings_.changeSettings([on](AppSettings& s) { s.updateCheckAtLaunch = on; }); });
  connect(now_, &QPushButton::clicked, &center, &UpdateCenter::manualCheck);
  connect(&settings_, &SettingsModel::settingsChanged, this, &UpdateSettingsSection::refresh);
  connect(&center, &UpdateCenter::changed, this, &UpdateSettingsSection::refresh);
  // Has to come last: refresh() uses the header, the launch label and the notice, which are null
  // until they are created above.
  refresh();
}

void UpdateSettingsSection::refresh() {
  // setChecked() would otherwise emit toggled and save the setting from inside a redraw. On a
  // build that cannot update itself the box is forced off, so a stored true would be overwritten
  // with false.
  const QSignalBlocker block(atLaunch_);
  // A build that cannot update itself says what it does, once, and offers nothing that would not act.
  const bool can = center_.updatesItself();
  atLaunch_->setEnabled(can);
  atLaunch_->setChecked(can && settings_.settings().updateCheckAtLaunch);
  header_->line()->setVisible(can);
  launchLabel_->setVisible(can);
  atLaunch_->setVisible(can);
  now_->setVisible(can);
  // The exact opposite of the controls above, so the block shows either the notice or the
  // controls.
  notSelfUpdating_->setVisible(!can);
}
