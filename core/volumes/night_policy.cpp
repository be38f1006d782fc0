/*
 * Decides whether an idle disk should be unmounted now, and converts the policy to and from JSON.
 * shouldUnmount turns the last activity into quiet seconds, then tries the night window before the
 * idle rule; either one is enough. Reading JSON goes through small typed readers that throw on a
 * wrong type, and fromJson turns that into an absent policy, so no half-read policy gets out.
 */
#include "core/volumes/night_policy.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

struct Unreadable {};

// For 1.5 the two fallbacks come back as 0 and 1, and the difference gives it away.
qint64 whole(const QJsonValue& v) {
  // A number that is not whole, or does not fit, is unreadable: toInteger answers its fallback then.
  if (!v.isDouble() || v.toInteger(0) != v.toInteger(1)) throw Unreadable{};
  return v.toInteger();
}

// Missing: `missing`; null: no value; otherwise a whole number.
std::optional<qint64> optionalMinutes(const QJsonObject& o, const QString& key, qint64 missing) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined()) return missing;
  if (v.isNull()) return std::nullopt;
  return whole(v);
}

bool flag(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined()) return false;
  // Unlike the other readers, a null is refused here too.
  if (!v.isBool()) throw Unreadable{};
  return v.toBool();
}

std::optional<QString> optionalText(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) throw Unreadable{};
  return v.toString();
}

QStringList texts(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) throw Unreadable{};
  QStringList list;
  for (const QJsonValue e : v.toArray()) {
    if (!e.isString()) throw Unreadable{};
    list.append(e.toString());
  }
  return list;
}

qint64 minuteOfDay(const QDateTime& at, const QTimeZone& zone) {
  const QTime t = at.toTimeZone(zone).time();
  // Seconds are dropped: 06:59:59 gives 419, still inside a window ending at 420.
  return qint64(t.hour()) * 60 + t.minute();
}

}  // namespace

bool NightPolicy::isNight(const QDateTime& at, const QTimeZone& zone) const {
  if (!enabled || !startMinute) return false;
  const qint64 m = minuteOfDay(at, zone);
  const qint64 s = *startMinute, e = endMinute;
  if (e >= s) return s <= m && m < e;
  // Across midnight either side is enough: with 1320 to 420, 23:00 (1380) and 05:00 (300) are
  // night, noon (720) is not.
  return m >= s || m < e;
}

bool NightPolicy::idleReached(qint64 quietSeconds) const {
  return idleMinutes && *idleMinutes >= 1 && quietSeconds >= *idleMinutes * 60;
}

bool NightPolicy::shouldUnmount(const QDateTime& now, const QDateTime& lastActivity, bool copying, bool mounted,
                                const QTimeZone& zone) const {
  if (!enabled || !mounted || copying) return false;
  // Negative when the last activity lies after now; both rules then fail, since their thresholds
  // are positive.
  const qint64 quiet = lastActivity.secsTo(now);
  if (isNight(now, zone) && quiet >= nightQuietSeconds) return true;
  return idleReached(quiet);
}

QJsonObject NightPolicy::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("enabled"), enabled);
  if (diskUUID) o.insert(QStringLiteral("diskUUID"), *diskUUID);
  // Null rather than left out: fromJson would read a missing start as 1320 and bring back a window
  // that was turned off.
  o.insert(QStringLiteral("startMinute"), startMinute ? QJsonValue(*startMinute) : QJsonValue(QJsonValue::Null));
  o.insert(QStringLiteral("endMinute"), endMinute);
  o.insert(QStringLiteral("idleMinutes"), idleMinutes ? QJsonValue(*idleMinutes) : QJsonValue(QJsonValue::Null));
  o.insert(QStringLiteral("neverSleep"), QJsonArray::fromStringList(neverSleep));
  return o;
}

std::optional<NightPolicy> NightPolicy::fromJson(const QJsonObject& o) {
  try {
    NightPolicy p;
    p.enabled = flag(o, QStringLiteral("enabled"));
    p.diskUUID = optionalText(o, QStringLiteral("diskUUID"));
    p.startMinute = optionalMinutes(o, QStringLiteral("startMinute"), 1320);
    // The argument covers a missing end, value_or a null one.
    p.endMinute = optionalMinutes(o, QStringLiteral("endMinute"), 420).value_or(420);
    p.idleMinutes = optionalMinutes(o, QStringLiteral("idleMinutes"), 30);
    p.neverSleep = texts(o, QStringLiteral("neverSleep"));
    return p;
  } catch (const Unreadable&) {
    return std::nullopt;
  }
}
