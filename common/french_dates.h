#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The dates the user reads, always in Swiss French: the process's locale is whatever the session gives (often "C",
// whose months are English), and every screen must say the same words. Dates inside file names keep their own
// fixed patterns and do not come here. Local time.
namespace FrenchDates {

inline QLocale locale() { return QLocale(QLocale::French, QLocale::Switzerland); }

// "6 déc. 2026"
inline QString day(const QDate& date) { return locale().toString(date, QStringLiteral("d MMM yyyy")); }
inline QString day(const QDateTime& at) { return day(at.toLocalTime().date()); }

// "16:36"
inline QString time(const QDateTime& at) { return locale().toString(at.toLocalTime().time(), QStringLiteral("HH:mm")); }

// "9 h 05", the hours and minutes of a list of lines.
inline QString hourMinute(const QDateTime& at) {
  return locale().toString(at.toLocalTime().time(), QStringLiteral("H 'h' mm"));
}

// "samedi 27 décembre 2026", a day in full.
inline QString fullDay(const QDate& date) { return locale().toString(date, QStringLiteral("dddd d MMMM yyyy")); }

// "27 déc. 2026 à 16:36"
inline QString dayAndTime(const QDateTime& at) { return day(at) + QStringLiteral(" à ") + time(at); }

// "06.12.26", the numeric style of lists and table cells.
inline QString numericDay(const QDate& date) { return locale().toString(date, QStringLiteral("dd.MM.yy")); }
inline QString numericDay(const QDateTime& at) { return numericDay(at.toLocalTime().date()); }

// "06.12.2026", the day of a card.
inline QString cardDay(const QDateTime& at) {
  return locale().toString(at.toLocalTime().date(), QStringLiteral("dd.MM.yyyy"));
}

// "6 décembre 2026 à 16:36", or with ":05" seconds.
inline QString longDayAndTime(const QDateTime& at, bool seconds = false) {
  return locale().toString(at.toLocalTime(), seconds ? QStringLiteral("d MMMM yyyy 'à' HH:mm:ss")
                                                     : QStringLiteral("d MMMM yyyy 'à' HH:mm"));
}

}  // namespace FrenchDates
