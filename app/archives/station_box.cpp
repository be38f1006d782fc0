/*
 * Decides what the archive station displays from the disk's presence, the import jobs and the
 * cards being read. box picks one state by testing them in order of urgency, and boxLine uses the
 * same runningJob and finishedJob, so its advice on where to put the card waits until no job runs
 * and no card is read. Both helpers return the first match, so the order of the job list decides
 * which job is shown. The rest prepares the disk line and the day's journal.
 */
#include "app/archives/station_box.h"

#include <QLocale>

namespace StationBox {

std::optional<ImportJob> runningJob(const QList<ImportJob>& jobs) {
  for (const ImportJob& j : jobs)
    if (j.unfinished()) return j;
  return std::nullopt;
}

std::optional<ImportJob> finishedJob(const QList<ImportJob>& jobs) {
  for (const ImportJob& j : jobs)
    if (ImportJob::isFinished(j.step)) return j;
  return std::nullopt;
}

// The quotes keep the h as a plain letter in the format: five past two in the afternoon gives "14
// h 05", in the computer's local time.
QString hourText(const QDateTime& time) { return QLocale().toString(time.toLocalTime(), QStringLiteral("H 'h' mm")); }

QString progress(const ImportJob& job) {
  // A total of zero would make the division meaningless, so it falls through to the texts below.
  // The percentage is cut, not rounded: 999 bytes of 1000 show 99 %.
  if (job.progress && job.progress->bytesTotal > 0) {
    const int percent = int(double(job.progress->bytesDone) / double(job.progress->bytesTotal) * 100.0);
    QString text = QString::number(percent) + QStringLiteral(" %");
    if (job.progress->finishAt) text += QStringLiteral(" · fini vers ") + hourText(*job.progress->finishAt);
    return text;
  }
  if (job.step != ImportJob::Step::waiting) return QStringLiteral("Préparation…");
  return QStringLiteral("En attente dans la file.");
}

// The order of the tests is the priority. A missing disk hides everything else, a running job
// comes before a card being read, and both come before a past result, so the last verdict gives
// way once a new card is being read.
Box box(bool diskMounted, const QList<ImportJob>& jobs, const QStringList& reading) {
  if (!diskMounted)
    return {1, Colour::red, QStringLiteral("externaldrive.badge.xmark"), QStringLiteral("BRANCHE LE DISQUE D'ARCHIVE"),
            QStringLiteral("Sans lui, aucune carte ne peut être archivée.")};
  if (const std::optional<ImportJob> running = runningJob(jobs))
    return {2, Colour::orange, QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("ARCHIVAGE EN COURS"),
            QStringLiteral("Ne retire pas la carte. ") + progress(*running)};
  if (!reading.isEmpty())
    return {3, Colour::orange, QStringLiteral("sdcard"), QStringLiteral("LECTURE DE LA CARTE…"),
            reading.join(QStringLiteral(", "))};
  const std::optional<ImportJob> finished = finishedJob(jobs);
  if (!finished)
    return {4, Colour::accent, QStringLiteral("sdcard"), QStringLiteral("INSÈRE UNE CARTE"),
            QStringLiteral("L'app la copie sur le disque d'archive, vérifie chaque fichier, puis te dit dans quelle "
                           "boîte la poser.")};
  if (finished->step == ImportJob::Step::done)
    return {5, Colour::greenDot, QStringLiteral("checkmark"), QStringLiteral("ARCHIVÉE ✓"),
            finished->message.value_or(QString())};
  // Any finished step other than done ends up here, so a new kind of ending would be shown as not
  // archived until it gets its own case.
  return {6, Colour::red, QStringLiteral("xmark"), QStringLiteral("PAS ARCHIVÉE"),
          finished->message.value_or(QString())};
}

std::optional<Line> boxLine(const QList<ImportJob>& jobs, const QStringList& reading) {
  const std::optional<ImportJob> finished = finishedJob(jobs);
  // Without this test, a card could be sent to a box on the strength of an earlier job while
  // another is still being copied or read.
  if (!finished || runningJob(jobs) || !reading.isEmpty()) return std::nullopt;
  if (finished->step == ImportJob::Step::done)
    return Line{QStringLiteral("Carte à mettre dans la boîte « Archivée »."), Colour::green};
  return Line{QStringLiteral("Carte à mettre dans la boîte « Pas archivée ». Préviens le responsable des fichiers."),
              Colour::red};
}

qint64 averageCard(const QList<ImportJob>& jobs) {
  qint64 sum = 0, count = 0;
  // Jobs of zero bytes are left out of the count as well as the sum, so they do not pull the
  // average down: 30 GB, 50 GB and an empty one give 40 GB.
  for (const ImportJob& j : jobs)
    if (j.step == ImportJob::Step::done && j.bytes > 0) {
      sum += j.bytes;
      ++count;
    }
  // With no finished card to measure, 50 GB is assumed, which also avoids dividing by zero.
  return count == 0 ? 50'000'000'000 : sum / count;
}

std::optional<Line> diskLine(const QString& disk, std::optional<qint64> free, qint64 average, qint64 spaceAlertGB,
                             const std::function<QString(qint64)>& bytes) {
  if (!free) return std::nullopt;
  // The divisor is at least 1, and the division rounds down: 520 GB free at 50 GB a card gives 10
  // cards.
  const qint64 cards = *free / std::max<qint64>(average, 1);
  // The threshold counts in decimal GB and is never under 1 GB, even when the setting is zero or
  // negative.
  const bool low = *free < std::max<qint64>(spaceAlertGB, 1) * 1'000'000'000;
  return Line{disk + QStringLiteral(" · ") + bytes(*free) + QStringLiteral(" libres · place pour ~") +
                  QString::number(cards) + QStringLiteral(" carte(s)"),
              low ? Colour::orange : Colour::secondary};
}

QList<IngestRecord> journal(const QList<IngestRecord>& ingests, const QString& project, const QDateTime& startOfToday) {
  QList<IngestRecord> rows;
  // A record dated exactly at the start of the day is kept, and the rows stay in the order of
  // `ingests`.
  for (const IngestRecord& r : ingests)
    if (r.date >= startOfToday && r.project == project) rows.append(r);
  return rows;
}

QString journalSummary(const QList<IngestRecord>& rows) {
  const auto done = std::count_if(rows.cbegin(), rows.cend(),
                                  [](const IngestRecord& r) { return r.status == IngestRecord::Status::complete; });
  // Every status but complete counts as not archived. The plural starts at two, as in French: one
  // complete record alone gives "1 archivée · 0 pas archivée".
  const qsizetype other = rows.size() - done;
  return QString::number(done) + QStringLiteral(" archivée") + (done >= 2 ? QStringLiteral("s") : QString()) +
         QStringLiteral(" · ") + QString::number(other) + QStringLiteral(" pas archivée") +
         (other >= 2 ? QStringLiteral("s") : QString());
}

}  // namespace StationBox
