#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Progress of the scan of one disk into the library, while it runs.
struct ScanState {
  QString uuid;
  QString phase = QStringLiteral("Passage rapide");
  int filesSeen = 0;
  QString folder;
  int thumbsDone = 0;
  int thumbsTotal = 0;
  std::optional<QDateTime> finishAt;
  QString current;
  QDateTime lastProgress;
  bool quickDone = false;
  std::optional<QString> error;
  friend bool operator==(const ScanState&, const ScanState&) = default;
};
