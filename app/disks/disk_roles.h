#pragma once

#include "app/state/app_settings.h"
#include "core/database/disk_use.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The role of each disk on this computer (work, backup, archive): three ordered lists of the settings, a disk in
// at most one of them.
namespace DiskRoles {

// Whether the disk is in that list of roles.
bool holds(const QList<DiskRole>& roles, const QString& uuid);
// The disks of that list.
QSet<QString> uuids(const QList<DiskRole>& roles);

// The settings with the disk moved to the end of the list of that role, keeping its folder (a new entry has none),
// or taken off every list when `use` is absent. The other entries keep their order.
AppSettings withRole(const AppSettings& settings, const QString& uuid, std::optional<DiskUse> use);

// The own archive disks, and the team's archive disks (`teamArchives`) that are not hidden here.
QSet<QString> archiveDiskUUIDs(const AppSettings& settings, const QSet<QString>& teamArchives,
                               const QSet<QString>& hidden);

// The own archive entries in their order, then one entry with no folder for every other archive disk, by uuid.
QList<DiskRole> allArchiveDisks(const AppSettings& settings, const QSet<QString>& archiveUUIDs);

}  // namespace DiskRoles
