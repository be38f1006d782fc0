/*
 * Narrows a plan in two passes over its copies: the first notes the folder and stem of the picked
 * clips, the second keeps those clips and the sidecars that match a noted stem. The plan's order
 * is kept and its total is counted again.
 */
#include "core/copy/ingest_planner_select.h"

#include "core/copy/path_parts.h"

#include <QList>
#include <QSet>

#include <algorithm>

namespace IngestPlanner {

namespace {

QString stemKey(const QString& folder, QStringView stem) { return QString(folder + QLatin1Char('/')).append(stem); }

}  // namespace

IngestPlan select(const IngestPlan& plan, const QSet<QString>& keep) {
  // The picked clips by folder and stem; a sidecar looks up each beginning of its own stem as long as a picked stem.
  QSet<QString> picked;
  QList<qsizetype> stemLengths;
  for (const PlannedCopy& c : plan.copies) {
    if (c.source.kind != MediaKind::sidecar && keep.contains(c.source.relativePath)) {
      const PathParts p = PathParts::of(c.source.relativePath);
      picked.insert(stemKey(p.folder, p.stem));
      if (!stemLengths.contains(p.stem.size())) stemLengths.append(p.stem.size());
    }
  }
  IngestPlan out = plan;
  out.copies.clear();
  for (const PlannedCopy& c : plan.copies) {
    bool kept = false;
    if (c.source.kind == MediaKind::sidecar) {
      const PathParts side = PathParts::of(c.source.relativePath);
      kept = std::any_of(stemLengths.cbegin(), stemLengths.cend(), [&](qsizetype length) {
        // A picked "A/C001.mov" leaves the key "A/C001" and the length 4; the sidecar
        // "A/C001M01.xml" is cut to "C001" and kept, while one in folder "B" is not.
        return length <= side.stem.size() && picked.contains(stemKey(side.folder, QStringView(side.stem).left(length)));
      });
    } else {
      kept = keep.contains(c.source.relativePath);
    }
    if (kept) out.copies.append(c);
  }
  out.totalBytes = IngestPlan::sumOfSizes(out.copies);
  return out;
}

}  // namespace IngestPlanner
