/*
 * Writes the night policy as JSON and reads it back, keeping an absent member distinct from a null
 * one. Strict reads throw JsonCoding::Unreadable on a wrong type, and fromJson turns that into no
 * policy at all.
 */
#include "app/state/night_policy.h"

#include "app/state/json_coding.h"

namespace {

// Missing: the default; null: no value; otherwise the value, strictly.
std::optional<qint64> minutes(const QJsonObject& o, const QString& key, qint64 missing) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined()) return missing;
  if (v.isNull()) return std::nullopt;
  return JsonCoding::read<qint64>(v);
}

// Null is not undefined, so a null goes to the strict read instead of taking the fallback.
template <class T>
T orDefault(const QJsonObject& o, const QString& key, T fallback) {
  const QJsonValue v = o.value(key);
  return v.isUndefined() ? fallback : JsonCoding::read<T>(v);
}

}  // namespace

QJsonObject NightPolicy::toJson() const {
  QJsonObject o;
  JsonCoding::put(o, QStringLiteral("enabled"), enabled);
  JsonCoding::put(o, QStringLiteral("diskUUID"), diskUUID);
  // Written as null rather than left out, because a missing startMinute would be read back as
  // 1320.
  o.insert(QStringLiteral("startMinute"), startMinute ? QJsonValue(*startMinute) : QJsonValue(QJsonValue::Null));
  JsonCoding::put(o, QStringLiteral("endMinute"), endMinute);
  o.insert(QStringLiteral("idleMinutes"), idleMinutes ? QJsonValue(*idleMinutes) : QJsonValue(QJsonValue::Null));
  JsonCoding::put(o, QStringLiteral("neverSleep"), QList<QString>(neverSleep));
  return o;
}

std::optional<NightPolicy> NightPolicy::fromJson(const QJsonObject& o) {
  try {
    NightPolicy p;
    p.enabled = orDefault<bool>(o, QStringLiteral("enabled"), false);
    p.diskUUID = JsonCoding::member<std::optional<QString>>(o, QStringLiteral("diskUUID"));
    // The fallbacks here repeat the defaults of the struct's fields; change both together, or {}
    // no longer reads as NightPolicy{}.
    p.startMinute = minutes(o, QStringLiteral("startMinute"), 1320);
    p.endMinute = orDefault<qint64>(o, QStringLiteral("endMinute"), 420);
    p.idleMinutes = minutes(o, QStringLiteral("idleMinutes"), 30);
    p.neverSleep = orDefault<QList<QString>>(o, QStringLiteral("neverSleep"), {});
    return p;
  } catch (const JsonCoding::Unreadable&) {
    return std::nullopt;
  }
}
