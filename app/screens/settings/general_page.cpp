#include "app/screens/settings/general_page.h"

#include "app/settings/general_options.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"
#include "app/state/usage_profile.h"
#include "common/platform_words.h"
#include "core/ingest/tool_paths.h"
#include "platform/async.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

GeneralPage::GeneralPage(const SettingsParts& parts, QWidget* parent) : SettingsPage(parts, parent) {
  // 1. The outside tools that were not found (looked up once per run).
  const QStringList missing = ToolPaths::missing();
  if (!missing.isEmpty()) {
    SettingsGroup* warning = section(std::nullopt);
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    auto* symbol = new QLabel(block);
    symbol->setPixmap(
        Icons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 16, Theme::orange(), devicePixelRatioF()));
    line->addWidget(symbol, 0, Qt::AlignTop);
    auto* text = new QLabel(GeneralOptions::missingToolsText(missing), block);
    text->setObjectName(QStringLiteral("missingTools"));
    text->setWordWrap(true);
    line->addWidget(text, 1);
    column->addLayout(line);
    column->addWidget(note(GeneralOptions::missingToolsNote(), block));
    addRow(warning, block);
  }

  // 2. The general block.
  SettingsGroup* general = section(std::nullopt);
  addRow(general,
         new BlockHeader(QStringLiteral("gearshape"), QStringLiteral("Général"),
                         QStringLiteral("Ce que fait Vantel quand tu ouvres ta session, et ce qu'il te signale.")));
  profile_ = picker(
      general,
      new SettingLabel(QStringLiteral("Mon profil"),
                       QStringLiteral("Pour te proposer la bonne suite. Ne change aucun réglage.")),
      [] {
        QList<Choice> choices;
        for (UsageProfile p : allUsageProfiles()) choices.append({shownName(p), toString(p)});
        return choices;
      },
      [this] { return QVariant(toString(this->parts().record().usageProfile)); },
      [this](const QVariant& v) {
        if (const auto p = usageProfileFromString(v.toString())) change([&](AppSettings& s) { s.usageProfile = *p; });
      });
  profile_->setObjectName(QStringLiteral("usageProfile"));
  // Bound to the autostart entry, which lives in the home: read and written on the pool (a home that stops answering
  // must not freeze the window), shown as last read. A refusal is told and nothing is stored.
  login_ = toggle(
      general, QStringLiteral("Ouvrir Vantel au démarrage"),
      QStringLiteral("Vantel s'ouvre quand tu ouvres ta session."), [this] { return startsAtLogin_; },
      [this](bool on) { storeStartsAtLogin(on); });
  login_->setObjectName(QStringLiteral("startAtLogin"));
  toggle(
      general, QStringLiteral("Ouvrir à l'arrivée d'une carte"),
      QStringLiteral("Le panneau s'affiche dès qu'une carte est branchée."),
      [](const AppSettings& s) { return s.openPanelOnCard; }, [](AppSettings& s, bool on) { s.openPanelOnCard = on; })
      ->setObjectName(QStringLiteral("openPanelOnCard"));

  // 3 to 8. Health, reset to zero, tester journal, updates, Log preview and crash reports: each section is a view
  // of its own, given by the window in that order (those that exist).
  auto* slot = new QWidget(this);
  slot->setObjectName(QStringLiteral("maintenanceSections"));
  maintenance_ = new QVBoxLayout(slot);
  maintenance_->setContentsMargins(0, 0, 0, 0);
  maintenance_->setSpacing(18);
  column()->addWidget(slot);

  // 9. Notifications.
  SettingsGroup* notices = section(QStringLiteral("Notifications"));
  toggle(
      notices, QStringLiteral("Avancement des copies"),
      QStringLiteral("Une notification au début, à mi-chemin et à la fin."),
      [](const AppSettings& s) { return s.notifyProgress; }, [](AppSettings& s, bool on) { s.notifyProgress = on; })
      ->setObjectName(QStringLiteral("notifyProgress"));
  toggle(
      notices, QStringLiteral("Nouvelles de l'équipe"),
      PlatformWords::apply(QStringLiteral("Un tournage démarre, un autre Mac copie une carte.")),
      [](const AppSettings& s) { return s.notifyTeam; }, [](AppSettings& s, bool on) { s.notifyTeam = on; })
      ->setObjectName(QStringLiteral("notifyTeam"));
  toggle(
      notices, QStringLiteral("Fin des tâches longues"),
      QStringLiteral(
          "Description des fichiers, lecture d'un disque, partage avec l'équipe, et sur un poste de montage : "
          "tout l'import est arrivé."),
      [](const AppSettings& s) { return s.notifyDone; }, [](AppSettings& s, bool on) { s.notifyDone = on; })
      ->setObjectName(QStringLiteral("notifyDone"));
  column()->addStretch(1);
  refresh();
  readStartsAtLogin();
}

void GeneralPage::showEvent(QShowEvent* event) {
  SettingsPage::showEvent(event);
  // The entry may have been changed outside Vantel since the last look.
  readStartsAtLogin();
}

void GeneralPage::readStartsAtLogin() {
  if (reading_ || writing_) {
    readAgain_ = true;
    return;
  }
  reading_ = true;
  Async::run(
      this, [] { return GeneralOptions::startsAtLogin(); },
      [this](bool on) {
        reading_ = false;
        // A choice made during the read is newer than what it found.
        if (const std::optional<bool> next = std::exchange(wanted_, std::nullopt)) {
          readAgain_ = false;
          storeStartsAtLogin(*next);
          return;
        }
        startsAtLogin_ = on;
        refresh();
        if (readAgain_) {
          readAgain_ = false;
          readStartsAtLogin();
        }
      });
}

void GeneralPage::storeStartsAtLogin(bool on) {
  // The switch shows the choice at once; the entry's state comes back when it is written (or refused).
  startsAtLogin_ = on;
  if (writing_ || reading_) {
    wanted_ = on;
    return;
  }
  writing_ = true;
  Async::run(
      this, [on] { return GeneralOptions::setStartsAtLogin(on); },
      [this](const std::optional<QString>& refused) {
        writing_ = false;
        if (refused) this->parts().report(*refused);
        if (const std::optional<bool> next = std::exchange(wanted_, std::nullopt)) {
          storeStartsAtLogin(*next);
          return;
        }
        readAgain_ = false;
        readStartsAtLogin();
      });
}

void GeneralPage::addMaintenance(QWidget* section) {
  auto* group = new SettingsGroup(std::nullopt, std::nullopt);
  auto* inset = new QWidget;
  auto* margins = new QVBoxLayout(inset);
  margins->setContentsMargins(14, 12, 14, 12);
  margins->addWidget(section);
  group->addRow(inset);
  maintenance_->addWidget(group);
}
