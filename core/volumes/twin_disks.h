#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "core/volumes/volume_identity.h"

// Two disks may carry one name: two disks bought together and both named « SAUVEGARDE », a disk reformatted under
// its old name beside the record of what it held before. Wherever both are shown, each is followed by the beginning
// of its UUID, as the system's disk tools (Disques, lsblk -f) show it, so that the user can tell which is which.
namespace TwinDisks {

struct Shown {
  QString uuid;
  QString name;  // as shown
};

// For each disk of the list whose name another disk of the list shares (letter case aside): the shortest beginning
// of its UUID, 4 characters or more and never ending on a dash, that no other disk of that name begins with. The
// other disks have no mark. A disk listed twice under one UUID is one disk. A network share has no UUID to show (its
// key is « net:… »): it reads apart as a network disk wherever it is shown, and is nobody's twin.
QHash<QString, QString> marks(const QList<Shown>& disks);

// The marks among disks as the system lists them.
QHash<QString, QString> marks(const QList<VolumeIdentity>& disks);

// « SAUVEGARDE · 3f2a »; the name alone without a mark.
QString named(const QString& name, const QString& mark);

// The name as it reads among the disks of the list.
inline QString among(const QString& name, const QString& uuid, const QHash<QString, QString>& marks) {
  return named(name, marks.value(uuid));
}

// The name of a disk, plugged or not (an archive's disk, one being ejected), as it reads beside the disks plugged now.
QString besidePlugged(const QString& name, const QString& uuid, const QList<VolumeIdentity>& plugged);

}  // namespace TwinDisks
