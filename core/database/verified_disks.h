#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The stored list of disks on which a copy was verified: identity keys joined with ",".
namespace VerifiedDisks {

// The distinct keys of a stored list; empty pieces are dropped. A disk listed twice is one disk.
QSet<QString> parse(const QString& text);
// Sorted ascending by plain text comparison, each key once.
QString join(const QSet<QString>& disks);
// The physical disks of the volumes, given the disk of each known volume; a volume whose disk is not known is a
// disk of its own.
QSet<QString> physical(const QSet<QString>& volumes, const QHash<QString, QString>& diskOf);

}  // namespace VerifiedDisks
