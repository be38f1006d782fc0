#pragma once

#include "core/volumes/file_record.h"
#include "core/database/project_record.h"
#include "core/database/volume_record.h"

#include <optional>

// One file as the library shows it: the file, its disk, its project, and whether the disk was mounted when the
// row was built.
struct FileRow {
  FileRecord file;
  VolumeRecord volume;
  std::optional<ProjectRecord> project;
  bool isMounted = false;

  qint64 identity() const { return file.id.value_or(-1); }
  // The same file of the library: the same identity, disk and place on it (a file not in the library yet has
  // no identity of its own).
  bool sameFile(const FileRow& other) const {
    return identity() == other.identity() && volume.uuid == other.volume.uuid &&
           file.relativePath == other.file.relativePath;
  }
  // Where the file lies on its disk mounted at `root`.
  QString pathOn(const QString& root) const {
    return (root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')) + file.relativePath;
  }

  friend bool operator==(const FileRow&, const FileRow&) = default;
};

inline size_t qHash(const FileRow& r, size_t seed = 0) {
  return qHashMulti(seed, r.file, r.volume, r.project.has_value(), r.project.value_or(ProjectRecord()), r.isMounted);
}
