#pragma once

#include "app/disks/disk_inputs.h"
#include "core/volumes/disk_health.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

// The SMART health of every mounted local disk, asked once per mount in the background while the setting allows it;
// a failing disk is announced at once.
class DiskHealthWatch : public QObject {
  Q_OBJECT

 public:
  using Check = std::function<DiskHealth::Status(const QString& mountPoint)>;

  // Without a check, the drive is asked through smartctl.
  explicit DiskHealthWatch(DiskInputs inputs, Check check = {}, QObject* parent = nullptr);

  const QMap<QString, DiskHealth::Status>& diskHealth() const { return health_; }
  // One pass over the mounted volumes: drops the entries of unmounted disks and checks the new ones.
  void checkDiskHealth();
  // The setting was switched: every disk is asked again.
  void clear();

 signals:
  void diskHealthChanged();

 private:
  DiskInputs in_;
  Check check_;
  QMap<QString, DiskHealth::Status> health_;
  int generation_ = 0;  // raised by clear(): answers asked before it are dropped
};
