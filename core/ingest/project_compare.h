#pragma once

#include <QString>
#include <QStringList>

// Whether two copies of a project hold the same media, by names and sizes only.
namespace ProjectCompare {

// The sorted relative paths of the files under `from`'s folders that `in` lacks or holds with another size.
// Hidden entries, system names and ".part" copies do not count. Reads the disks: off the main thread.
QStringList missing(const QString& from, const QString& in, const QStringList& folders);

// Both directions at once, with the folders of each copy that are there but could not be listed: what they hold
// is unknown, so the lists alone do not say the copies match.
struct Both {
  QStringList missingInSecond;
  QStringList missingInFirst;
  QStringList unreadableInFirst;
  QStringList unreadableInSecond;
};
Both compare(const QString& first, const QString& second, const QStringList& folders);

}  // namespace ProjectCompare
