/*
 * Decides on ejection in two passes: the plan must be covered on the archive, then no result may
 * hold a failed check.
 */
#include "core/ingest/station_rule.h"

#include <QSet>

namespace StationRule {

bool canEject(const IngestPlan& plan, const QList<CopyResult>& results, const QString& archive) {
  QSet<QString> onArchive;
  for (const CopyResult& r : results)
    if (r.verified.value(archive, false)) onArchive.insert(r.file.relativeTarget);
  // With no planned copy the loops below would find nothing to refuse.
  if (plan.copies.isEmpty()) return false;
  for (const PlannedCopy& c : plan.copies)
    if (!onArchive.contains(c.relativeTarget)) return false;
  // A file verified on the archive still blocks ejection when its check failed on another disk.
  for (const CopyResult& r : results)
    for (const bool ok : r.verified)
      if (!ok) return false;
  return true;
}

}  // namespace StationRule
