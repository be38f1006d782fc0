// The known-copies step: what earlier imports of the project already hold.
#include "core/ingest/ingest_planner.h"

#include "core/ingest/relative_path.h"
#include "core/ingest/target_names.h"
#include "platform/file_io.h"

namespace IngestPlanner {

namespace {

bool presentOn(const Destination& d, const IngestPlan& plan, const KnownCopy& known, qint64 size) {
  // By the name's bytes: a copy named as a card of another system had it (Latin-1, a stray byte) is there too.
  return FileIO::fileSize(d.rootPath + QLatin1Char('/') + plan.project.folderName() + QLatin1Char('/') +
                          known.relativeTarget) == size;
}

}  // namespace

IngestPlan applyKnown(const IngestPlan& plan, const QHash<FileFingerprint, KnownCopy>& known,
                      const QList<Destination>& destinations, bool checkDisk, const CardHash& cardHash) {
  if (known.isEmpty()) return plan;
  QList<CardFile> skipped = plan.skipped;
  // Per copy: the known target it goes back to, or nothing when it keeps its planned one; skipped copies go.
  QList<std::optional<QString>> back;
  QList<const PlannedCopy*> staying;
  for (const PlannedCopy& copy : plan.copies) {
    const auto it = known.constFind(FileFingerprint::of(copy.source));
    // A remembered target that could leave the project folder is not followed.
    if (it == known.cend() || !RelativePath::isSafe(it->relativeTarget)) {
      staying.append(&copy);
      back.append(std::nullopt);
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
      // The library's word covers the name, size and date; only the card's own bytes say it is that file.
      const std::optional<quint64> digest = cardHash ? cardHash(copy.source) : std::nullopt;
      bool same = digest.has_value();
      for (const Destination& d : destinations) {
        const auto h = k.hashes.constFind(d.volumeUUID);
        same = same && h != k.hashes.cend() && *h == *digest;
      }
      if (same) {
        skipped.append(copy.source);
        continue;
      }
      // Other bytes under the same name, size and date: another file, copied as a new one.
      if (digest && !k.hashes.isEmpty()) {
        staying.append(&copy);
        back.append(std::nullopt);
        continue;
      }
    }
    bool redirect = !checkDisk;
    if (checkDisk)
      for (const Destination& d : destinations)
        if (presentOn(d, plan, k, copy.source.size)) {
          redirect = true;
          break;
        }
    staying.append(&copy);
    back.append(redirect ? std::optional<QString>(k.relativeTarget) : std::nullopt);
  }

  // A known target is where that file already lies: it is served first, and once. The other copies keep their
  // planned targets, numbered when a known one took it.
  TargetNames given;
  for (std::optional<QString>& target : back) {
    if (!target) continue;
    if (given.contains(*target))
      target.reset();
    else
      given.insert(*target);
  }
  QList<PlannedCopy> copies;
  copies.reserve(staying.size());
  for (qsizetype i = 0; i < staying.size(); ++i)
    copies.append(PlannedCopy{staying[i]->source, back[i] ? *back[i] : given.take(staying[i]->relativeTarget)});
  return IngestPlan{plan.project, plan.camera, copies, skipped, IngestPlan::sumOfSizes(copies), plan.dayFolders};
}

}  // namespace IngestPlanner
