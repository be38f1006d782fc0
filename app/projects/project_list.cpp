#include "app/projects/project_list.h"

#include "core/events/archive_rule.h"
#include "core/ingest/project_name.h"
#include "core/volumes/twin_disks.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ProjectList {

bool isProjectName(const QString& name) {
  if (!name.startsWith(QLatin1String("P-")) && !name.startsWith(QLatin1String("P_"))) return false;
  // A project is known by its name trimmed: a folder with spaces around its name would be worked on under another.
  const std::optional<ProjectName> accepted = ProjectName::existingFolder(name);
  return accepted && accepted->folderName() == name;
}

QList<Entry> list(const QString& root, const QString& disk) {
  QList<Entry> out;
  const QFileInfoList children =
      QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
  for (const QFileInfo& child : children) {
    // A link to a folder elsewhere is not a project folder of this disk.
    if (!child.isDir() || child.isSymLink() || !isProjectName(child.fileName())) continue;
    out.append({child.fileName(), disk, child.lastModified()});
  }
  return out;
}

QList<Place> places(const QList<VolumeIdentity>& candidates, const QSet<QString>& excluded,
                    const std::function<QString(const QString& uuid)>& folderFor) {
  QList<Place> out;
  for (const VolumeIdentity& disk : candidates) {
    if (excluded.contains(disk.uuid) || !disk.rootPath) continue;
    const QString folder = folderFor ? folderFor(disk.uuid) : QString();
    const QString root = folder.isEmpty() ? *disk.rootPath : *disk.rootPath + QLatin1Char('/') + folder;
    out.append({disk.uuid, root, disk.isNetwork()});
  }
  return out;
}

Result build(const QList<Entry>& entries, const QList<VolumeIdentity>& volumes, const QList<KnownProjects::Row>& known,
             const QHash<QString, QSet<QString>>& projectVolumes) {
  QList<Entry> kept;
  QHash<QString, qsizetype> at;  // name -> its place in kept
  for (const Entry& e : entries) {
    const auto it = at.constFind(e.name);
    if (it == at.cend()) {
      at.insert(e.name, kept.size());
      kept.append(e);
      continue;
    }
    // A folder of that name on a disk the library holds none of the project's files on (an empty skeleton made
    // beside the real one) gives way to one on a disk that holds them: a backup or an archive made from the first
    // would copy nothing.
    const QSet<QString> holding = projectVolumes.value(e.name);
    if (holding.contains(e.disk) && !holding.contains(kept[*it].disk)) kept[*it] = e;
  }
  // Newest first; a date that could not be read goes after every other.
  std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
    if (a.date.isValid() != b.date.isValid()) return a.date.isValid();
    return a.date > b.date;
  });
  // Two disks of one name (plugged, or known to the library) read with the beginning of their UUID.
  QList<TwinDisks::Shown> shown;
  for (const VolumeIdentity& v : volumes) shown.append({v.uuid, v.name});
  for (const KnownProjects::Row& row : known) shown.append({row.volumeUUID, row.volumeName});
  const QHash<QString, QString> twins = TwinDisks::marks(shown);
  Result r;
  QSet<QString> listed;
  for (const Entry& e : kept) {
    r.projects.append(e.name);
    if (!r.projectDisk.contains(e.name)) r.projectDisk.insert(e.name, e.disk);
    QString diskName;
    for (const VolumeIdentity& v : volumes)
      if (v.uuid == e.disk) {
        diskName = TwinDisks::among(v.name, v.uuid, twins);
        break;
      }
    r.items.append({e.name, diskName, true});
    listed.insert(e.name);
  }
  for (const KnownProjects::Row& row : known) {
    if (listed.contains(row.folder) || !isProjectName(row.folder)) continue;
    listed.insert(row.folder);
    r.items.append({row.folder, TwinDisks::among(row.volumeName, row.volumeUUID, twins), false});
  }
  return r;
}

QSet<QString> singleDisk(const QHash<QString, QSet<QString>>& projectVolumes, const QSet<QString>& oneDiskFiles,
                         const QSet<QString>& archive) {
  QSet<QString> out;
  for (auto it = projectVolumes.cbegin(); it != projectVolumes.cend(); ++it)
    if (ArchiveRule::needsSecondCopy(it.value(), archive, oneDiskFiles.contains(it.key()))) out.insert(it.key());
  return out;
}

QStringList signature(const QList<Entry>& entries) {
  QStringList out;
  for (const Entry& e : entries) out.append(e.name + e.disk);
  return out;
}

}  // namespace ProjectList
