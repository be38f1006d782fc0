#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <concepts>
#include <initializer_list>

// The key of an in-memory cache or memo, made of the inputs its value was computed from. The parts stay apart: a
// part that holds some separator cannot make two different inputs look alike, as a joined text could.
class CacheKey {
 public:
  CacheKey() = default;
  CacheKey(std::initializer_list<QString> parts) : parts_(parts) {}

  CacheKey& operator<<(const QString& part) {
    parts_.append(part);
    return *this;
  }
  CacheKey& operator<<(const CacheKey& other) {
    parts_.append(other.parts_);
    return *this;
  }
  template <std::integral N>
  CacheKey& operator<<(N n) {
    if constexpr (std::same_as<N, bool>)
      parts_.append(n ? QStringLiteral("1") : QStringLiteral("0"));
    else
      parts_.append(QString::number(n));
    return *this;
  }
  // Exact, so that keys made from the same numbers meet.
  CacheKey& operator<<(double n) {
    parts_.append(QString::number(n, 'g', 17));
    return *this;
  }

  bool isEmpty() const { return parts_.isEmpty(); }
  void clear() { parts_.clear(); }
  QString first() const { return parts_.value(0); }
  const QStringList& parts() const { return parts_; }

  friend bool operator==(const CacheKey&, const CacheKey&) = default;
  friend size_t qHash(const CacheKey& key, size_t seed = 0) {
    return qHashRange(key.parts_.cbegin(), key.parts_.cend(), seed);
  }

 private:
  QStringList parts_;
};
