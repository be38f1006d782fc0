#pragma once

#include "platform/volume_source.h"

#include <QHash>
#include <QMutex>

// A volume source for tests: volumes are mounted and unmounted by hand, with the identity and space given.
class FakeVolumeSource : public VolumeSource {
  Q_OBJECT
 public:
  using VolumeSource::VolumeSource;

  // Adds the volume (replacing one at the same mount point) and tells it as mounted.
  void mount(const VolumeInfo& volume, VolumeInfo::Space space = {});
  // Removes the volume at that mount point, when there is one, and tells it as unmounted.
  void unmount(const QString& mountPoint);

  QList<VolumeInfo> volumes() const override;
  std::optional<VolumeInfo> volumeAt(const QString& path) const override;
  VolumeInfo::Space space(const QString& path) const override;

 private:
  mutable QMutex mutex_;
  QList<VolumeInfo> volumes_;
  QHash<QString, VolumeInfo::Space> spaces_;
};
