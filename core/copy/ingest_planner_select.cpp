#include "core/copy/ingest_planner_select.h"

#include "core/copy/path_parts.h"

namespace IngestPlanner {

IngestPlan select(const IngestPlan& plan, const QSet<QString>& keep) {
  QList<PathParts> picked;
  for (const PlannedCopy& c : plan.copies) {
    if (c.source.kind != MediaKind::sidecar && keep.contains(c.source.relativePath))
      picked.append(PathParts::of(c.source.relativePath));
  }
  IngestPlan out = plan;
  out.copies.clear();
  for (const PlannedCopy& c : plan.copies) {
    bool kept = false;
    if (c.source.kind == MediaKind::sidecar) {
      const PathParts side = PathParts::of(c.source.relativePath);
      for (const PathParts& p : picked) {
        if (p.folder == side.folder && side.stem.startsWith(p.stem)) {
          kept = true;
          break;
        }
      }
    } else {
      kept = keep.contains(c.source.relativePath);
    }
    if (kept) out.copies.append(c);
  }
  out.totalBytes = IngestPlan::sumOfSizes(out.copies);
  return out;
}

}  // namespace IngestPlanner
