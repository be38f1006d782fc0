#pragma once

#include "app/cards/detected_card.h"
#include "common/cache_key.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// What the card panel derives from the card's own files, kept while the card stays the same: its counts, its size,
// its photo twins and the span of its capture dates.
struct CardFacts {
  CacheKey key;
  DetectedCard::Count count;
  QHash<QString, QString> twins;  // the JPEG/HEIF twins of RAW photos
  int shots = 0;                  // a RAW and its twin count once
  int nonSidecar = 0;
  qint64 cardBytes = 0;
  // The first capture day; a file without a capture date counts by its modification date.
  std::optional<QDateTime> firstDay;
  // The span of the capture dates of videos and photos, moved by the clock fix.
  std::optional<QDateTime> oldest;
  std::optional<QDateTime> newest;

  // What counting the files tells at once: the counts and the size, each RAW and its twin as two shots.
  static CardFacts counted(const DetectedCard& card);
  // All of it, reading every file's dates: for thousands of files, work for the pool.
  static CardFacts read(const DetectedCard& card, const CacheKey& key);
};
