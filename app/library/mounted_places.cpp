/*
 * Finds a disk by uuid among the mounted volumes and joins its root to a row's path. The first
 * entry with that uuid decides, even when it has no root.
 */
#include "app/library/mounted_places.h"

namespace MountedPlaces {

std::optional<QString> rootOf(const QList<VolumeIdentity>& volumes, const QString& uuid) {
  for (const VolumeIdentity& v : volumes)
    if (v.uuid == uuid) return v.rootPath;
  return std::nullopt;
}

std::optional<QString> sourcePath(const QList<VolumeIdentity>& volumes, const FileRow& row) {
  const auto root = rootOf(volumes, row.volume.uuid);
  if (!root) return std::nullopt;
  return row.pathOn(*root);
}

QSet<QString> uuids(const QList<VolumeIdentity>& volumes) {
  QSet<QString> out;
  for (const VolumeIdentity& v : volumes) out.insert(v.uuid);
  return out;
}

}  // namespace MountedPlaces
