#pragma once

#include "core/ingest/media_kind.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// What a library search keeps. A set that is present but empty matches nothing (except excludedVolumes,
// which is then ignored).
struct SearchFilters {
  std::optional<QSet<QString>> volumeUUIDs;
  std::optional<QSet<QString>> excludedVolumes;
  std::optional<QSet<QString>> scopeVolumes;
  std::optional<QSet<qint64>> projectIDs;
  std::optional<QSet<MediaKind>> kinds;
  std::optional<QSet<QString>> cameras;
  // Capture date, or modification date when there is none; both ends included.
  std::optional<std::pair<QDateTime, QDateTime>> dateRange;
  bool mountedOnly = false;
  // Only paths that start with this text: a folder path ending with "/", or "" for the disk's root.
  std::optional<QString> folder;
  bool directOnly = false;  // with folder: nothing in its sub-folders
  bool sortBySize = false;  // largest first instead of newest first
  std::optional<int> limit = 5000;
  bool notDescribed = false;
  bool provisionalDescription = false;
};
