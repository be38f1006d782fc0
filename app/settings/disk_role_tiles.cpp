/*
 * Works out what the disks page shows for each role and makes the changes its menus ask for. The
 * editing functions go through list(), which maps a role to its list in AppSettings, and compare
 * entries by uuid alone. tile() joins the stored entry with the mounted volumes, the known disks,
 * and the sleep, health and free space readings. Nothing is kept between calls, so a tile is a
 * snapshot to be built again after a change.
 */
#include "app/settings/disk_role_tiles.h"

#include "app/model/disks_model.h"
#include "app/model/settings_model.h"
#include "app/settings/settings_disks.h"
#include "common/french_counts.h"
#include "core/volumes/twin_disks.h"
#include "platform/app_paths.h"

namespace DiskRoleTiles {

QList<Role> all() { return {Role::work, Role::backup, Role::archive}; }

QString title(Role role) {
  switch (role) {
    case Role::work: return QStringLiteral("Travail · là où tu montes");
    case Role::backup: return QStringLiteral("Sauvegarde · la deuxième copie de chaque carte");
    case Role::archive: return QStringLiteral("Archive · les projets terminés, par année");
  }
  return {};
}

// The result refers into s, so it lasts no longer than s and writing to it edits those settings.
// The work case leaves the switch to share the final return, which a reference result needs on
// every path.
QList<DiskRole>& list(AppSettings& s, Role role) {
  switch (role) {
    case Role::backup: return s.backupDisks;
    case Role::archive: return s.archiveDisks;
    case Role::work: break;
  }
  return s.workDisks;
}

// The cast only lets both versions share one switch: the other overload writes nothing, and the
// result is const again.
const QList<DiskRole>& list(const AppSettings& s, Role role) { return list(const_cast<AppSettings&>(s), role); }

QList<DiskRole> others(const AppSettings& s, Role role) {
  switch (role) {
    case Role::work: return s.backupDisks + s.archiveDisks;
    case Role::backup: return s.workDisks + s.archiveDisks;
    case Role::archive: return s.workDisks + s.backupDisks;
  }
  return {};
}

namespace {
bool holds(const QList<DiskRole>& roles, const QString& uuid) {
  return std::any_of(roles.begin(), roles.end(), [&](const DiskRole& r) { return r.uuid == uuid; });
}
}  // namespace

// A volume without a mount path is skipped before the path is read. One already listed under any
// role is left out when the caller passes others() as the last argument.
QList<VolumeIdentity> candidates(const QList<VolumeIdentity>& volumes, const QList<DiskRole>& roles,
                                 const QList<DiskRole>& other) {
  QList<VolumeIdentity> found;
  for (const VolumeIdentity& v : volumes)
    if (v.rootPath && AppPaths::underMountRoots(*v.rootPath) && !holds(roles, v.uuid) && !holds(other, v.uuid))
      found.append(v);
  return found;
}

// The first known record with the uuid decides, and an empty label counts as none. With neither a
// volume nor a record, a uuid starting with "3F2A9C10" gives "Disque 3F2A9C10…".
QString name(const QString& uuid, const std::optional<VolumeIdentity>& mounted, const QList<VolumeRecord>& known) {
  if (mounted) return mounted->name;
  for (const VolumeRecord& r : known)
    if (r.uuid == uuid) return r.label && !r.label->isEmpty() ? *r.label : r.name;
  return QStringLiteral("Disque ") + uuid.left(8) + QStringLiteral("…");
}

QString shown(const QString& name, const QString& uuid, const SettingsParts& parts) {
  // The disk itself comes first, so it takes part even when it is neither mounted nor known. A
  // disk that is both is listed several times under the same uuid.
  QList<TwinDisks::Shown> disks{{uuid, name}};
  for (const VolumeIdentity& v : parts.disks.volumes()) disks.append({v.uuid, v.name});
  for (const VolumeRecord& r : parts.diskState.knownDisks()) disks.append({r.uuid, r.displayName()});
  return TwinDisks::among(name, uuid, TwinDisks::marks(disks));
}

Tile tile(const DiskRole& role, const SettingsParts& parts) {
  const SettingsDisks& disks = parts.diskState;
  Tile t;
  t.uuid = role.uuid;
  t.folder = role.folder;
  std::optional<VolumeIdentity> mounted;
  for (const VolumeIdentity& v : parts.disks.volumes())
    if (v.uuid == role.uuid) {
      mounted = v;
      break;
    }
  t.mounted = mounted.has_value();
  // Can be empty while mounted is true, as a volume may be present without a mount path; the two
  // fields have to be tested separately.
  t.mountPoint = mounted ? mounted->rootPath : std::nullopt;
  t.sleeping = disks.isSleeping(role.uuid);
  t.name = shown(name(role.uuid, mounted, disks.knownDisks()), role.uuid, parts);
  // Mounted wins over sleeping, so the moon is drawn only for a disk that is not mounted.
  t.icon = t.mounted ? QStringLiteral("externaldrive.fill")
                     : (t.sleeping ? QStringLiteral("moon.zzz.fill") : QStringLiteral("externaldrive"));
  t.neverSleep = parts.settings.settings().nightPolicy.neverSleep.contains(role.uuid);

  // The parts are joined in a fixed order: health warning, state, sleep, folder. A disk present
  // without a mount path, never put to sleep and with the folder "Projets" reads "branché · jamais
  // en veille · Projets".
  QString line;
  // A disk with no health reading counts as unknown, so it gets no warning.
  if (disks.diskHealth().value(role.uuid, DiskHealth::Status::unknown) == DiskHealth::Status::failing)
    line += QStringLiteral("⚠️ panne annoncée (SMART) · ");
  if (!mounted) {
    line += disks.offLabel(role.uuid);
  } else if (!mounted->rootPath) {
    line += QStringLiteral("branché");
  } else {
    const std::optional<qint64> free = disks.freeBytes(*mounted);
    // Free space that could not be read falls back to the plain "branché" instead of showing a
    // zero.
    line += free ? FrenchCounts::bytes(*free) + QStringLiteral(" libres") : QStringLiteral("branché");
  }
  if (t.neverSleep) line += QStringLiteral(" · jamais en veille");
  if (!role.folder.isEmpty()) line += QStringLiteral(" · ") + role.folder;
  t.line = line;
  return t;
}

void add(AppSettings& s, Role role, const QString& uuid) {
  QList<DiskRole>& roles = list(s, role);
  if (!holds(roles, uuid)) roles.append({uuid, QString()});
}

void remove(AppSettings& s, Role role, const QString& uuid) {
  list(s, role).removeIf([&](const DiskRole& r) { return r.uuid == uuid; });
}

// Does nothing when the role has no entry with that uuid; it never adds one.
void setFolder(AppSettings& s, Role role, const QString& uuid, const QString& folder) {
  for (DiskRole& r : list(s, role))
    if (r.uuid == uuid) r.folder = folder;
}

// For the mount point "/media/DISK/" and the choice "/media/DISK/Projets/2024/", the root becomes
// "/media/DISK", the remainder "/Projets/2024/" and the result "Projets/2024". A root of "/" is
// kept whole and serves as its own prefix, since adding a slash would give "//", which ordinary
// paths do not start with.
std::optional<QString> folderOnDisk(const QString& mountPoint, const QString& chosen) {
  QString root = mountPoint;
  while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
  // A prefix of the text alone would take "/media/DISK2" for a folder of "/media/DISK".
  if (chosen != root && !chosen.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/')))
    return std::nullopt;
  QString rest = chosen.mid(root.size());
  while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
  while (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
  return rest;
}

void setNeverSleep(SettingsModel& settings, const QString& uuid, bool on) {
  // Taking the uuid off first keeps it single when it is switched on twice. Between the two saves
  // the list does not hold it.
  settings.changeSettings([&](AppSettings& s) { s.nightPolicy.neverSleep.removeAll(uuid); });
  if (on) settings.changeSettings([&](AppSettings& s) { s.nightPolicy.neverSleep.append(uuid); });
}

}  // namespace DiskRoleTiles
