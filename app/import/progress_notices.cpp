/*
 * Decides from a job's progress whether a notice is due, and turns a planned size and a measured
 * speed into a finish time.
 */
#include "app/import/progress_notices.h"

#include "common/french_dates.h"

#include <QLocale>

namespace ProgressNotices {

QString shortTime(const QDateTime& date) { return FrenchDates::time(date); }

std::optional<UserNotice> next(ImportJob& job, const QDateTime& now) {
  // A total below 1 would make the ratio meaningless, and both texts need a finish time.
  if (!job.progress || job.progress->bytesTotal < 1 || !job.progress->finishAt) return std::nullopt;
  const double ratio = double(job.progress->bytesDone) / double(job.progress->bytesTotal);
  const QDateTime finish = *job.progress->finishAt;
  const QString at = shortTime(finish);
  if (!job.startNotified && ratio > 0.03) {
    job.startNotified = true;
    UserNotice notice;
    notice.title = QStringLiteral("Copie en cours · ") + job.title;
    notice.body = QStringLiteral("Fin vers ") + at + QStringLiteral(". Tu seras prévenu quand la carte sera vérifiée.");
    return notice;
  }
  // With three minutes or less left the flag stays unset. A first report at 60 % gives the start
  // notice; this one waits for the next call.
  if (!job.halfNotified && ratio >= 0.5 && now.msecsTo(finish) > 180'000) {
    job.halfNotified = true;
    UserNotice notice;
    notice.title = QStringLiteral("À mi-chemin · ") + job.title;
    notice.body = QStringLiteral("Fin vers ") + at + QStringLiteral(".");
    return notice;
  }
  return std::nullopt;
}

std::optional<QDateTime> estimatedFinish(const IngestPlan& plan, std::optional<double> lastSpeed, bool twoDisks,
                                         const QDateTime& now) {
  if (!lastSpeed || !(*lastSpeed > 0)) return std::nullopt;
  // One read plus one or two writes: 100 GB to two disks moves 300 GB, so 600 s at 500 MB/s.
  const qint64 moved = plan.totalBytes * (twoDisks ? 3 : 2);
  return now.addMSecs(qint64(double(moved) / *lastSpeed * 1000.0));
}

}  // namespace ProgressNotices
