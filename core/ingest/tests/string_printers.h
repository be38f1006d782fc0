/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they sit in the global
 * namespace like Qt's own types.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '{';
  // The separator precedes every item but the first: A and B print as {"A", "B"}, an empty list as
  // {}.
  for (qsizetype i = 0; i < list.size(); ++i) *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
  *out << '}';
}
