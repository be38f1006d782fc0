#pragma once

#include <QList>
#include <QString>

#include <functional>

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

class DatabaseConnection;

// The (project folder, disk) pairs of the library's files: present files only, less the disks on which a check
// found a copy of the project bad; or every pair, missing files included.
namespace ProjectVolumes {

void read(DatabaseConnection& db, bool withMissing, const std::function<void(const QString&, const QString&)>& pair);

}  // namespace ProjectVolumes
