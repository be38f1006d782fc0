#pragma once

#include "common/vantel_error.h"
#include "platform/volume_info.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// How a disk is known everywhere: its volume UUID, or "net:" + host + path for a network volume.
struct VolumeIdentity {
  QString uuid;
  QString name;
  bool isMounted = false;
  std::optional<QString> rootPath;  // the mounted volume's root folder

  // Neither a volume UUID nor a network source: the volume cannot be known again.
  class NoUUID : public VantelError {
   public:
    NoUUID() : VantelError(QStringLiteral("Ce volume n'a pas d'identifiant : il ne peut pas être reconnu.")) {}
  };

  bool isNetwork() const { return uuid.startsWith(QLatin1String("net:")); }

  // The identity of the mounted volume that holds the path (any folder or file on it). Throws NoUUID when the
  // volume has no identity, or when no mounted volume holds the path. Any thread.
  static VolumeIdentity identify(const QString& path);

  // The external volumes mounted now, hidden ones and those without identity left out. Never fails. Any thread.
  static QList<VolumeIdentity> mounted();
  // The same among volumes read before (VolumeSource::volumes()). Reads nothing.
  static QList<VolumeIdentity> mounted(const QList<VolumeInfo>& volumes);

  // The uuid of every volume mounted now; empty when nothing is mounted. Never fails.
  static QSet<QString> mountedUUIDs();

  // The mount points of the other devices mounted now with this volume's UUID. A disk cloned block by block keeps
  // its original's UUID: read or written as the other, it would mix two disks' files under one name. The same
  // device mounted at a second path (a bind mount) is the same disk, never another. Reads the mount table; any
  // thread.
  static QStringList otherDisksWithSameUUID(const VolumeIdentity& disk);
  // The same for the disk with that UUID that holds the path (any folder or file on it).
  static QStringList otherDisksWithSameUUID(const QString& uuid, const QString& path);
  // The same among volumes read before (VolumeSource::volumes()), for the main thread: reads nothing. The list must
  // be read again at every mount and unmount: a mount point may hold another device, or a reformatted one, since.
  static QStringList otherDisksWithSameUUID(const QString& uuid, const QString& path, const QList<VolumeInfo>& volumes);
  // The volume among these that holds the path (the deepest mount point above it); none when none does.
  static std::optional<VolumeInfo> holding(const QString& path, const QList<VolumeInfo>& volumes);

  friend bool operator==(const VolumeIdentity&, const VolumeIdentity&) = default;
};

inline size_t qHash(const VolumeIdentity& v, size_t seed = 0) {
  return qHashMulti(seed, v.uuid, v.name, v.isMounted, v.rootPath.has_value(), v.rootPath.value_or(QString()));
}
