#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Values of JSON files written by other Macs, taken only when of the expected type and range.
namespace JsonField {

// A JSON string.
std::optional<QString> text(const QJsonValue& value);
// A JSON number that is a whole number within [min, max]; the bounds stay inside ±2^53, where a JSON number is
// exact.
std::optional<qint64> integer(const QJsonValue& value, qint64 min, qint64 max);
// A byte count: a whole number from 0 to 2^53.
std::optional<qint64> byteCount(const QJsonValue& value);
// A JSON boolean.
std::optional<bool> boolean(const QJsonValue& value);
// The XXH64 digest written as 16 hexadecimal digits, either case.
std::optional<quint64> digest(const QJsonValue& value);

}  // namespace JsonField
