#pragma once

#include "app/settings/settings_parts.h"
#include "app/state/app_settings.h"
#include "app/state/disk_role.h"
#include "core/database/volume_record.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QString>

#include <optional>

// The three disk roles of the disks page and what one role block shows and changes. A disk is known by its volume
// identity only; taking it off a list never touches the disk.
namespace DiskRoleTiles {

enum class Role { work, backup, archive };

QList<Role> all();
QString title(Role role);
QList<DiskRole>& list(AppSettings& s, Role role);
const QList<DiskRole>& list(const AppSettings& s, Role role);
// The entries of the two other roles, joined in the page's order.
QList<DiskRole> others(const AppSettings& s, Role role);

// The mounted volumes under the mount roots that are in neither this role's list nor `other`, in the given order.
QList<VolumeIdentity> candidates(const QList<VolumeIdentity>& volumes, const QList<DiskRole>& list,
                                 const QList<DiskRole>& other);

// One tile, as drawn now.
struct Tile {
  QString uuid;
  QString folder;
  QString name;
  QString icon;
  QString line;
  bool mounted = false;
  bool sleeping = false;
  bool neverSleep = false;
  std::optional<QString> mountPoint;
  friend bool operator==(const Tile&, const Tile&) = default;
};

// The name of a disk: the mounted volume's, else the library's label or name, else "Disque " and 8 characters.
QString name(const QString& uuid, const std::optional<VolumeIdentity>& mounted, const QList<VolumeRecord>& known);
Tile tile(const DiskRole& role, const SettingsParts& parts);
// A disk's name as the tiles and the menus show it: beside a disk of the same name, plugged or known to the library,
// with the beginning of its UUID.
QString shown(const QString& name, const QString& uuid, const SettingsParts& parts);

// The entry with that uuid appended once to the role's list (nothing when it is there already).
void add(AppSettings& s, Role role, const QString& uuid);
// Every entry with that uuid taken off the role's list; the other lists untouched.
void remove(AppSettings& s, Role role, const QString& uuid);
// The folder of the role's entries with that uuid.
void setFolder(AppSettings& s, Role role, const QString& uuid, const QString& folder);

// The projects folder for a folder chosen on the disk mounted at `mountPoint`: the chosen path below the mount
// point without "/" at either end ("" for the mount point itself); none for a folder elsewhere.
std::optional<QString> folderOnDisk(const QString& mountPoint, const QString& chosen);

// Two saves, as the menu's toggle asks: every occurrence taken off `neverSleep`, then, when on, the uuid once.
void setNeverSleep(SettingsModel& settings, const QString& uuid, bool on);

}  // namespace DiskRoleTiles
