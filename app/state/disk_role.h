#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// A disk given a role (work, backup or archive) and the folder on it that holds the projects.
struct DiskRole {
  QString uuid;    // volume identity; "net:…" for a network share
  QString folder;  // relative to the disk's root, no "/" at either end; "" for the root itself

  const QString& id() const { return uuid; }

  QJsonObject toJson() const;
  static std::optional<DiskRole> fromJson(const QJsonObject& o);

  friend bool operator==(const DiskRole&, const DiskRole&) = default;
};

inline size_t qHash(const DiskRole& r, size_t seed = 0) { return qHashMulti(seed, r.uuid, r.folder); }
