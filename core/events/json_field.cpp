/*
 * Turns an untyped JSON value into a checked C++ value or nothing. The JSON type is tested before
 * any conversion, so a value of the wrong type gives nothing instead of Qt's default.
 */
#include "core/events/json_field.h"

#include <cmath>

namespace JsonField {

namespace {
constexpr qint64 exactLimit = 9007199254740992LL;  // 2^53
}

std::optional<QString> text(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

std::optional<qint64> integer(const QJsonValue& value, qint64 min, qint64 max) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  // The floor test refuses 1.5. Bounds wider than 2^53 are narrowed, since beyond it neighbouring
  // integers share one double.
  if (!std::isfinite(d) || d != std::floor(d) || d < double(std::max(min, -exactLimit)) ||
      d > double(std::min(max, exactLimit)))
    return std::nullopt;
  return qint64(d);
}

std::optional<qint64> byteCount(const QJsonValue& value) { return integer(value, 0, exactLimit); }

std::optional<bool> boolean(const QJsonValue& value) {
  if (!value.isBool()) return std::nullopt;
  return value.toBool();
}

std::optional<quint64> digest(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  const QString t = value.toString();
  if (t.size() != 16) return std::nullopt;
  quint64 out = 0;
  for (QChar c : t) {
    const char16_t u = c.unicode();
    int v;
    if (u >= u'0' && u <= u'9')
      v = u - u'0';
    else if (u >= u'a' && u <= u'f')
      v = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
      v = u - u'A' + 10;
    else
      return std::nullopt;
    // Highest digit first: "1f" gives 1, then 1 * 16 + 15 = 31. Sixteen digits fill the 64 bits
    // exactly.
    out = (out << 4) | quint64(v);
  }
  return out;
}

}  // namespace JsonField
