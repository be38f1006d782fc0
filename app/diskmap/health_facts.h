#pragma once

#include "app/state/app_settings.h"
#include "core/ingest/archive_reminder.h"
#include "core/volumes/health_report.h"

#include <QDateTime>
#include <QString>

// The facts of the health section, gathered from the settings and the error log each time it is shown.
namespace HealthFacts {

inline constexpr qint64 recheckSeconds = qint64(ArchiveReminder::interval);  // 182 days

// This computer's archive disks never checked, or last checked 182 days ago or more; the team's do not count.
int archivesToCheck(const AppSettings& settings, const QDateTime& now);
// The lines of the error log written on the UTC day of `now`.
int errorsToday(const QString& log, const QDateTime& now);
// Reads "erreurs.log" (a missing or unreadable file counts as empty): a disk read, never on the main thread.
QString readErrorLog();
// The application's crash reports ("<appName>…" ending ".ips" or ".crash") in `folder` written on the UTC day of
// `now`, the day the log's lines are counted by. Reads the disk.
int crashesToday(const QString& folder, const QString& appName, const QDateTime& now);

HealthReport::Input input(const AppSettings& settings, const QDateTime& now, int errorsToday, int crashesToday = 0);
// The report's lines, without the archive line while this computer has no archive disk: "all re-read" would
// praise disks that do not exist.
QList<HealthLine> lines(const AppSettings& settings, const QDateTime& now, int errorsToday, int crashesToday = 0);

}  // namespace HealthFacts
