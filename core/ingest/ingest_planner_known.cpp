// The known-copies step: what earlier imports of the project already hold.
#include "core/ingest/ingest_planner.h"

#include "core/ingest/relative_path.h"

#include <QFileInfo>

namespace IngestPlanner {

namespace {

bool presentOn(const Destination& d, const IngestPlan& plan, const KnownCopy& known, qint64 size) {
  QFileInfo info(d.rootURL + QLatin1Char('/') + plan.project.folderName() + QLatin1Char('/') + known.relativeTarget);
  info.setCaching(false);
  return info.exists() && info.size() == size;
}

}  // namespace

IngestPlan applyKnown(const IngestPlan& plan, const QHash<FileFingerprint, KnownCopy>& known,
                      const QList<Destination>& destinations, bool checkDisk) {
  if (known.isEmpty()) return plan;
  QList<PlannedCopy> copies;
  QList<CardFile> skipped = plan.skipped;
  for (const PlannedCopy& copy : plan.copies) {
    const auto it = known.constFind(FileFingerprint::of(copy.source));
    // A remembered target that could leave the project folder is not followed.
    if (it == known.cend() || !RelativePath::isSafe(it->relativeTarget)) {
      copies.append(copy);
      continue;
    }
    const KnownCopy& k = *it;
    bool everywhere = !destinations.isEmpty();
    for (const Destination& d : destinations) {
      if (!k.verifiedOn.contains(d.volumeUUID) || (checkDisk && !presentOn(d, plan, k, copy.source.size))) {
        everywhere = false;
        break;
      }
    }
    if (everywhere) {
      skipped.append(copy.source);
      continue;
    }
    bool redirect = !checkDisk;
    if (checkDisk)
      for (const Destination& d : destinations)
        if (presentOn(d, plan, k, copy.source.size)) {
          redirect = true;
          break;
        }
    copies.append(redirect ? PlannedCopy{copy.source, k.relativeTarget} : copy);
  }
  return IngestPlan{plan.project, plan.camera, copies, skipped, IngestPlan::sumOfSizes(copies), plan.dayFolders};
}

}  // namespace IngestPlanner
