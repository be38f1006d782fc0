#pragma once

#include <QList>
#include <QString>

class AppDatabase;

// The projects that have files in the library, with the disks that hold them.
namespace KnownProjects {

struct Row {
  QString folder;      // the project's folder name
  QString volumeUUID;  // a disk holding files of the project
  QString volumeName;  // that disk's label, else its name
  friend bool operator==(const Row&, const Row&) = default;
};

// One row per project and disk, files marked missing included, in no particular order. One read; throws the
// library's error, or RowDecodingError for a row without one of its three texts.
QList<Row> read(const AppDatabase& db);

}  // namespace KnownProjects
