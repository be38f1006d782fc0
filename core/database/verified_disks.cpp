/*
 * Converts between the stored comma-separated list and a set of keys, and reduces volumes to the
 * disks that hold them.
 */
#include "core/database/verified_disks.h"

#include <QStringList>

#include <algorithm>

namespace VerifiedDisks {

QSet<QString> parse(const QString& text) {
  const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
  return QSet<QString>(pieces.begin(), pieces.end());
}

QString join(const QSet<QString>& disks) {
  QStringList sorted(disks.begin(), disks.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted.join(QLatin1Char(','));
}

QSet<QString> physical(const QSet<QString>& volumes, const QHash<QString, QString>& diskOf) {
  QSet<QString> disks;
  for (const QString& volume : volumes) {
    const auto disk = diskOf.constFind(volume);
    // The prefixes keep both kinds of key apart: W and B on "drive" plus an unknown X give
    // "disk:drive" and "volume:X".
    disks.insert(disk == diskOf.cend() ? QStringLiteral("volume:") + volume : QStringLiteral("disk:") + *disk);
  }
  return disks;
}

}  // namespace VerifiedDisks
