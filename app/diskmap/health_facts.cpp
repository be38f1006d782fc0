/*
 * Computes the figures the health report needs and turns them into its lines. The functions that
 * read the disk, `readErrorLog` and `crashesToday`, stand apart from those that work on values in
 * memory: a caller reads and counts first, then hands the two counts to `lines`. Both daily counts
 * take the UTC day of the `now` they are given.
 */
#include "app/diskmap/health_facts.h"

#include "app/state/error_log.h"
#include "core/ingest/archive_reminder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace HealthFacts {

int archivesToCheck(const AppSettings& s, const QDateTime& now) {
  int count = 0;
  for (const DiskRole& r : s.archiveDisks) {
    // A disk without an entry in `diskChecked` goes to the reminder as nullopt, which tells "never
    // checked" from "checked at some time".
    const auto at = s.diskChecked.constFind(r.uuid);
    if (ArchiveReminder::due(at == s.diskChecked.constEnd() ? std::nullopt : std::optional<QDateTime>(*at), now))
      ++count;
  }
  return count;
}

int errorsToday(const QString& log, const QDateTime& now) {
  // The log's stamps are ISO 8601 in UTC: the day compared is the UTC one.
  const QString day = now.toUTC().toString(Qt::ISODate).left(10);
  int count = 0;
  // The first ten characters of the ISO form are yyyy-MM-dd, so a prefix test is enough; a line
  // that does not open with a stamp adds nothing.
  for (const QString& line : log.split(u'\n', Qt::SkipEmptyParts))
    if (line.startsWith(day)) ++count;
  return count;
}

QString readErrorLog() {
  QFile f(ErrorLog::path());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

int crashesToday(const QString& folder, const QString& appName, const QDateTime& now) {
  const QDate day = now.toUTC().date();
  int count = 0;
  for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
    const QString name = entry.fileName();
    if (!name.startsWith(appName) || !(name.endsWith(QLatin1String(".ips")) || name.endsWith(QLatin1String(".crash"))))
      continue;
    if (entry.lastModified().toUTC().date() == day) ++count;
  }
  return count;
}

HealthReport::Input input(const AppSettings& s, const QDateTime& now, int errors, int crashes) {
  HealthReport::Input in;
  in.now = now;
  in.backupFolders = int(s.indexBackupFolders.size());
  in.lastIndexBackup = s.lastIndexBackup;
  in.archivesToCheck = archivesToCheck(s, now);
  in.errorsToday = errors;
  in.crashesToday = crashes;
  // The remote team's facts join once this computer can be in one.
  return in;
}

QList<HealthLine> lines(const AppSettings& s, const QDateTime& now, int errors, int crashes) {
  QList<HealthLine> out = HealthReport::lines(input(s, now, errors, crashes));
  if (s.archiveDisks.isEmpty()) {
    // This second report serves only to learn the archive line's title, so the crash count can
    // stay at its default and the wording is not repeated here.
    const HealthLine archives = HealthReport::archives(input(s, now, errors));
    out.removeIf([&](const HealthLine& line) { return line.title == archives.title; });
  }
  return out;
}

}  // namespace HealthFacts
