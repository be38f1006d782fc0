/*
 * Turns the entries of the mount table into identities and finds which entry holds a path. The
 * overloads without a volume list read the current source, then hand over to the ones that work on
 * a given list. The search for clones relies on holding() to learn which device the path is on
 * before comparing the others with it.
 */
#include "core/volumes/volume_identity.h"

#include "platform/volume_source.h"

#include <QDir>
#include <QFileInfo>

namespace {

VolumeIdentity fromInfo(const VolumeInfo& info, const QString& location) {
  VolumeIdentity id;
  // A volume UUID wins over the network source; the "net:" key is built only when there is none.
  if (info.uuid)
    id.uuid = *info.uuid;
  else if (info.remountHost && !info.remountHost->isEmpty())
    id.uuid = QStringLiteral("net:") + *info.remountHost + info.remountPath.value_or(QString());
  else
    throw VolumeIdentity::NoUUID();
  // Without a label the mount point's own name stands for the volume's name, as under /Volumes.
  id.name = info.label.value_or(QFileInfo(info.mountPoint).fileName());
  // Reached when the label is present but empty, or when the mount point has no last part, as with
  // "/". cleanPath drops a trailing slash, which would make fileName() empty.
  if (id.name.isEmpty()) id.name = QFileInfo(QDir::cleanPath(location)).fileName();
  id.isMounted = true;
  id.rootPath = info.mountPoint;
  return id;
}

}  // namespace

VolumeIdentity VolumeIdentity::identify(const QString& path) {
  const std::optional<VolumeInfo> info = VolumeSource::current()->volumeAt(path);
  if (!info) throw NoUUID();
  return fromInfo(*info, path);
}

QList<VolumeIdentity> VolumeIdentity::mounted() { return mounted(VolumeSource::current()->volumes()); }

QList<VolumeIdentity> VolumeIdentity::mounted(const QList<VolumeInfo>& volumes) {
  QList<VolumeIdentity> result;
  for (const VolumeInfo& info : volumes) {
    if (QFileInfo(info.mountPoint).fileName().startsWith(QLatin1Char('.'))) continue;  // hidden
    // Caught per volume, so that one without identity doesn't cost the rest of the list.
    try {
      result.append(fromInfo(info, info.mountPoint));
    } catch (const NoUUID&) {
    }
  }
  return result;
}

QSet<QString> VolumeIdentity::mountedUUIDs() {
  // Clones mounted together share one entry here, so the set can be smaller than the list.
  QSet<QString> result;
  for (const VolumeIdentity& v : mounted()) result.insert(v.uuid);
  return result;
}

QStringList VolumeIdentity::otherDisksWithSameUUID(const VolumeIdentity& disk) {
  return disk.rootPath ? otherDisksWithSameUUID(disk.uuid, *disk.rootPath) : QStringList();
}

QStringList VolumeIdentity::otherDisksWithSameUUID(const QString& uuid, const QString& path) {
  return otherDisksWithSameUUID(uuid, path, VolumeSource::current()->volumes());
}

QStringList VolumeIdentity::otherDisksWithSameUUID(const QString& uuid, const QString& path,
                                                   const QList<VolumeInfo>& volumes) {
  if (uuid.isEmpty() || uuid.startsWith(QLatin1String("net:"))) return {};
  // Its own mount gone from the list, or another disk there now: the caller's own checks of a disk that left apply.
  const std::optional<VolumeInfo> own = holding(path, volumes);
  // Without this check, the disk now at the path would set the device to compare with, and the
  // wrong mounts would be listed.
  if (!own || own->uuid != uuid) return {};
  QStringList others;
  for (const VolumeInfo& v : volumes)
    if (v.uuid == uuid && v.source != own->source && !others.contains(v.mountPoint)) others.append(v.mountPoint);
  return others;
}

std::optional<VolumeInfo> VolumeIdentity::holding(const QString& path, const QList<VolumeInfo>& volumes) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  std::optional<VolumeInfo> best;
  for (const VolumeInfo& v : volumes) {
    // The added slash keeps "/media/A" from holding "/media/AB/clip".
    const bool holds = v.mountPoint == QLatin1String("/") || clean == v.mountPoint ||
                       clean.startsWith(v.mountPoint + QLatin1Char('/'));
    // Later entries stack over earlier ones at the same point.
    if (holds && (!best || v.mountPoint.size() >= best->mountPoint.size())) best = v;
  }
  return best;
}
