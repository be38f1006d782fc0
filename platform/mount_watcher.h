#pragma once

#include "platform/volume_source.h"

#include <QList>

class QSocketNotifier;

// Watches /proc/self/mountinfo (poll with POLLPRI) and tells the mounts and unmounts of external volumes.
class MountWatcher : public VolumeSource {
  Q_OBJECT
 public:
  explicit MountWatcher(QObject* parent = nullptr);
  ~MountWatcher() override;

  QList<VolumeInfo> volumes() const override;
  std::optional<VolumeInfo> volumeAt(const QString& path) const override;

  // The external mounts of a mount table, in table order, not yet identified.
  static QList<VolumeInfo> externalMounts(const QByteArray& mountinfo);

 private:
  void start();
  void tableChanged();

  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QList<VolumeInfo> known_;
};
