#pragma once

#include "common/json_optional.h"
#include "core/ingest/ingest_plan.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <charconv>
#include <limits>
#include <optional>
#include <type_traits>

// Strict JSON coding of the stored records: every required member present with its JSON type; dates as seconds
// since 2001-01-01T00:00:00Z; an optional member left out when it has no value, and read as none when absent or
// null. Readers throw Unreadable, which the records turn into "cannot be read".
namespace JsonCoding {

struct Unreadable {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Records and enumerations plug in through these two customisation points.
template <class T>
T read(const QJsonValue& v);
template <class T>
QJsonValue write(const T& value);

namespace detail {
template <class T>
struct Coder {
  // A record with `static std::optional<T> fromJson(const QJsonObject&)` and `QJsonObject toJson() const`.
  static T read(const QJsonValue& v) {
    if (!v.isObject()) throw Unreadable{};
    std::optional<T> value = T::fromJson(v.toObject());
    if (!value) throw Unreadable{};
    return *std::move(value);
  }
  static QJsonValue write(const T& value) { return value.toJson(); }
};

template <>
struct Coder<QString> {
  static QString read(const QJsonValue& v) {
    if (!v.isString()) throw Unreadable{};
    return v.toString();
  }
  static QJsonValue write(const QString& s) { return s; }
};

template <>
struct Coder<bool> {
  static bool read(const QJsonValue& v) {
    if (!v.isBool()) throw Unreadable{};
    return v.toBool();
  }
  static QJsonValue write(bool b) { return b; }
};

template <>
struct Coder<qint64> {
  static qint64 read(const QJsonValue& v) {
    // A number that is not whole, or does not fit, is unreadable: toInteger answers its fallback then.
    if (!v.isDouble() || v.toInteger(0) != v.toInteger(1)) throw Unreadable{};
    return v.toInteger();
  }
  static QJsonValue write(qint64 i) { return i; }
};

template <>
struct Coder<int> {
  static int read(const QJsonValue& v) {
    const qint64 i = Coder<qint64>::read(v);
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) throw Unreadable{};
    return static_cast<int>(i);
  }
  static QJsonValue write(int i) { return i; }
};

template <>
struct Coder<double> {
  static double read(const QJsonValue& v) {
    if (!v.isDouble()) throw Unreadable{};
    return v.toDouble();
  }
  static QJsonValue write(double d) { return d; }
};

template <>
struct Coder<float> {
  static float read(const QJsonValue& v) { return static_cast<float>(Coder<double>::read(v)); }
  // Written through its shortest decimal form so that 0.6f is stored as 0.6, not 0.60000002384.
  static QJsonValue write(float f) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, f).ptr;
    return QByteArray(text, end - text).toDouble();
  }
};

template <>
struct Coder<QDateTime> {
  static QDateTime read(const QJsonValue& v) { return dateFromReferenceSeconds(Coder<double>::read(v)); }
  static QJsonValue write(const QDateTime& d) { return secondsSinceReferenceDate(d); }
};

template <class T>
struct Coder<QList<T>> {
  static QList<T> read(const QJsonValue& v) {
    if (!v.isArray()) throw Unreadable{};
    QList<T> list;
    for (const QJsonValue e : v.toArray()) list.append(JsonCoding::read<T>(e));
    return list;
  }
  static QJsonValue write(const QList<T>& list) {
    QJsonArray a;
    for (const T& e : list) a.append(JsonCoding::write(e));
    return a;
  }
};

template <class T>
struct Coder<QMap<QString, T>> {
  static QMap<QString, T> read(const QJsonValue& v) {
    if (!v.isObject()) throw Unreadable{};
    QMap<QString, T> map;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) map.insert(it.key(), JsonCoding::read<T>(it.value()));
    return map;
  }
  static QJsonValue write(const QMap<QString, T>& map) {
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it) o.insert(it.key(), JsonCoding::write(it.value()));
    return o;
  }
};
}  // namespace detail

template <class T>
T read(const QJsonValue& v) {
  return detail::Coder<T>::read(v);
}

template <class T>
QJsonValue write(const T& value) {
  return detail::Coder<T>::write(value);
}

// The member `key` of an object: required unless T is optional (absent or null then give none).
template <class T>
T member(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if constexpr (IsOptional<T>::value) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return read<typename T::value_type>(v);
  } else {
    if (v.isUndefined()) throw Unreadable{};
    return read<T>(v);
  }
}

// Puts the member under `key`; an optional without a value is left out.
template <class T>
void put(QJsonObject& o, const QString& key, const T& value) {
  if constexpr (IsOptional<T>::value) {
    JsonOptional::put(o, key, value, [](const typename T::value_type& v) { return write(v); });
  } else {
    o.insert(key, write(value));
  }
}

}  // namespace JsonCoding
