#pragma once

#include "app/diskmap/disk_map_parts.h"
#include "core/database/volume_record.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The sidebar's disk list as rows and groups: what each row shows and offers, from the model's parts, the disk
// services and the library's volume records. No widget here.
namespace SidebarDisks {

inline const char* closedGroupsKey = "groupesDisquesReplies";
inline const char* showOtherDisksKey = "showOtherDisks";

// The folded groups as stored: the pieces of the text, empty ones dropped.
QSet<QString> closedGroups(const QString& stored);
// The stored text after a click on the group's header.
QString toggleGroup(const QString& stored, const QString& title);

struct Row {
  QString title;                         // the caption of the row's place
  std::optional<VolumeIdentity> volume;  // mounted
  std::optional<QString> uuid;
  std::optional<VolumeRecord> record;
  bool asleep = false;
  bool read = false;  // as Mes disques counts it: read through, or its files listed from imports

  QString name;
  QString symbol;
  bool dimmed = false;  // not mounted: the symbol in the secondary colour, faded
  QString detail;
  std::optional<double> used;  // the fill bar's share, 0…1; none when space or capacity is unknown
  bool full = false;           // more than 90 % used
  QString help;                // of the content
  QString clickHelp;           // of the clickable part
  bool eject = false;
  // Context menu entries.
  bool wakeEntry = false;
  bool sleepEntry = false;
  bool roleEntries = false;
};

// One row; `space` of the mounted volume when known; `listed`, the disks whose files the library lists.
Row row(const QString& title, const std::optional<VolumeIdentity>& volume, const std::optional<QString>& uuid,
        const QList<VolumeRecord>& records, bool asleep, const DiskMap::Space& space, bool eventActive,
        const QSet<QString>& listed = {});

struct Group {
  QString title;  // "Travail", "Sauvegarde", "Archive", "Autres disques"
  bool folded = false;
  QString header;  // "Travail (2)"
  QString headerHelp;
  QList<Row> rows;  // empty while folded
};

struct List {
  bool event = false;
  QList<Row> eventRows;
  QList<Group> groups;
  std::optional<QString> hint;
  QString hintHelp;
};

// The whole list. `space` gives the space of a mounted volume (cached by the caller).
List list(const DiskMap::Parts& parts, const DiskMap::Services& services, const QList<VolumeRecord>& records,
          const QString& closedGroupsText, bool showOtherDisks,
          const std::function<DiskMap::Space(const VolumeIdentity&)>& space, const QSet<QString>& listed = {});

// Where a click on the row leads.
enum class Click { eventPlans, library, mapping };
Click click(const Row& row, bool eventActive);

}  // namespace SidebarDisks
