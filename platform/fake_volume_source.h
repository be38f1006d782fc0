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

// A fake volume source installed as the one the code reads for as long as it lives (a test's scope).
class InstalledFakeVolumes : public FakeVolumeSource {
 public:
  InstalledFakeVolumes() { VolumeSource::install(this); }
  ~InstalledFakeVolumes() override { VolumeSource::install(nullptr); }
  InstalledFakeVolumes(const InstalledFakeVolumes&) = delete;
  InstalledFakeVolumes& operator=(const InstalledFakeVolumes&) = delete;

  // Mounts at `root` the volume of that device and UUID: one device at two roots is one disk mounted twice, two
  // devices of one UUID a disk and its clone.
  void plug(const QString& root, const QString& device, const QString& uuid, const QString& label = {},
            VolumeInfo::Space space = {}) {
    VolumeInfo v;
    v.mountPoint = root;
    v.source = device;
    v.uuid = uuid;
    v.label = label;
    mount(v, space);
  }
};
