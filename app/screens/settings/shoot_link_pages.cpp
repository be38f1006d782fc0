/*
 * Two pages whose real content comes from a maker handed in by the caller, with a "Bientôt ici"
 * text when there is none. The stations page chooses between the two in its constructor, while the
 * follow page leaves the choice to the function it gives its gate. The short constructors pass an
 * empty Maker to the longer ones, so each page is laid out in one place.
 */
#include "app/screens/settings/shoot_link_pages.h"

#include "app/screens/settings/block_header.h"
#include "app/screens/settings/shoot_role_block.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/setup_gate.h"
#include "common/platform_words.h"

#include <QLabel>
#include <QVBoxLayout>

ShootStationsPage::ShootStationsPage(const SettingsParts& parts, QWidget* parent)
    : ShootStationsPage(parts, Maker(), parent) {}

ShootStationsPage::ShootStationsPage(const SettingsParts& parts, const Maker& linking, QWidget* parent)
    : SettingsPage(parts, parent) {
  // With a maker, the page is the linking widget alone: the early return leaves placeholder_ null.
  // Without one, linking_ stays null, so callers must expect either getter to return null.
  if (linking) {
    linking_ = linking(this);
    column()->addWidget(linking_);
    column()->addStretch(1);
    return;
  }
  SettingsGroup* top = section(std::nullopt);
  addRow(top, ShootRoleBlock::header());
  placeholder_ = note(QStringLiteral("Bientôt ici : le code d'équipe, les disques partagés et la synchro des "
                                     "monteurs."),
                      this);
  placeholder_->setObjectName(QStringLiteral("stationsPlaceholder"));
  addRow(top, placeholder_);
  column()->addStretch(1);
}

QString ShootFollowPage::pendingText() {
  return QStringLiteral("Bientôt ici : l'accès de partout et le code de la page du téléphone.");
}

ShootFollowPage::ShootFollowPage(const SettingsParts& parts, QWidget* parent)
    : ShootFollowPage(parts, Maker(), parent) {}

ShootFollowPage::ShootFollowPage(const SettingsParts& parts, const Maker& tracking, QWidget* parent)
    : SettingsPage(parts, parent) {
  SettingsGroup* top = section(std::nullopt);
  // The function given to the gate holds its own copy of tracking, because the constructor's
  // reference may no longer be valid when the function is called.
  gate_ = new Shell::SetupGate(QStringLiteral("iphone"), PlatformWords::apply(QStringLiteral("Suivi sur iPhone")),
                               QStringLiteral("Voir les cartes et les copies sur ton téléphone, même hors du Wi-Fi."),
                               QStringLiteral("Configurer…"), [this, tracking] {
                                 // Made without a parent: whoever receives the holder has to adopt
                                 // or delete it. The widgets put inside are its children and go
                                 // with it.
                                 auto* holder = new QWidget;
                                 if (tracking) {
                                   auto* column = new QVBoxLayout(holder);
                                   column->addWidget(tracking(holder));
                                   return holder;
                                 }
                                 auto* column = new QVBoxLayout(holder);
                                 QLabel* pending = note(pendingText(), holder);
                                 pending->setObjectName(QStringLiteral("followPlaceholder"));
                                 column->addWidget(pending);
                                 return holder;
                               });
  gate_->setObjectName(QStringLiteral("followGate"));
  addRow(top, gate_);
  column()->addStretch(1);
  // The gate's state is read from the record at each refresh. this->parts() is needed because
  // plain parts would name the constructor's parameter, which the lambda does not capture.
  onRefresh([this] {
    gate_->setState(this->parts().record().statusPagePublic,
                    PlatformWords::apply(QStringLiteral("Le QR code est sur l'écran Suivi, bouton « iPhone ». "
                                                        "Jamais de fichiers ni de noms de fichiers.")));
  });
  refresh();
}
