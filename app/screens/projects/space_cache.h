#pragma once

#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class DisksModel;

// The free space of the offered disks as the tiles show it: the last value read, read again on the pool when it is
// missing or older than a few seconds (network disks through the disks part's own cache). Main thread.
class SpaceCache : public QObject {
  Q_OBJECT

 public:
  explicit SpaceCache(DisksModel& disks, QObject* parent = nullptr);

  // The written free space, or nothing while unknown.
  std::optional<QString> free(const VolumeIdentity& disk);
  // The same as a byte count.
  std::optional<qint64> freeBytes(const VolumeIdentity& disk);

 signals:
  void changed();

 private:
  struct Known {
    std::optional<QString> text;
    std::optional<qint64> bytes;
    QDateTime at;
  };
  DisksModel& disks_;
  QHash<QString, Known> known_;
  QSet<QString> reading_;
};
