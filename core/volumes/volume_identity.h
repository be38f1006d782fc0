#pragma once

#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <optional>

// How a disk is known everywhere: its volume UUID, or "net:" + host + path for a network volume.
struct VolumeIdentity {
  QString uuid;
  QString name;
  bool isMounted = false;
  std::optional<QString> rootURL;  // the mounted volume's root folder

  bool isNetwork() const { return uuid.startsWith(QLatin1String("net:")); }

  // The uuid of every volume mounted now; empty when nothing is mounted. Never fails.
  static QSet<QString> mountedUUIDs();

  friend bool operator==(const VolumeIdentity&, const VolumeIdentity&) = default;
};

inline size_t qHash(const VolumeIdentity& v, size_t seed = 0) {
  return qHashMulti(seed, v.uuid, v.name, v.isMounted, v.rootURL.has_value(), v.rootURL.value_or(QString()));
}
