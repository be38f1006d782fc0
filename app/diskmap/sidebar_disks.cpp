/*
 * Builds the sidebar's disk list as plain values: rows, groups, their texts and the entries their
 * menus offer. `list` first has `rows` assemble the content from the settings, the mounted volumes
 * and the library's records, then adds marks to tell apart disks of one name. The content has two
 * forms: during an event only its disks, otherwise one group per role, the disks without a role
 * and a hint about missing roles. The folded groups are kept by the caller as one text, which
 * `toggleGroup` rewrites and `closedGroups` reads back.
 */
#include "app/diskmap/sidebar_disks.h"

#include "app/diskmap/disk_map_texts.h"
#include "app/model/disks_model.h"
#include "app/model/settings_model.h"
#include "common/french_counts.h"
#include "common/shown_name.h"
#include "core/volumes/twin_disks.h"
#include "platform/app_paths.h"

#include <QDir>

#include <algorithm>

namespace SidebarDisks {

namespace {

std::optional<VolumeIdentity> mountedWith(const QList<VolumeIdentity>& volumes, const QString& uuid) {
  for (const VolumeIdentity& v : volumes)
    if (v.uuid == uuid) return v;
  return std::nullopt;
}

}  // namespace

// The stored text holds group titles separated by "|", so a title must not contain that character.
// An empty text gives an empty set: no role group is folded.
QSet<QString> closedGroups(const QString& stored) {
  const QStringList pieces = stored.split(u'|', Qt::SkipEmptyParts);
  return {pieces.begin(), pieces.end()};
}

QString toggleGroup(const QString& stored, const QString& title) {
  QSet<QString> set = closedGroups(stored);
  if (set.contains(title))
    set.remove(title);
  else
    set.insert(title);
  // A QSet has no stable order; sorting gives one text for one set of groups. From "Travail",
  // toggling "Archive" gives "Archive|Travail", and toggling "Travail" then leaves "Archive".
  QStringList sorted(set.begin(), set.end());
  sorted.sort();
  return sorted.join(u'|');
}

// `volume` decides between the two looks: set, the disk is mounted and its free space is shown;
// unset, it is asleep or unplugged. `uuid` may be missing, for a role with no disk, and then no
// record is looked up and no wake, sleep or role entry is offered.
Row row(const QString& title, const std::optional<VolumeIdentity>& volume, const std::optional<QString>& uuid,
        const QList<VolumeRecord>& records, bool asleep, const DiskMap::Space& space, bool eventActive,
        const QSet<QString>& listed) {
  Row r;
  r.title = title;
  r.volume = volume;
  r.uuid = uuid;
  r.asleep = asleep;
  if (uuid)
    for (const VolumeRecord& rec : records)
      if (rec.uuid == *uuid) {
        r.record = rec;
        break;
      }
  // The mounted name wins over the recorded one, and the role's title stands in for a disk known
  // by neither.
  if (volume)
    r.name = ShownName::of(volume->name);
  else if (r.record)
    r.name = ShownName::of(r.record->displayName());
  else
    r.name = title;

  const bool network = volume && volume->isNetwork();
  if (!volume) {
    r.symbol = asleep ? QStringLiteral("moon.zzz.fill") : QStringLiteral("externaldrive");
    r.dimmed = true;
    r.detail = asleep ? QStringLiteral("en veille") : QStringLiteral("débranché");
    r.help = asleep ? title + QStringLiteral(
                                  " · en veille : clic droit › Réveiller, ou il se réveille tout seul quand "
                                  "Vantel en a besoin")
                    : title + QStringLiteral(" · débranché");
  } else {
    r.symbol =
        network ? QStringLiteral("externaldrive.connected.to.line.below.fill") : QStringLiteral("externaldrive.fill");
    if (space.free) r.detail = FrenchCounts::bytes(*space.free);
    r.help = title + QStringLiteral(" · ") + (space.free ? FrenchCounts::bytes(*space.free) : QStringLiteral("?")) +
             QStringLiteral(" libres");
    // The bar needs both values, and a capacity of at least 1 avoids a division by zero. The clamp
    // keeps the share in range should the free space exceed the capacity. With 50 free of 1000,
    // `used` is 0.95 and the row is full; with 200 free it is 0.8 and is not.
    if (space.free && space.capacity && *space.capacity >= 1) {
      const double used = std::clamp(1.0 - double(*space.free) / double(*space.capacity), 0.0, 1.0);
      r.used = used;
      r.full = used > 0.9;
    }
  }
  // Without a record the disk counts as not read, even when mounted, and a click then leads to the
  // mapping screen.
  r.read = r.record && DiskMapTexts::isRead(*r.record, listed);
  r.clickHelp = !r.read ? QStringLiteral("Pas encore lu : ouvrir Mes disques")
                        : QStringLiteral("Voir les dossiers et fichiers de ce disque");
  r.eject = volume && DiskMapTexts::showsEject(*volume);
  r.wakeEntry = uuid && asleep;
  // Only a mounted disk that is not a network volume can be put to sleep, whereas the wake entry
  // above asks only for a sleeping uuid. Role entries go away during an event.
  r.sleepEntry = uuid && volume && !network;
  r.roleEntries = uuid && !eventActive;
  return r;
}

namespace {

// Two rows of one name, two disks: each is followed by the beginning of its UUID.
void markTwins(List& out) {
  // These point into the lists of `out`, so no row or group may be added or removed until the
  // names are written.
  QList<Row*> rows;
  for (Row& r : out.eventRows) rows.append(&r);
  for (Group& g : out.groups)
    for (Row& r : g.rows) rows.append(&r);
  // A row without volume or record shows its role's title as its name. Two unplugged disks both
  // named "Travail" would otherwise pass for twins, so such rows are left out here and in the
  // renaming below.
  QList<TwinDisks::Shown> shown;
  for (const Row* r : std::as_const(rows))
    if (r->uuid && (r->volume || r->record)) shown.append({*r->uuid, r->name});
  // The marks are computed from all the plain names before any name is changed.
  const QHash<QString, QString> marks = TwinDisks::marks(shown);
  for (Row* r : std::as_const(rows))
    if (r->uuid && (r->volume || r->record)) r->name = TwinDisks::among(r->name, *r->uuid, marks);
}

List rows(const DiskMap::Parts& parts, const DiskMap::Services& services, const QList<VolumeRecord>& records,
          const QString& closedGroupsText, bool showOtherDisks,
          const std::function<DiskMap::Space(const VolumeIdentity&)>& space, const QSet<QString>& listed) {
  List out;
  const QList<VolumeIdentity> volumes = parts.disks.volumes();
  // The service may be left unset, in which case no disk counts as asleep.
  const auto sleeping = [&](const QString& uuid) { return services.isSleeping && services.isSleeping(uuid); };
  const auto spaceOf = [&](const std::optional<VolumeIdentity>& v) { return v ? space(*v) : DiskMap::Space{}; };
  const auto makeRow = [&](const QString& title, const std::optional<QString>& uuid, bool eventActive) {
    const std::optional<VolumeIdentity> v = uuid ? mountedWith(volumes, *uuid) : std::nullopt;
    return row(title, v, uuid, records, uuid && sleeping(*uuid), spaceOf(v), eventActive, listed);
  };

  // An event replaces the whole list: both paths in this block return before the role groups, the
  // other disks and the hint are built.
  if (const auto event = DiskMap::eventDisks(parts)) {
    out.event = true;
    out.eventRows.append(makeRow(QStringLiteral("Travail (événement)"), event->first, true));
    // A station mirrors nothing: its cards' backup is the central computer's, never a disk unplugged here.
    if (!event->second && parts.settings.settings().eventRole == StationRole::monteur) {
      // Made without a uuid, the row comes out as unplugged, so its symbol, detail and help are
      // replaced; it stays dimmed and has no disk entries.
      Row central = makeRow(QStringLiteral("Sauvegarde"), std::nullopt, true);
      central.symbol = QStringLiteral("externaldrive.connected.to.line.below.fill");
      central.detail = QStringLiteral("sur l'ordinateur central");
      central.help = QStringLiteral("Sauvegarde · sur l'ordinateur central : il copie tes cartes sur son disque");
      out.eventRows.append(central);
      return out;
    }
    out.eventRows.append(makeRow(QStringLiteral("Sauvegarde (Miroir)"), event->second, true));
    return out;
  }

  const AppSettings& s = parts.settings.settings();
  const QSet<QString> closed = closedGroups(closedGroupsText);
  const auto roleGroup = [&](const QString& title, const QList<DiskRole>& roles) {
    if (roles.isEmpty()) return;
    Group g;
    g.title = title;
    // The title is also the key in the stored text, so renaming a group loses its folded state. A
    // folded group keeps its header and count, such as "Travail (2)", but has no rows.
    g.folded = closed.contains(title);
    g.header = title + QStringLiteral(" (") + QString::number(roles.size()) + u')';
    g.headerHelp = g.folded ? QStringLiteral("Afficher les disques ") + title.toLower()
                            : QStringLiteral("Replier ce groupe de disques");
    if (!g.folded)
      for (const DiskRole& r : roles) g.rows.append(makeRow(title, r.uuid, false));
    out.groups.append(g);
  };
  roleGroup(QStringLiteral("Travail"), s.workDisks);
  roleGroup(QStringLiteral("Sauvegarde"), s.backupDisks);
  roleGroup(QStringLiteral("Archive"), s.archiveDisks);

  // Disks that already have a role are skipped, so they do not appear a second time under the
  // other disks.
  const QSet<QString> roles = s.roleUUIDs();
  QList<VolumeIdentity> others;
  for (const VolumeIdentity& v : parts.disks.externalDisks())
    if (!roles.contains(v.uuid)) others.append(v);
  if (!others.isEmpty()) {
    Group g;
    g.title = QStringLiteral("Autres disques");
    // This group is folded by its own flag, not by the stored titles, so toggling its title in
    // that text has no effect on it.
    g.folded = !showOtherDisks;
    g.header = QStringLiteral("Autres disques (") + QString::number(others.size()) + u')';
    if (!g.folded)
      for (const VolumeIdentity& v : others)
        g.rows.append(row(v.isNetwork() ? QStringLiteral("Partagé") : QStringLiteral("Pas de rôle"), v, v.uuid, records,
                          sleeping(v.uuid), space(v), false, listed));
    out.groups.append(g);
  }

  QStringList missing;
  if (s.backupDisks.isEmpty()) missing << QStringLiteral("sauvegarde");
  // The archive part asks the service for all archive disks, not only those in the settings, so
  // the hint can leave out "archive" while no Archive group is shown. An unset service counts as
  // none.
  if (!services.allArchiveDisks || services.allArchiveDisks().isEmpty()) missing << QStringLiteral("archive");
  if (!missing.isEmpty()) {
    // With both missing, the join gives "sauvegarde ni d'archive" and the hint reads "Sans disque
    // de sauvegarde ni d'archive"; with archive alone it reads "Sans disque d'archive". The
    // separator carries "d'" because only "archive" can come second.
    const QString words = DiskMapTexts::ofWord(missing.join(QStringLiteral(" ni d'")));
    out.hint = QStringLiteral("Sans disque ") + words;
    out.hintHelp =
        QStringLiteral("Pas encore de disque ") + words +
        QStringLiteral(" : ouvre « Autres disques », puis clic droit sur un disque pour lui donner un rôle.");
  }
  return out;
}

}  // namespace

List list(const DiskMap::Parts& parts, const DiskMap::Services& services, const QList<VolumeRecord>& records,
          const QString& closedGroupsText, bool showOtherDisks,
          const std::function<DiskMap::Space(const VolumeIdentity&)>& space, const QSet<QString>& listed) {
  List out = rows(parts, services, records, closedGroupsText, showOtherDisks, space, listed);
  // Runs last, on the finished list, so that twins are found across groups and among the event's
  // rows as well.
  markTwins(out);
  return out;
}

// The order matters: during an event a click leads to the event's plans even for a disk already
// read.
Click click(const Row& row, bool eventActive) {
  if (eventActive) return Click::eventPlans;
  if (row.read && row.uuid) return Click::library;
  return Click::mapping;
}

}  // namespace SidebarDisks
