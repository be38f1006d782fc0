#pragma once

#include <QString>

// One progress report of a disk scan.
struct ScanProgress {
  qint64 filesSeen = 0;   // media files found so far in this call, or an estimate while probing
  QString currentFolder;  // the top-level folder being indexed, a probing label, or empty at the end
  bool done = false;      // only in the last report of a call
  friend bool operator==(const ScanProgress&, const ScanProgress&) = default;
};
