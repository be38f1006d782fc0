/*
 * Pure functions over the role lists: they work on copies and hand back new settings, sets or
 * lists, so saving the result is left to the caller.
 */
#include "app/disks/disk_roles.h"

#include <algorithm>

namespace DiskRoles {

bool holds(const QList<DiskRole>& roles, const QString& uuid) {
  return std::any_of(roles.cbegin(), roles.cend(), [&uuid](const DiskRole& r) { return r.uuid == uuid; });
}

QSet<QString> uuids(const QList<DiskRole>& roles) {
  QSet<QString> out;
  for (const DiskRole& r : roles) out.insert(r.uuid);
  return out;
}

AppSettings withRole(const AppSettings& settings, const QString& uuid, std::optional<DiskUse> use) {
  AppSettings s = settings;
  QList<DiskRole>* lists[] = {&s.workDisks, &s.backupDisks, &s.archiveDisks};
  // The entry is copied out before the removal below, since it carries the disk's folder. If
  // several lists name the disk, the first match wins, in the order work, backup, archive.
  std::optional<DiskRole> kept;
  for (QList<DiskRole>* list : lists)
    for (const DiskRole& r : std::as_const(*list))
      if (!kept && r.uuid == uuid) kept = r;
  if (!kept) kept = DiskRole{uuid, QString()};
  // Taking the disk off all three lists before appending keeps it in one list at most, even when
  // it already had the requested role; it then moves to the end.
  for (QList<DiskRole>* list : lists) list->removeIf([&](const DiskRole& r) { return r.uuid == uuid; });
  if (use) {
    switch (*use) {
      case DiskUse::travail: s.workDisks.append(*kept); break;
      case DiskUse::sauvegarde: s.backupDisks.append(*kept); break;
      case DiskUse::archive: s.archiveDisks.append(*kept); break;
    }
  }
  return s;
}

QSet<QString> archiveDiskUUIDs(const AppSettings& settings, const QSet<QString>& teamArchives,
                               const QSet<QString>& hidden) {
  QSet<QString> all = uuids(settings.archiveDisks);
  for (const QString& uuid : teamArchives)
    if (!hidden.contains(uuid)) all.insert(uuid);
  return all;
}

QList<DiskRole> allArchiveDisks(const AppSettings& settings, const QSet<QString>& archiveUUIDs) {
  QList<DiskRole> all = settings.archiveDisks;
  const QSet<QString> own = uuids(settings.archiveDisks);
  QStringList others;
  for (const QString& uuid : archiveUUIDs)
    if (!own.contains(uuid)) others.append(uuid);
  // A QSet has no stable iteration order; sorting gives the same list on each call.
  std::sort(others.begin(), others.end());
  for (const QString& uuid : others) all.append(DiskRole{uuid, QString()});
  return all;
}

}  // namespace DiskRoles
