/*
 * Prepares the choices and wording of the protection block from the settings and the volumes
 * passed in. These functions change nothing, so the caller has to ask again when the settings or
 * the volumes change.
 */
#include "app/settings/disks_protection.h"

#include "app/settings/disk_role_tiles.h"
#include "common/platform_words.h"
#include "platform/app_paths.h"

namespace DisksProtection {

QList<Choice> projectBackupChoices(const AppSettings& s, const QList<VolumeIdentity>& volumes) {
  // The entry without a uuid stays first, so the list is never empty. Its label follows the backup
  // list: with no backup disk there is none to fall back on.
  QList<Choice> choices{{std::nullopt, s.backupDisks.isEmpty() ? QStringLiteral("— Aucun —")
                                                               : QStringLiteral("Premier disque de Sauvegarde")}};
  bool storedShown = false;
  for (const VolumeIdentity& v : volumes) {
    if (!v.rootPath || !AppPaths::underMountRoots(*v.rootPath)) continue;
    choices.append({v.uuid, v.name});
    // An unset projectBackupDisk compares unequal to any uuid, so no test for its presence is
    // needed here.
    if (s.projectBackupDisk == v.uuid) storedShown = true;
  }
  if (s.projectBackupDisk && !storedShown) {
    // Any mounted volume with that uuid counts as connected, even outside the mount roots.
    const bool mounted = std::any_of(volumes.begin(), volumes.end(),
                                     [&](const VolumeIdentity& v) { return v.uuid == *s.projectBackupDisk; });
    if (!mounted)
      choices.append({s.projectBackupDisk,
                      QStringLiteral("Disque débranché (") + s.projectBackupDisk->left(8) + QStringLiteral("…)")});
  }
  return choices;
}

QString healthHelp(bool on, bool smartctlInstalled, const QString& glossaryEntry) {
  // While the alert is off, the glossary entry and the state of smartctl are ignored.
  if (!on) return QStringLiteral("Alerte si un disque annonce une panne (SMART).");
  QString help = glossaryEntry;
  // The note begins with a space because it is added straight after the glossary entry.
  if (!smartctlInstalled)
    help += PlatformWords::apply(QStringLiteral(
        " smartctl n'est pas installé : seuls les disques qui donnent le SMART à macOS (souvent Thunderbolt/NVMe) "
        "sont lus."));
  return help;
}

QString spaceAlertLabel(qint64 gigabytes) {
  return QStringLiteral("Alerte d'espace · ") + QString::number(gigabytes) + QStringLiteral(" Go");
}

}  // namespace DisksProtection
