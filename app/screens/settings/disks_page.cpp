/*
 * Builds the disks page from top to bottom in its constructor: role blocks, disk sleep, an
 * optional projects row, memory backup, then the folded protection settings. Controls write
 * through change() and read the settings record again through the getters and onRefresh()
 * callbacks given here, so the page holds widgets and no copy of the values. The projects section
 * is left out when the maker is empty, when it returns null or when an event is active; that is
 * decided once, at construction.
 */
#include "app/screens/settings/disks_page.h"

#include "app/settings/settings_disks.h"
#include "app/model/disks_model.h"
#include "app/settings/disks_protection.h"
#include "app/settings/memory_backup.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/memory_backup_view.h"
#include "app/screens/settings/role_block.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/settings/sleep_settings_view.h"
#include "app/settings/sleep_settings.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/setup_gate.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

// The chooser is kept by reference and used again when the memory backup view is made, so it must
// outlive the page.
DisksPage::DisksPage(const SettingsParts& parts, FolderChooser& chooser,
                     const std::function<QWidget*(QWidget*)>& projectsRow, QWidget* parent)
    : SettingsPage(parts, parent), chooser_(chooser) {
  // 1. The roles.
  SettingsGroup* top = section(std::nullopt);
  addRow(top,
         new BlockHeader(QStringLiteral("externaldrive.fill"), QStringLiteral("Disques"),
                         QStringLiteral("Le rôle de chaque disque et ce qui protège tes copies. « + » pour ajouter "
                                        "un disque branché, « … » pour son dossier de projets. Les disques sont "
                                        "reconnus même renommés.")));
  for (DiskRoleTiles::Role role : DiskRoleTiles::all()) {
    auto* block = new RoleBlock(parts, chooser_, role);
    // Kept in the order of DiskRoleTiles::all(), which is the index roleBlock() takes. An index
    // outside the list gives null there, through QList::value().
    roles_.append(block);
    addRow(top, block);
  }
  auto* trash = new QWidget;
  auto* trashLine = new QHBoxLayout(trash);
  trashLine->setContentsMargins(0, 0, 0, 0);
  trashLine->setSpacing(8);
  auto* trashSymbol = new QLabel(trash);
  trashSymbol->setPixmap(Icons::pixmap(QStringLiteral("trash.slash"), 13, Theme::secondary(), devicePixelRatioF()));
  trashLine->addWidget(trashSymbol, 0, Qt::AlignTop);
  trashLine->addWidget(note(QStringLiteral(
                                "Anciennes versions : chaque projet a un dossier _SUPPRIMES où Vantel range ce "
                                "qu'il remplace, avec la date. Vantel ne le vide jamais : il grandit avec le "
                                "temps. Vide-le toi-même quand tu n'en as plus besoin."),
                            trash),
                       1);
  addRow(top, trash);

  // 2. Disk sleep.
  SettingsGroup* sleep = section(QStringLiteral("Veille des disques"));
  // The gate is given a function that makes the sleep view, not the view itself. The lambda
  // captures this and reads the page's parts when it runs.
  sleepGate_ =
      new Shell::SetupGate(QStringLiteral("moon.zzz"), QStringLiteral("Veille des disques"),
                           QStringLiteral("Démonter les disques externes inutilisés ; Vantel les réveille tout seul."),
                           QStringLiteral("Activer…"),
                           [this]() -> QWidget* { return new SleepSettingsView(this->parts()); });
  sleepGate_->setObjectName(QStringLiteral("sleepGate"));
  addRow(sleep, sleepGate_);
  onRefresh([this] {
    // this-> is needed in these callbacks: the constructor's parameter has the same name as the
    // inherited method and hides it.
    const NightPolicy& p = this->parts().record().nightPolicy;
    sleepGate_->setState(p.enabled, SleepSettings::summary(p));
  });

  // 3. The projects kept on one disk only, while no shoot runs.
  if (projectsRow && !parts.eventActive())
    if (QWidget* row = projectsRow(this)) addRow(section(QStringLiteral("Projets")), row);

  // 4. The copies of the application's memory.
  SettingsGroup* memory = section(QStringLiteral("Copie de sécurité de la mémoire de l'app"));
  // The same pattern as the sleep gate, with the chooser passed on so that the view can ask for a
  // folder.
  memoryGate_ = new Shell::SetupGate(
      QStringLiteral("externaldrive.badge.timemachine"), QStringLiteral("Copie de sécurité de la mémoire"),
      PlatformWords::apply(QStringLiteral(
          "Une copie de ce que Vantel sait de tes fichiers, sur un autre disque (Mac mini, kDrive, SSD).")),
      QStringLiteral("Configurer…"), [this]() -> QWidget* { return new MemoryBackupView(this->parts(), chooser_); });
  memoryGate_->setObjectName(QStringLiteral("memoryGate"));
  addRow(memory, memoryGate_);
  onRefresh([this] {
    const AppSettings& s = this->parts().record();
    // No separate flag says that the backup is set up: a list with at least one folder means it
    // is, and an empty list means it is not.
    memoryGate_->setState(!s.indexBackupFolders.isEmpty(),
                          MemoryBackup::summary(s.indexBackupFolders, s.lastIndexBackup));
  });

  // 5. Protection, folded.
  fold_ = new AdvancedOptions(QStringLiteral("optionsAvancees.disques"), this);
  // The fold goes into the page's column, while the protection section goes into the fold's own
  // layout, so folding hides that section as a whole.
  column()->addWidget(fold_);
  SettingsGroup* protection = section(QStringLiteral("Protection"), fold_->content());
  // The picker gets three functions: the choices, the current value and the store. The choices
  // depend on both the record and the volumes present, so they are computed on call rather than
  // listed once.
  projectBackup_ = picker(
      protection, new SettingLabel(QStringLiteral("Deuxième copie des projets"), HelpTexts::toBackUp()),
      [this] {
        QList<Choice> choices;
        for (const auto& c :
             DisksProtection::projectBackupChoices(this->parts().record(), this->parts().disks.volumes()))
          choices.append({c.label, c.uuid ? QVariant(*c.uuid) : QVariant(QString())});
        return choices;
      },
      [this] { return QVariant(this->parts().record().projectBackupDisk.value_or(QString())); },
      [this](const QVariant& v) {
        // The empty string stands for "no disk" inside the picker, since its values are QVariants.
        // It becomes nullopt on the way into the settings, and the getter above turns nullopt back
        // into an empty string.
        const QString uuid = v.toString();
        change([&](AppSettings& s) { s.projectBackupDisk = uuid.isEmpty() ? std::nullopt : std::optional(uuid); });
      });
  projectBackup_->setObjectName(QStringLiteral("projectBackupDisk"));

  health_ = toggle(
      protection, QStringLiteral("Santé des disques"), QString(),
      [this] { return this->parts().record().diskHealthOn; },
      [this](bool on) {
        change([&](AppSettings& s) { s.diskHealthOn = on; });
        // Comes after the change, so the new check starts with the new setting already handed to
        // change().
        this->parts().diskState.recheckDiskHealth();
      });
  health_->setObjectName(QStringLiteral("diskHealthOn"));
  // toggle() gives back the check box, so the label beside it is found through the row that holds
  // both. It is looked up once and captured by the refresh callback.
  auto* healthLabel = rowOf(health_)->findChild<SettingLabel*>();
  onRefresh([this, healthLabel] {
    // The help depends on the setting and on whether smartctl is installed, so it is worked out
    // again at each refresh instead of being fixed when the row is made.
    healthLabel->setHelp(DisksProtection::healthHelp(this->parts().record().diskHealthOn,
                                                     this->parts().diskState.smartctlInstalled(),
                                                     HelpTexts::diskHealth()));
  });

  space_ = stepper(
      protection, [](qint64 v) { return DisksProtection::spaceAlertLabel(v); },
      QStringLiteral("Prévient quand un disque a moins de place libre que ça."), DisksProtection::spaceAlertMin,
      DisksProtection::spaceAlertMax, DisksProtection::spaceAlertStep,
      [](const AppSettings& s) {
        // Clamps what is returned and writes nothing: a stored value below spaceAlertMin reads as
        // spaceAlertMin, and one above spaceAlertMax as spaceAlertMax.
        return std::clamp(s.spaceAlertGB, DisksProtection::spaceAlertMin, DisksProtection::spaceAlertMax);
      },
      [](AppSettings& s, qint64 v) { s.spaceAlertGB = v; });
  space_->setObjectName(QStringLiteral("spaceAlertGB"));

  // Takes the height left over, so the sections stay together at the top.
  column()->addStretch(1);
  // Comes last, once the widgets exist and the callbacks that fill them are registered.
  refresh();
}
