#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <utility>

// The members a record may lack: one without a value is left out, never written as null. How a present value is
// written stays its format's own: the exchange files write whole numbers as doubles, the status report as
// integers, the stored settings dates as seconds; their readers on other computers rely on each.
namespace JsonOptional {

template <class Key, class T, class Encode>
void put(QJsonObject& o, const Key& key, const std::optional<T>& value, Encode&& encode) {
  if (value) o.insert(key, QJsonValue(std::forward<Encode>(encode)(*value)));
}

// The value written as QJsonValue takes it.
template <class Key, class T>
void put(QJsonObject& o, const Key& key, const std::optional<T>& value) {
  put(o, key, value, [](const T& v) { return QJsonValue(v); });
}

}  // namespace JsonOptional
