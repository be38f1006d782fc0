/*
 * Stacks the network header, the caller's role chooser and a caption, then lets a refresh callback
 * tie the last two to whether a shoot is active.
 */
#include "app/screens/settings/shoot_role_block.h"

#include "app/screens/settings/block_header.h"
#include "common/platform_words.h"

#include <QLabel>

// Each call makes a new header without a parent, so the caller must place it in a row or delete
// it.
BlockHeader* ShootRoleBlock::header() {
  return new BlockHeader(QStringLiteral("network"), PlatformWords::apply(QStringLiteral("Relier les Mac")),
                         PlatformWords::apply(QStringLiteral(
                             "Les Mac du même réseau (bureau, tournage) : un ordinateur central garde la "
                             "sauvegarde, les postes montent. Ce qui circule : les fichiers, seulement sur le "
                             "réseau local, jamais sur Internet.")));
}

// The chooser must not be null, as each refresh calls it.
ShootRoleBlock::ShootRoleBlock(const SettingsParts& parts, QWidget* chooser, QWidget* parent)
    : SettingsPage(parts, parent), chooser_(chooser) {
  SettingsGroup* top = section(std::nullopt);
  addRow(top, header());
  addRow(top, chooser_);
  // Left empty here; the refresh callback chooses the text.
  caption_ = note(QString(), this);
  caption_->setObjectName(QStringLiteral("roleCaption"));
  addRow(top, caption_);
  onRefresh([this] {
    // Read once for both uses, so the caption explains the same state that enables or disables the
    // chooser.
    const bool shooting = this->parts().eventActive();
    chooser_->setEnabled(!shooting);
    caption_->setText(PlatformWords::apply(
        shooting ? QStringLiteral("Pendant un tournage, le rôle de ce Mac reste celui choisi au démarrage.")
                 : QStringLiteral("Le seul réglage du rôle de ce Mac : l'étape 1 du Tournage reprend ce choix.")));
  });
  refresh();
}
