/*
 * Groups disks by case-folded name and gives each UUID in a group of two or more a prefix that
 * tells it apart; the other functions feed lists into that step or append its result to a name.
 */
#include "core/volumes/twin_disks.h"

#include <QSet>

namespace TwinDisks {

QHash<QString, QString> marks(const QList<Shown>& disks) {
  const auto network = [](const QString& uuid) {
    VolumeIdentity v;
    v.uuid = uuid;
    return v.isNetwork();
  };
  QHash<QString, QList<QString>> byName;  // folded name → its UUIDs, each once
  for (const Shown& d : disks) {
    if (network(d.uuid)) continue;
    QList<QString>& uuids = byName[d.name.toCaseFolded()];
    if (!uuids.contains(d.uuid)) uuids.append(d.uuid);
  }
  QHash<QString, QString> out;
  for (const QList<QString>& uuids : std::as_const(byName)) {
    if (uuids.size() < 2) continue;
    for (const QString& uuid : uuids) {
      // Grows one character at a time: beside "3f2a19c4", "3f2a11b0" shares "3f2a" and "3f2a1", so
      // its mark is "3f2a11". A UUID that another one begins with ends up whole, since growth
      // stops at its full length.
      qsizetype length = std::min<qsizetype>(4, uuid.size());
      const auto sharedWithAnother = [&] {
        for (const QString& other : uuids)
          if (other != uuid && other.startsWith(uuid.left(length), Qt::CaseInsensitive)) return true;
        return false;
      };
      while (length < uuid.size() && (sharedWithAnother() || uuid.at(length - 1) == QLatin1Char('-'))) ++length;
      out.insert(uuid, uuid.left(length));
    }
  }
  return out;
}

QHash<QString, QString> marks(const QList<VolumeIdentity>& disks) {
  QList<Shown> shown;
  for (const VolumeIdentity& d : disks) shown.append({d.uuid, d.name});
  return marks(shown);
}

QString named(const QString& name, const QString& mark) {
  return mark.isEmpty() ? name : name + QStringLiteral(" · ") + mark;
}

QString besidePlugged(const QString& name, const QString& uuid, const QList<VolumeIdentity>& plugged) {
  // The disk goes in first so that it can get a mark even when unplugged; if it is also plugged,
  // marks() counts its UUID once.
  QList<Shown> shown{{uuid, name}};
  for (const VolumeIdentity& d : plugged) shown.append({d.uuid, d.name});
  return among(name, uuid, marks(shown));
}

}  // namespace TwinDisks
