#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The one stored form of every library date: "yyyy-MM-dd HH:mm:ss.SSS" in UTC, so text order is time order.
namespace LibraryDate {

QString toText(const QDateTime& date);
// The same as NUL-terminated ASCII, for the years 0 to 9999 of a valid date; false otherwise.
bool write(const QDateTime& date, char (&text)[24]);
// Reads the stored form; also accepts a "T" separator and seconds without milliseconds, as older rows may hold.
std::optional<QDateTime> fromText(QStringView text);
std::optional<QDateTime> fromText(QLatin1StringView text);

}  // namespace LibraryDate
