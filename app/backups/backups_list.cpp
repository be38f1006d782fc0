/*
 * Turns the library's disks, sizes and names into the project list, the counts, the bytes needed
 * and the disk choices of the backup screens. prepare() builds the Library that the project
 * functions read. state() is the one place where a project is judged, so the list, the counts and
 * the bytes agree as long as they get the same library, archive disks and checked names. Being
 * checked matters just for projects in the single state. The destination and picker functions work
 * on volumes and need no Library.
 */
#include "app/backups/backups_list.h"

#include "core/events/finder_order.h"
#include "core/volumes/twin_disks.h"

#include <QLocale>

#include <algorithm>

namespace BackupsList {

Library prepare(QHash<QString, QSet<QString>> projectVolumes, QSet<QString> oneDiskFiles, const QSet<QString>& hidden,
                QHash<QString, qint64> sizes, const QList<std::pair<QString, QString>>& volumeNames) {
  Library lib;
  lib.oneDiskFiles = std::move(oneDiskFiles);
  for (auto it = projectVolumes.begin(); it != projectVolumes.end(); ++it) {
    QSet<QString> set = it.value();
    // Hidden disks go before the emptiness test, so a project held on hidden disks alone
    // disappears from the list. Its entry in sizes may remain: the sums walk disks, not sizes.
    set.subtract(hidden);
    if (!set.isEmpty()) lib.disks.insert(it.key(), set);
  }
  lib.sizes = std::move(sizes);
  for (const auto& [uuid, name] : volumeNames)
    if (!lib.names.contains(uuid)) lib.names.insert(uuid, name);
  // « SAUVEGARDE + SAUVEGARDE » would not say which two disks.
  QList<TwinDisks::Shown> shown;
  // The marks need all the names at once and must be computed before the next loop rewrites any of
  // them.
  for (auto it = lib.names.cbegin(); it != lib.names.cend(); ++it) shown.append({it.key(), *it});
  const QHash<QString, QString> twins = TwinDisks::marks(shown);
  for (auto it = lib.names.begin(); it != lib.names.end(); ++it) *it = TwinDisks::among(*it, it.key(), twins);
  return lib;
}

// A project unknown to the library is judged on an empty set of disks.
BackupState state(const Library& library, const QString& project, const QSet<QString>& archive) {
  return BackupStates::of(library.disks.value(project), archive, library.oneDiskFiles.contains(project));
}

// toBackUp and singleCopy split the single projects by their check mark: a checked one is in the
// first, an unchecked one in the second. backedUp takes every state but single. The continue
// statements skip to the next project, not just out of the switch.
QStringList shown(const Library& library, const QString& query, Filter filter, const QSet<QString>& archive,
                  const QStringList& checked) {
  QStringList names = library.disks.keys();
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return FinderOrder::less(a, b); });
  QStringList out;
  const QString q = QLocale().toLower(query);
  for (const QString& name : names) {
    if (!query.isEmpty() && !QLocale().toLower(name).contains(q)) continue;
    const BackupState s = state(library, name, archive);
    const bool isChecked = checked.contains(name);
    switch (filter) {
      case Filter::toBackUp:
        if (s != BackupState::single || !isChecked) continue;
        break;
      case Filter::singleCopy:
        if (s != BackupState::single || isChecked) continue;
        break;
      case Filter::backedUp:
        if (s == BackupState::single) continue;
        break;
      case Filter::all: break;
    }
    out.append(name);
  }
  return out;
}

// Projects in a state other than saved or single are counted nowhere, so the two figures may add
// up to less than the library. checkedSingle is a part of single, not an addition to it.
Counts counts(const Library& library, const QSet<QString>& archive, const QStringList& checked) {
  Counts c;
  for (auto it = library.disks.cbegin(); it != library.disks.cend(); ++it) {
    const BackupState s = state(library, it.key(), archive);
    if (s == BackupState::saved) ++c.saved;
    if (s == BackupState::single) {
      ++c.single;
      if (checked.contains(it.key())) ++c.checkedSingle;
    }
  }
  return c;
}

// The s starts at 2, so 0 and 1 read "sauvegardé".
QString summary(const Counts& c) {
  return QStringLiteral("%1 sauvegardé%2 · %3 sur un seul disque · %4 à sauvegarder")
      .arg(c.saved)
      .arg(c.saved >= 2 ? QStringLiteral("s") : QString())
      .arg(c.single)
      .arg(c.checkedSingle);
}

// Checked projects that are no longer single add nothing, and one without a known size counts as
// 0.
qint64 neededBytes(const Library& library, const QSet<QString>& archive, const QStringList& checked) {
  qint64 sum = 0;
  for (auto it = library.disks.cbegin(); it != library.disks.cend(); ++it)
    if (checked.contains(it.key()) && state(library, it.key(), archive) == BackupState::single)
      sum += library.sizes.value(it.key(), 0);
  return sum;
}

QString diskLine(const Library& library, const QString& project, const std::function<QString(qint64)>& bytes) {
  QStringList names;
  for (const QString& uuid : library.disks.value(project))
    names.append(library.names.value(uuid, QStringLiteral("disque inconnu")));
  // A QSet has no stable order; without the sort the same disks could change places between
  // redraws.
  std::sort(names.begin(), names.end());
  QString line = names.join(QStringLiteral(" + "));
  const auto size = library.sizes.constFind(project);
  // The lookup separates a missing size, which adds nothing, from a size of 0, which is shown.
  if (size != library.sizes.cend()) line += QStringLiteral(" · ") + bytes(*size);
  return line;
}

QString destinationLabel(const std::optional<VolumeIdentity>& projectBackupVolume, bool diskSet) {
  if (projectBackupVolume) return projectBackupVolume->name;
  return diskSet ? QStringLiteral("disque débranché") : QStringLiteral("aucun disque");
}

// The root test comes first in the condition because the next one dereferences the path.
QList<VolumeIdentity> destinationDisks(const QList<VolumeIdentity>& volumes,
                                       const std::function<bool(const QString&)>& underMountRoots) {
  QList<VolumeIdentity> out;
  for (const VolumeIdentity& v : volumes)
    if (v.rootPath && underMountRoots(*v.rootPath) && !v.uuid.startsWith(QLatin1String("net:"))) out.append(v);
  return out;
}

}  // namespace BackupsList

namespace BackupDiskChoices {

QList<VolumeIdentity> candidates(const QList<VolumeIdentity>& volumes, const QStringList& backupDisks,
                                 const QSet<QString>& archiveDisks,
                                 const std::function<bool(const QString&)>& underMountRoots) {
  QList<VolumeIdentity> kept;
  for (const VolumeIdentity& v : BackupsList::destinationDisks(volumes, underMountRoots))
    if (!archiveDisks.contains(v.uuid)) kept.append(v);
  // Stable, so two backup disks, or two others, keep their order: with B and D as backup disks, A,
  // B, C, D becomes B, D, A, C.
  std::stable_sort(kept.begin(), kept.end(), [&](const VolumeIdentity& a, const VolumeIdentity& b) {
    return backupDisks.contains(a.uuid) && !backupDisks.contains(b.uuid);
  });
  return kept;
}

// Lack of room hides the backup mark. Free space equal to the need is enough.
QString subtitle(qint64 free, qint64 needed, bool backupDisk, const QString& freeText) {
  QString prefix;
  if (free < needed)
    prefix = QStringLiteral("pas assez de place · ");
  else if (backupDisk)
    prefix = QStringLiteral("Sauvegarde · ");
  return prefix + freeText + QStringLiteral(" libres");
}

}  // namespace BackupDiskChoices
