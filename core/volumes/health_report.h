#pragma once

#include "core/volumes/health_line.h"

#include <QDateTime>
#include <QList>

#include <optional>

// The lines of the health section, from a few facts about the application's safety nets. A pure function of its
// input: no clock of its own, no file.
namespace HealthReport {

struct Input {
  QDateTime now = QDateTime::currentDateTime();
  int backupFolders = 0;  // folders chosen for copies of the application's memory
  std::optional<QDateTime> lastIndexBackup;
  int archivesToCheck = 0;  // archive disks never checked, or last checked 182 days ago or more
  bool teamConnected = false;
  bool teamOffline = false;  // the team directory does not answer
  std::optional<QDateTime> teamLastSync;
  bool hostsDirectory = false;
  bool directoryRunning = false;
  int errorsToday = 0;   // today's lines of "erreurs.log": notes for support; a failure was shown where it happened
  int crashesToday = 0;  // today's reports of the application ending in a fault: nothing on screen said so
};

// Backup, archives, team (only when connected), directory (only when hosted), errors.
QList<HealthLine> lines(const Input& input);

HealthLine backup(const Input& input);
HealthLine archives(const Input& input);
HealthLine team(const Input& input);
HealthLine errors(const Input& input);

// Whole days from `since` to `now`, truncated toward zero; 0 or less for a date in the future.
qint64 daysSince(const QDateTime& since, const QDateTime& now);

}  // namespace HealthReport
