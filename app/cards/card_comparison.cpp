/*
 * Keeps the card's files still awaiting a read between calls, rebuilds that list when the card,
 * project or count of known copies changes, and answers from what remains.
 */
#include "app/cards/card_comparison.h"

bool CardComparison::pending(const DetectedCard& card, const std::optional<QString>& project) {
  if (!card.hashes || !project || !card.inspection.unreadFolders.isEmpty()) return false;
  const auto known = card.known.constFind(*project);
  const qsizetype knownCount = known == card.known.cend() ? 0 : known->size();
  if (card.id != card_ || project != project_ || knownCount != known_) {
    card_ = card.id;
    project_ = project;
    known_ = knownCount;
    waiting_.clear();
    // A project with no known copies leaves the list empty, so nothing is pending.
    if (known != card.known.cend())
      for (const CardFile& f : card.inspection.files)
        if (const auto k = known->constFind(FileFingerprint::of(f)); k != known->cend() && !k->hashes.isEmpty())
          waiting_.append(f);
  }
  waiting_.removeIf([&](const CardFile& f) { return card.hashes->settled(f); });
  return !waiting_.isEmpty();
}
