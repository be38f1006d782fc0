#pragma once

#include "platform/volume_source.h"

#include <QList>

#include <atomic>

class QSocketNotifier;
class QTimer;

// Watches /proc/self/mountinfo (poll with POLLPRI) and tells the mounts and unmounts of external volumes.
class MountWatcher : public VolumeSource {
  Q_OBJECT
 public:
  explicit MountWatcher(QObject* parent = nullptr);
  ~MountWatcher() override;

  QList<VolumeInfo> volumes() const override;
  std::optional<VolumeInfo> volumeAt(const QString& path) const override;

  // The external mounts of a mount table, in table order, not yet identified, followed by the shares inside the
  // user's GVfs mount (whose folder is listed for them).
  static QList<VolumeInfo> externalMounts(const QByteArray& mountinfo);

 private:
  void start();
  void tableChanged();
  // The volumes found again off the main thread (a GVfs folder is listed), then told as mounted and unmounted.
  void refresh(const QByteArray& mountinfo);
  void apply(const QList<VolumeInfo>& now);

  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QList<VolumeInfo> known_;
  // GVfs mounts and unmounts its shares inside one FUSE mount that stays: the table does not change for them.
  QTimer* gvfsPoll_ = nullptr;
  bool hasGvfs_ = false;
  bool refreshing_ = false;
  quint64 generation_ = 0;
  // Made on another thread, started on the main one: what the constructor wrote is published through this flag.
  std::atomic<bool> built_{false};
};
