/*
 * Counts a file's checked copies, builds the French errors of a copy, and works out its speed and
 * finish time. Each error factory words its sentence with names passed through ShownName, then
 * stores the volume or path as given, so callers compare raw values and not display text. The
 * estimator works on one shared list of samples: add() keeps it ordered and trimmed,
 * bytesPerSecond() derives a speed from it, and finishDate() divides the remaining bytes by that
 * speed.
 */
#include "core/ingest/copy_progress.h"

#include "common/french_counts.h"
#include "common/shown_name.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

int CopyResult::verifiedCopies() const {
  int n = 0;
  for (bool ok : verified) n += ok ? 1 : 0;
  return n;
}

QString CopyResult::hashText() const {
  // Zero is also a possible digest, so it counts as missing only when no destination holds a
  // checked copy.
  if (sourceHash == 0 && verifiedCopies() == 0) return {};
  // Padded to 16 hex digits: a digest of 255 gives 00000000000000ff.
  return QStringLiteral("%1").arg(sourceHash, 16, 16, QChar(u'0'));
}

CopyError CopyError::destinationFailed(const QString& volume, const QString& underlying) {
  CopyError e(Kind::destinationFailed, ShownName::of(volume) + QStringLiteral(" débranché ou inaccessible (") +
                                           underlying + QStringLiteral(")"));
  e.volume_ = volume;
  e.underlying_ = underlying;
  return e;
}

CopyError CopyError::destinationRefused(const QString& volume, const QString& underlying) {
  CopyError e(Kind::destinationFailed,
              ShownName::of(volume) + QStringLiteral(" refuse la copie (") + underlying + QStringLiteral(")"));
  e.refused_ = true;
  e.volume_ = volume;
  e.underlying_ = underlying;
  return e;
}

CopyError CopyError::destinationIOError(const QString& volume, const QString& underlying) {
  // Built on the refused error, so refused() is true here as well and the sentence is the same;
  // only ioError() tells the two apart.
  CopyError e = destinationRefused(volume, underlying);
  e.ioError_ = true;
  return e;
}

CopyError CopyError::destinationFull(const QString& volume, const QString& underlying) {
  CopyError e(Kind::destinationFull, ShownName::of(volume) + QStringLiteral(" est plein : la copie s'est arrêtée (") +
                                         underlying + QStringLiteral(")."));
  e.volume_ = volume;
  e.underlying_ = underlying;
  return e;
}

CopyError CopyError::sourceUnreadable(const QString& path, const QString& underlying) {
  CopyError e(Kind::sourceUnreadable, QStringLiteral("Impossible de lire ") + ShownName::of(path) +
                                          QStringLiteral(" sur la carte (") + underlying + QStringLiteral(")"));
  e.path_ = path;
  e.underlying_ = underlying;
  return e;
}

// The sentence says the margin is included but nothing is added here: `needed` must arrive with
// it.
CopyError CopyError::notEnoughSpace(const QString& volume, const QString& uuid, qint64 needed, qint64 available) {
  // Whole Go, unless they would read as no shortfall (« il faut 0 Go, il reste 0 Go »): then the sizes as every other
  // message writes them, so a small disk reads « 9,6 Mo », and where those too round to the same text the exact octets.
  QString need = QString::number(needed / 1'000'000'000) + QStringLiteral(" Go");
  QString room = QString::number(available / 1'000'000'000) + QStringLiteral(" Go");
  // The division drops fractions: 2 500 000 000 needed against 2 100 000 000 free both read « 2 Go
  // » and are rewritten, while 3.1 against 2.9 billion reads 3 and 2 and stays.
  if (needed > available && need == room) {
    need = FrenchCounts::bytes(needed);
    room = FrenchCounts::bytes(available);
  }
  if (needed > available && need == room) {
    const QLocale french(QLocale::French);
    need = french.toString(needed) + QStringLiteral(" octets");
    room = french.toString(available) + QStringLiteral(" octets");
  }
  CopyError e(Kind::notEnoughSpace, QStringLiteral("Pas assez de place sur ") + ShownName::of(volume) +
                                        QStringLiteral(" : il faut ") + need +
                                        QStringLiteral(" (marge comprise), il reste ") + room +
                                        QStringLiteral(". La copie n'a pas commencé, rien n'a été écrit."));
  e.volume_ = volume;
  e.uuid_ = uuid;
  e.needed_ = needed;
  e.available_ = available;
  return e;
}

void ETAEstimator::add(qint64 bytes, const QDateTime& at) {
  // The clock set back: samples dated after this one belong to the clock before, and would keep the speed at none
  // until it is back where they were.
  samples.removeIf([&](const Sample& s) { return s.date > at; });
  // Later dates are gone by now, so appending keeps the list oldest first, which the speed and
  // span rely on.
  samples.append({at, bytes});
  // Millisecond dates: a sample exactly `window` seconds old stays.
  samples.removeIf([&](const Sample& s) { return double(s.date.msecsTo(at)) / 1000.0 > window; });
}

double ETAEstimator::bytesPerSecond() const {
  if (samples.isEmpty()) return 0;
  const QDateTime& first = samples.first().date;
  const QDateTime& last = samples.last().date;
  // A single sample, or several within the same millisecond, span no time: this avoids dividing by
  // zero.
  if (last <= first) return 0;
  qint64 sum = 0;
  // Starts at 1 because the first sample's bytes were done before its date, outside the measured
  // span. Samples of 100, 200 and 300 bytes at 0, 10 and 20 s give 500 / 20 = 25 bytes per second.
  for (qsizetype i = 1; i < samples.size(); ++i) sum += samples[i].bytes;
  return double(sum) / (double(first.msecsTo(last)) / 1000.0);
}

double ETAEstimator::span() const {
  if (samples.size() < 2) return 0;
  return double(std::max<qint64>(0, samples.first().date.msecsTo(samples.last().date))) / 1000.0;
}

std::optional<QDateTime> ETAEstimator::finishDate(qint64 remaining, const QDateTime& now) const {
  const double speed = bytesPerSecond();
  // No measurable speed means no date, rather than a division by zero.
  if (!(speed > 0)) return std::nullopt;
  return now.addMSecs(qint64(std::llround(double(remaining) / speed * 1000.0)));
}
