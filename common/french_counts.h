#pragma once

#include <QString>

#include <cmath>
#include <cstdlib>
#include <iterator>

// A count and its noun as the user reads it: French puts the noun in the plural from two on ("0 carte", "1 carte",
// "2 cartes"), never "carte(s)".
namespace FrenchCounts {

inline QString of(qint64 n, const QString& singular, const QString& plural) {
  return QString::number(n) + QLatin1Char(' ') + (n >= 2 || n <= -2 ? plural : singular);
}

inline QString of(qint64 n, const QString& singular) { return of(n, singular, singular + QLatin1Char('s')); }

// A byte count in decimal units with French unit words ("0 octets", "1 octet", "12 Ko", "1,5 Mo", "2,35 Go"), as
// every screen and report writes sizes.
inline QString bytes(qint64 bytes) {
  const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
  const double magnitude = std::abs(double(bytes));
  if (magnitude < 1000)
    return sign + QString::number(std::abs(bytes)) +
           (magnitude == 1 ? QStringLiteral(" octet") : QStringLiteral(" octets"));
  struct Unit {
    const char16_t* name;
    double size;
    int digits;
  };
  static const Unit units[] = {{u"Ko", 1e3, 0}, {u"Mo", 1e6, 1}, {u"Go", 1e9, 2}, {u"To", 1e12, 2}, {u"Po", 1e15, 2}};
  for (size_t i = 0; i < std::size(units); ++i) {
    const Unit& u = units[i];
    const double scale = std::pow(10.0, u.digits);
    const double value = std::round(magnitude / u.size * scale) / scale;
    if (value >= 1000 && i + 1 < std::size(units)) continue;
    QString number = QString::number(value, 'f', u.digits);
    if (u.digits > 0) {
      while (number.endsWith(u'0')) number.chop(1);
      if (number.endsWith(u'.')) number.chop(1);
    }
    number.replace(u'.', u',');
    return sign + number + u' ' + QString::fromUtf16(u.name);
  }
  return {};
}

}  // namespace FrenchCounts
