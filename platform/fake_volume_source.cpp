/*
 * Holds a hand-made table of volumes and their space, keyed by cleaned mount point and guarded by
 * a mutex. Changes are signalled after the lock is released, so a directly connected slot can
 * query the source without deadlock.
 */
#include "platform/fake_volume_source.h"

#include <QDir>

void FakeVolumeSource::mount(const VolumeInfo& volume, VolumeInfo::Space space) {
  VolumeInfo v = volume;
  v.mountPoint = QDir::cleanPath(v.mountPoint);
  {
    QMutexLocker lock(&mutex_);
    volumes_.removeIf([&](const VolumeInfo& o) { return o.mountPoint == v.mountPoint; });
    volumes_.append(v);
    spaces_.insert(v.mountPoint, space);
  }
  emit mounted(v.mountPoint);
}

void FakeVolumeSource::unmount(const QString& mountPoint) {
  const QString clean = QDir::cleanPath(mountPoint);
  {
    QMutexLocker lock(&mutex_);
    // An unknown mount point emits no signal.
    if (volumes_.removeIf([&](const VolumeInfo& o) { return o.mountPoint == clean; }) == 0) return;
    spaces_.remove(clean);
  }
  emit unmounted(clean);
}

QList<VolumeInfo> FakeVolumeSource::volumes() const {
  QMutexLocker lock(&mutex_);
  // A list of its own, made under the lock: a shared one would be detached later, off the lock, while the
  // test's thread changes this one.
  QList<VolumeInfo> copy = volumes_;
  copy.detach();
  return copy;
}

std::optional<VolumeInfo> FakeVolumeSource::volumeAt(const QString& path) const {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  QMutexLocker lock(&mutex_);
  std::optional<VolumeInfo> best;
  for (const VolumeInfo& v : volumes_)
    if ((clean == v.mountPoint || clean.startsWith(v.mountPoint + QLatin1Char('/'))) &&
        (!best || v.mountPoint.size() > best->mountPoint.size()))
      best = v;
  return best;
}

VolumeInfo::Space FakeVolumeSource::space(const QString& path) const {
  const std::optional<VolumeInfo> v = volumeAt(path);
  // Locked only after volumeAt() has released the mutex, which is not recursive; a volume
  // unmounted in between gives a default Space.
  QMutexLocker lock(&mutex_);
  return v ? spaces_.value(v->mountPoint) : VolumeInfo::Space{};
}
