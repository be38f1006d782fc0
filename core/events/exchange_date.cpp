/*
 * Turns dates into the fixed 20-character UTC text and back. A JSON value goes through the text
 * overload, which checks length and separators, then digits, then the calendar, and gives nothing
 * at the first check that fails.
 */
#include "core/events/exchange_date.h"

#include <QTimeZone>

namespace ExchangeDate {

namespace {

// Takes ASCII 0 to 9 only, so "+6" or " 6" fails. The caller must already know that the range lies
// inside the text.
bool digits(const QString& t, qsizetype from, qsizetype count, int& out) {
  out = 0;
  for (qsizetype i = from; i < from + count; ++i) {
    const char16_t c = t[i].unicode();
    if (c < u'0' || c > u'9') return false;
    out = out * 10 + (c - u'0');
  }
  return true;
}

}  // namespace

QString write(const QDateTime& date) {
  const QDateTime utc = date.toUTC();
  const QDate d = utc.date();
  const QTime t = utc.time();
  return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(t.hour(), 2, 10, QLatin1Char('0'))
      .arg(t.minute(), 2, 10, QLatin1Char('0'))
      .arg(t.second(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> read(const QString& t) {
  // yyyy-MM-ddTHH:mm:ssZ
  if (t.size() != 20 || t[4] != u'-' || t[7] != u'-' || t[10] != u'T' || t[13] != u':' || t[16] != u':' ||
      t[19] != u'Z')
    return std::nullopt;
  int y, mo, d, h, mi, s;
  if (!digits(t, 0, 4, y) || !digits(t, 5, 2, mo) || !digits(t, 8, 2, d) || !digits(t, 11, 2, h) ||
      !digits(t, 14, 2, mi) || !digits(t, 17, 2, s))
    return std::nullopt;
  const QDate date(y, mo, d);
  const QTime time(h, mi, s);
  // Digits alone would let 2024-02-30 or 24:00:00 through; QDate and QTime find them invalid here.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, QTimeZone::utc());
}

std::optional<QDateTime> read(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  return read(value.toString());
}

}  // namespace ExchangeDate
