#pragma once

#include "core/database/file_record.h"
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

  friend bool operator==(const FileRow&, const FileRow&) = default;
};

inline size_t qHash(const FileRow& r, size_t seed = 0) {
  return qHashMulti(seed, r.file, r.volume, r.project.has_value(), r.project.value_or(ProjectRecord()), r.isMounted);
}
