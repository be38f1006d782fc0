/*
 * Lays out two settings as rows: the Resolve checkbox in the open, the card copy picker inside a
 * fold. Each control is given one function that reads its value from the settings and one that
 * writes it back, so the page keeps no copy of the values. The closing refresh() comes after both
 * controls and the visibility rule are in place.
 */
#include "app/screens/settings/shoot_page.h"

#include "app/editing/editing_apps.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/settings_group.h"

#include <QCheckBox>
#include <QComboBox>
#include <QVBoxLayout>

ShootPage::ShootPage(const SettingsParts& parts, QWidget* parent) : SettingsPage(parts, parent) {
  SettingsGroup* top = section(std::nullopt);
  addRow(top, new BlockHeader(QStringLiteral("bolt.fill"), QStringLiteral("Tournage"),
                              QStringLiteral("Les choix par défaut de chaque tournage ; ils restent modifiables sur "
                                             "l'écran du tournage.")));
  resolve_ = toggle(
      top, QStringLiteral("Ajouter à Resolve"),
      QStringLiteral("Les nouveaux fichiers arrivent tout seuls dans le projet Resolve ouvert."),
      [](const AppSettings& s) { return s.resolveAutoAdd; }, [](AppSettings& s, bool on) { s.resolveAutoAdd = on; });
  resolve_->setObjectName(QStringLiteral("resolveAutoAdd"));
  QWidget* resolveRow = rowOf(resolve_);
  // The whole row is hidden, label included, while Resolve is not installed. resolveAutoAdd itself
  // is not touched, so the choice is still there when the row comes back.
  onRefresh([this, resolveRow] { resolveRow->setVisible(this->parts().editing.resolveInstalled()); });

  fold_ = new AdvancedOptions(QStringLiteral("optionsAvancees.tournage"), this);
  column()->addWidget(fold_);
  SettingsGroup* copies = section(std::nullopt, fold_->content());
  // The choices carry booleans that are the values of oneDiskFirst: picking "Mon disque d'abord"
  // gives true, which v.toBool() writes as it is. The inner lambda holds v by reference, so the
  // edit must run before the outer one returns.
  oneDisk_ = picker(
      copies,
      new SettingLabel(QStringLiteral("Copie des cartes"),
                       QStringLiteral("« Mon disque d'abord » : une coupure du réseau n'arrête pas la copie, la "
                                      "Sauvegarde suit ensuite.")),
      [] {
        return QList<Choice>{{QStringLiteral("Deux disques en même temps"), false},
                             {QStringLiteral("Mon disque d'abord"), true}};
      },
      [this] { return QVariant(this->parts().record().oneDiskFirst); },
      [this](const QVariant& v) { change([&](AppSettings& s) { s.oneDiskFirst = v.toBool(); }); });
  oneDisk_->setObjectName(QStringLiteral("oneDiskFirst"));
  column()->addStretch(1);
  refresh();
}
