/*
 * Looks up disks by uuid in volumes(), read again at each call so that answers follow the current
 * mounts; sourcePath() relies on rootOf() and gives nothing without a root.
 */
#include "app/library/clip_detail_host.h"

std::optional<QString> ClipDetailHost::rootOf(const QString& uuid) const {
  for (const VolumeIdentity& v : volumes())
    if (v.uuid == uuid) return v.rootPath;
  return std::nullopt;
}

std::optional<QString> ClipDetailHost::sourcePath(const FileRow& row) const {
  const auto root = rootOf(row.volume.uuid);
  if (!root) return std::nullopt;
  return row.pathOn(*root);
}

QSet<QString> ClipDetailHost::mounted() const {
  QSet<QString> out;
  for (const VolumeIdentity& v : volumes()) out.insert(v.uuid);
  return out;
}
