#pragma once

#include <QString>
#include <QStringList>

// Whether two copies of a project hold the same media, by names and sizes only.
namespace ProjectCompare {

// The sorted relative paths of the files under `from`'s folders that `in` lacks or holds with another size.
// Hidden entries, system names and ".part" copies do not count. Reads the disks: off the main thread.
QStringList missing(const QString& from, const QString& in, const QStringList& folders);

}  // namespace ProjectCompare
