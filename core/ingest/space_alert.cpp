/*
 * Works out what a disk keeps after an import, compares it with the alert in decimal gigabytes and
 * words the French text.
 */
#include "core/ingest/space_alert.h"

#include <algorithm>

namespace SpaceAlert {

std::optional<QString> warning(qint64 free, qint64 need, int alertGB, const QString& disk,
                               const std::function<QString(qint64)>& format) {
  const qint64 remaining = free - need;
  // A 5% margin decides the fit: 96 GB needed counts as 100.8 GB, so 100 GB free gives no warning
  // here.
  if (static_cast<double>(need) * 1.05 > static_cast<double>(free)) return std::nullopt;
  // A setting of 0 or less is compared as 1 GB.
  const qint64 threshold = qint64(std::max(alertGB, 1)) * 1000000000LL;
  if (remaining >= threshold) return std::nullopt;
  return QStringLiteral("Il restera ~") + format(std::max<qint64>(remaining, 0)) + QStringLiteral(" sur ") + disk +
         QStringLiteral(", sous ton alerte de ") + QString::number(alertGB) +
         QStringLiteral(" Go. L'import se fait quand même ; prévois un autre disque.");
}

}  // namespace SpaceAlert
