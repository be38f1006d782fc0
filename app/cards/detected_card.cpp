/*
 * Tallies a card's files by kind and picks the planned copy that represents the plan on screen.
 */
#include "app/cards/detected_card.h"

DetectedCard::Count DetectedCard::count() const {
  Count c;
  for (const CardFile& file : inspection.files) {
    switch (file.kind) {
      case MediaKind::video: ++c.video; break;
      case MediaKind::photo: ++c.photo; break;
      case MediaKind::audio: ++c.audio; break;
      case MediaKind::sidecar:
      case MediaKind::ignored: break;
    }
  }
  return c;
}

// The result points into `plan.copies`, so the plan must outlive it.
const PlannedCopy* DetectedCard::shownCopy(const IngestPlan& plan, const std::function<bool(MediaKind)>& kind) const {
  const auto it = known.constFind(plan.project.folderName());
  const PlannedCopy* first = nullptr;
  for (const PlannedCopy& c : plan.copies) {
    if (!kind(c.source.kind)) continue;
    // With A known and B new, A is kept as the fallback but B is returned.
    if (it == known.cend() || !it->contains(FileFingerprint::of(c.source))) return &c;
    if (!first) first = &c;
  }
  return first;
}
