/*
 * Spots shooting dates that suggest a badly set camera clock, and moves dates by an offset in
 * seconds. warning() compares the oldest and newest dates with the current time, offsetToToday()
 * measures the gap in calendar days, and shifted() applies an offset to a set of files through
 * shift(). Nothing is changed in place: each function returns a new value.
 */
#include "core/ingest/camera_clock.h"

#include "common/french_dates.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace CameraClock {

namespace {

QString shown(const QDateTime& date) { return FrenchDates::longDayAndTime(date); }

}  // namespace

const QDateTime& earliest() {
  static const QDateTime date = QDate(2015, 1, 1).startOfDay(QTimeZone::systemTimeZone());
  return date;
}

std::optional<QString> warning(const QList<QDateTime>& dates, const QDateTime& now, bool recentExpected) {
  if (dates.isEmpty()) return std::nullopt;
  // Needs at least one date, hence the early return: on an empty list both iterators would be the
  // end and could not be dereferenced.
  const auto [oldest, newest] = std::minmax_element(dates.begin(), dates.end());
  const QString opening = QStringLiteral("Heure de la caméra à vérifier : ");
  // One hour ahead is tolerated. The checks run in order and the first that applies is the only
  // one reported, so a future date hides a date before 2015.
  if (*newest > now.addSecs(3600))
    return opening + QStringLiteral("des prises de vue sont datées du ") + shown(*newest) +
           QStringLiteral(", dans le futur.");
  if (*oldest < earliest())
    return opening + QStringLiteral("des prises de vue sont datées du ") + shown(*oldest) +
           QStringLiteral(". L'horloge a sans doute été remise à zéro.");
  // Two days, in seconds. Only the newest date counts, so older clips on the same card raise no
  // warning.
  if (recentExpected && *newest < now.addSecs(-172800))
    return opening + QStringLiteral("la dernière prise de vue date du ") + shown(*newest) +
           QStringLiteral(", alors que la carte vient du tournage.");
  return std::nullopt;
}

double offsetToToday(const QDateTime& newest, const QDateTime& now, const QTimeZone& calendar) {
  if (!newest.isValid() || !now.isValid()) return 0;
  const QDate from = newest.toTimeZone(calendar).date();
  const QDate to = now.toTimeZone(calendar).date();
  // Counts calendar days, not elapsed time: from 23:50 to 00:10 the next day gives 86400. The
  // result is negative when the newest date lies after today.
  return static_cast<double>(from.daysTo(to)) * 86400.0;
}

QDateTime shift(const QDateTime& date, double offset, const QTimeZone& calendar) {
  if (!std::isfinite(offset) || !date.isValid()) return date;
  // Truncating toward zero gives the remainder the sign of the offset: -90000 becomes -1 day and
  // -3600 seconds.
  const double days = std::trunc(offset / 86400.0);
  // Qt's day arithmetic is bounded well inside 64 bits; beyond it the date would be meaningless anyway.
  if (std::fabs(days) > 1e9) return date;
  const auto whole = static_cast<qint64>(days);
  const double rest = offset - days * 86400.0;
  // Whole days are added on the calendar so that the time of day survives a clock change, where
  // adding 86400 seconds could move it by an hour.
  QDateTime moved = date.toTimeZone(calendar).addDays(whole);
  if (!moved.isValid()) moved = date;
  return moved.addMSecs(static_cast<qint64>(std::llround(rest * 1000.0)));
}

QHash<QString, MediaInfo> shifted(const QHash<QString, MediaInfo>& infos, const QList<CardFile>& files, double offset) {
  if (offset == 0 || files.isEmpty()) return infos;
  QHash<QString, MediaInfo> result = infos;
  const QTimeZone calendar = QTimeZone::systemTimeZone();
  // Each path should be listed once: the entry is read back from the result, so a repeated path
  // would be shifted twice.
  for (const CardFile& file : files) {
    if (file.kind == MediaKind::sidecar) continue;
    MediaInfo info = result.value(file.path);
    // A file with no probed date, or no entry at all, gets one based on its modification date.
    info.captureDate = shift(info.captureDate.value_or(file.modified), offset, calendar);
    result.insert(file.path, info);
  }
  return result;
}

}  // namespace CameraClock
