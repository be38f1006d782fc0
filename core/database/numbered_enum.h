#pragma once

#include <QJsonValue>
#include <QList>

#include <cmath>
#include <optional>

// The shared rules of the enumerations stored as their number: a bare JSON integer that names a member.
namespace NumberedEnum {

template <class E>
std::optional<E> fromInt(const QList<E>& all, qint64 value) {
  for (E e : all)
    if (qint64(e) == value) return e;
  return std::nullopt;
}

template <class E>
std::optional<E> fromJson(const QList<E>& all, const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (std::trunc(number) != number) return std::nullopt;
  return fromInt(all, qint64(number));
}

}  // namespace NumberedEnum
