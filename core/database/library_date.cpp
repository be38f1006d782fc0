/*
 * Converts dates to and from fixed-width UTC text, mostly by plain arithmetic on digits. Both
 * fromText() overloads share parse(), which checks the shape, then the ranges, and only then
 * counts milliseconds since 1970. toText() tries write() first and formats with snprintf only when
 * write() refuses the date.
 */
#include "core/database/library_date.h"

#include <cstdio>

namespace LibraryDate {

namespace {

// Reads exactly count ASCII digits, so a sign or a space fails. The caller checks the length
// beforehand, since nothing here stops at the end of the text.
template <class Text>
bool digits(Text text, qsizetype from, qsizetype count, int& value) {
  value = 0;
  for (qsizetype i = from; i < from + count; ++i) {
    const QChar c = text[i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    value = value * 10 + (c.unicode() - '0');
  }
  return true;
}

template <class Text>
std::optional<QDateTime> parse(Text text) {
  // yyyy-MM-dd HH:mm:ss[.SSS]
  if (text.size() != 19 && text.size() != 23) return std::nullopt;
  int y, mo, d, h, mi, s, ms = 0;
  if (!digits(text, 0, 4, y) || text[4] != QLatin1Char('-') || !digits(text, 5, 2, mo) || text[7] != QLatin1Char('-') ||
      !digits(text, 8, 2, d) || (text[10] != QLatin1Char(' ') && text[10] != QLatin1Char('T')) ||
      !digits(text, 11, 2, h) || text[13] != QLatin1Char(':') || !digits(text, 14, 2, mi) ||
      text[16] != QLatin1Char(':') || !digits(text, 17, 2, s))
    return std::nullopt;
  if (text.size() == 23 && (text[19] != QLatin1Char('.') || !digits(text, 20, 3, ms))) return std::nullopt;
  // The calendar's year 0 does not exist; four digits keep the rest of the years inside it.
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month's range is tested before it indexes monthDays. For 2023-02-29 the limit is 28 + 0,
  // so the day is refused; in 2024 it is 28 + 1.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] + (mo == 2 && leap ? 1 : 0) || h > 23 || mi > 59 ||
      s > 59)
    return std::nullopt;
  // Days since 1970-01-01 counted by hand: this runs for every date of every row read, and building a date
  // from its day and time costs several times more.
  const int shifted = mo <= 2 ? y - 1 : y;
  // Years are counted from March, which puts the leap day last, in eras of 400 years or 146097
  // days. 2000-03-01 gives era 5, yearOfEra 0 and dayOfYear 0, hence 730485 - 719468 = 11017 days.
  const int era = shifted / 400;
  const int yearOfEra = shifted - era * 400;
  const int dayOfYear = (153 * (mo > 2 ? mo - 3 : mo + 9) + 2) / 5 + d - 1;
  const qint64 days =
      qint64(era) * 146097 + qint64(yearOfEra) * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
  const qint64 msecs = days * 86'400'000 + ((h * 60 + mi) * 60 + s) * qint64(1000) + ms;
  return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

}  // namespace

// The buffer is left untouched when this returns false.
bool write(const QDateTime& date, char (&text)[24]) {
  const QDateTime utc = date.toUTC();
  const QDate d = utc.date();
  const QTime t = utc.time();
  if (!d.isValid() || !t.isValid() || d.year() < 0 || d.year() > 9999) return false;
  // Fixed-width fields written digit by digit: this runs for every date of every row written.
  const auto put = [&](int at, int value, int width) {
    // Fills from the right, which pads with zeros: 7 in a width of 3 becomes "007".
    for (int i = at + width - 1; i >= at; --i) {
      text[i] = char('0' + value % 10);
      value /= 10;
    }
  };
  put(0, d.year(), 4);
  text[4] = '-';
  put(5, d.month(), 2);
  text[7] = '-';
  put(8, d.day(), 2);
  text[10] = ' ';
  put(11, t.hour(), 2);
  text[13] = ':';
  put(14, t.minute(), 2);
  text[16] = ':';
  put(17, t.second(), 2);
  text[19] = '.';
  put(20, t.msec(), 3);
  text[23] = '\0';
  return true;
}

QString toText(const QDateTime& date) {
  // 23 characters: the closing NUL stays out of the string.
  if (char fixed[24]; write(date, fixed)) return QString::fromLatin1(fixed, 23);
  char text[32];
  const QDateTime utc = date.toUTC();
  const QDate d = utc.date();
  const QTime t = utc.time();
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                t.minute(), t.second(), t.msec());
  return QString::fromLatin1(text);
}

std::optional<QDateTime> fromText(QStringView text) { return parse(text); }

std::optional<QDateTime> fromText(QLatin1StringView text) { return parse(text); }

}  // namespace LibraryDate
