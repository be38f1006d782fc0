#include "app/disks/disk_roles.h"

#include <algorithm>

namespace DiskRoles {

AppSettings withRole(const AppSettings& settings, const QString& uuid, std::optional<DiskUse> use) {
  AppSettings s = settings;
  QList<DiskRole>* lists[] = {&s.workDisks, &s.backupDisks, &s.archiveDisks};
  std::optional<DiskRole> kept;
  for (QList<DiskRole>* list : lists)
    for (const DiskRole& r : std::as_const(*list))
      if (!kept && r.uuid == uuid) kept = r;
  if (!kept) kept = DiskRole{uuid, QString()};
  for (QList<DiskRole>* list : lists) list->removeIf([&](const DiskRole& r) { return r.uuid == uuid; });
  if (use) {
    switch (*use) {
      case DiskUse::travail:
        s.workDisks.append(*kept);
        break;
      case DiskUse::sauvegarde:
        s.backupDisks.append(*kept);
        break;
      case DiskUse::archive:
        s.archiveDisks.append(*kept);
        break;
    }
  }
  return s;
}

QSet<QString> archiveDiskUUIDs(const AppSettings& settings, const QSet<QString>& teamArchives,
                               const QSet<QString>& hidden) {
  QSet<QString> uuids;
  for (const DiskRole& r : settings.archiveDisks) uuids.insert(r.uuid);
  for (const QString& uuid : teamArchives)
    if (!hidden.contains(uuid)) uuids.insert(uuid);
  return uuids;
}

QList<DiskRole> allArchiveDisks(const AppSettings& settings, const QSet<QString>& archiveUUIDs) {
  QList<DiskRole> all = settings.archiveDisks;
  QSet<QString> own;
  for (const DiskRole& r : settings.archiveDisks) own.insert(r.uuid);
  QStringList others;
  for (const QString& uuid : archiveUUIDs)
    if (!own.contains(uuid)) others.append(uuid);
  std::sort(others.begin(), others.end());
  for (const QString& uuid : others) all.append(DiskRole{uuid, QString()});
  return all;
}

}  // namespace DiskRoles
