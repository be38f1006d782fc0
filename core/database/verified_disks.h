#pragma once

#include <QSet>
#include <QString>

// The stored list of disks on which a copy was verified: identity keys joined with ",".
namespace VerifiedDisks {

// The distinct keys of a stored list; empty pieces are dropped. A disk listed twice is one disk.
QSet<QString> parse(const QString& text);
// Sorted ascending by plain text comparison, each key once.
QString join(const QSet<QString>& disks);

}  // namespace VerifiedDisks
