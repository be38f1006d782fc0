#pragma once

#include <QString>

// A count and its noun as the user reads it: French puts the noun in the plural from two on ("0 carte", "1 carte",
// "2 cartes"), never "carte(s)".
namespace FrenchCounts {

inline QString of(qint64 n, const QString& singular, const QString& plural) {
  return QString::number(n) + QLatin1Char(' ') + (n >= 2 || n <= -2 ? plural : singular);
}

inline QString of(qint64 n, const QString& singular) { return of(n, singular, singular + QLatin1Char('s')); }

}  // namespace FrenchCounts
