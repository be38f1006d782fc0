#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

// The one date form of the files Macs exchange and of the archive requests: an internet date-time in UTC with whole
// seconds and the zone written "Z" (2024-06-01T18:30:00Z). Readers take that form only.
namespace ExchangeDate {

// The date cut to its whole second, in that form.
QString write(const QDateTime& date);

// The date of a text in exactly that form, a real calendar date and time of day; nothing for any other text or
// value (a fraction, another zone, a number).
std::optional<QDateTime> read(const QString& text);
std::optional<QDateTime> read(const QJsonValue& value);

}  // namespace ExchangeDate
