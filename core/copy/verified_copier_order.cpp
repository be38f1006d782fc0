#include "core/copy/verified_copier_order.h"

#include "core/copy/path_parts.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace {

// For each copy, the copy of the clip (or photo) it is the sidecar of, as the targets pair them (the clip's folder,
// the longest of its stems that begins the sidecar's); -1 for none.
QList<qsizetype> clipsOf(const QList<PlannedCopy>& copies) {
  QHash<QString, qsizetype> byStem;  // folder + "/" + stem -> the first clip with it
  QList<qsizetype> stemLengths;
  for (qsizetype i = 0; i < copies.size(); ++i) {
    if (copies[i].source.kind == MediaKind::sidecar) continue;
    const PathParts p = PathParts::of(copies[i].relativeTarget);
    const QString key = p.folder + QLatin1Char('/') + p.stem;
    if (!byStem.contains(key)) byStem.insert(key, i);
    if (!stemLengths.contains(p.stem.size())) stemLengths.append(p.stem.size());
  }
  std::sort(stemLengths.begin(), stemLengths.end(), std::greater<>());
  QList<qsizetype> clips(copies.size(), -1);
  if (byStem.isEmpty()) return clips;
  for (qsizetype i = 0; i < copies.size(); ++i) {
    if (copies[i].source.kind != MediaKind::sidecar) continue;
    const PathParts side = PathParts::of(copies[i].relativeTarget);
    for (const qsizetype length : stemLengths) {
      if (length > side.stem.size()) continue;
      const auto it = byStem.constFind(side.folder + QLatin1Char('/') + side.stem.left(length));
      if (it != byStem.cend()) {
        clips[i] = *it;
        break;
      }
    }
  }
  return clips;
}

// The plan's order with each sidecar that comes before its clip (a ".LRF" before its ".MP4") moved just after it;
// none when no sidecar does.
std::optional<QList<qsizetype>> sidecarsAfterClips(const QList<qsizetype>& clips) {
  QHash<qsizetype, QList<qsizetype>> waiting;  // clip -> its sidecars before it
  for (qsizetype i = 0; i < clips.size(); ++i)
    if (clips[i] > i) waiting[clips[i]].append(i);
  if (waiting.isEmpty()) return std::nullopt;
  QList<qsizetype> order;
  order.reserve(clips.size());
  for (qsizetype i = 0; i < clips.size(); ++i) {
    if (clips[i] > i) continue;
    order.append(i);
    if (const auto it = waiting.constFind(i); it != waiting.cend()) order.append(*it);
  }
  return order;
}

}  // namespace

CopyOrder::CopyOrder(const IngestPlan& asked)
    : asked_(asked), clips_(clipsOf(asked.copies)), order_(sidecarsAfterClips(clips_)) {
  if (!order_) return;
  reordered_ = asked;
  reordered_->copies.clear();
  reordered_->copies.reserve(order_->size());
  for (const qsizetype i : *order_) reordered_->copies.append(asked.copies[i]);
  clips_ = clipsOf(reordered_->copies);
}

void CopyOrder::restore(QList<CopyResult>& results) const {
  if (!order_) return;
  QHash<QString, qsizetype> rank;
  rank.reserve(asked_.copies.size());
  for (qsizetype i = 0; i < asked_.copies.size(); ++i) rank.insert(asked_.copies[i].source.path, i);
  std::stable_sort(results.begin(), results.end(), [&](const CopyResult& a, const CopyResult& b) {
    return rank.value(a.file.source.path) < rank.value(b.file.source.path);
  });
}
