/*
 * Sums up a card at two depths: a quick pass over its file list, and a full read that starts from
 * that pass, then swaps in the paired shot total and works out the dates. The full result carries
 * the key it was read for, so a caller can recognise an answer that comes too late.
 */
#include "app/screens/import/card_facts.h"

#include "core/ingest/camera_clock.h"
#include "core/ingest/photo_pairs.h"

CardFacts CardFacts::counted(const DetectedCard& card) {
  CardFacts f;
  f.count = card.count();
  f.shots = f.count.video + f.count.photo + f.count.audio;
  for (const CardFile& file : card.inspection.files) {
    f.cardBytes += file.size;
    if (file.kind != MediaKind::sidecar) ++f.nonSidecar;
  }
  return f;
}

CardFacts CardFacts::read(const DetectedCard& card, const CacheKey& key) {
  const QList<CardFile>& files = card.inspection.files;
  CardFacts f = counted(card);
  f.key = key;
  f.twins = PhotoPairs::twins(files);
  f.shots = PhotoPairs::shots(files).count;
  // Capture dates moved by the clock correction; a file without one keeps its modification date.
  const QHash<QString, MediaInfo> shifted = CameraClock::shifted(card.infos, files, card.clockOffset);
  for (const CardFile& file : files) {
    if (file.kind == MediaKind::sidecar) continue;
    std::optional<QDateTime> capture;
    // The uncorrected infos decide whether a capture date exists; the shifted ones give its value.
    if (card.infos.value(file.path).captureDate) capture = shifted.value(file.path).captureDate;
    const QDateTime date = capture.value_or(file.modified);
    if (!f.firstDay || date < *f.firstDay) f.firstDay = date;
    if (capture && (file.kind == MediaKind::video || file.kind == MediaKind::photo)) {
      if (!f.oldest || *capture < *f.oldest) f.oldest = *capture;
      if (!f.newest || *f.newest < *capture) f.newest = *capture;
    }
  }
  return f;
}
