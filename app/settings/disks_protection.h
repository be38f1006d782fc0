#pragma once

#include "app/state/app_settings.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QString>

#include <optional>

// The "Protection" block of the disks page: the disk of the projects' second copies, the health help, the space
// alert.
namespace DisksProtection {

struct Choice {
  std::optional<QString> uuid;
  QString label;
  friend bool operator==(const Choice&, const Choice&) = default;
};

// The absent choice (worded after the backup list), one per mounted disk under the mount roots, then the stored
// disk when it is not connected.
QList<Choice> projectBackupChoices(const AppSettings& s, const QList<VolumeIdentity>& volumes);

// The help of "Santé des disques": the glossary's entry (given) while on, with the smartctl note when it is
// missing; the short alert line while off.
QString healthHelp(bool on, bool smartctlInstalled, const QString& glossaryEntry);

// "Alerte d'espace · 200 Go", digits without grouping.
QString spaceAlertLabel(qint64 gigabytes);
inline constexpr qint64 spaceAlertMin = 10;
inline constexpr qint64 spaceAlertMax = 4000;
inline constexpr qint64 spaceAlertStep = 10;

}  // namespace DisksProtection
