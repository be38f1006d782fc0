#pragma once

#include <QHashFunctions>
#include <QSet>
#include <QString>

// How safely a project is stored, from the disks that hold it (volume UUIDs) and the archive disks.
enum class BackupState {
  archived,  // an archive disk holds it
  saved,     // each of its files is on two disks or more, none an archive disk
  single,    // one of its files is on one disk only, or it has no disk, and no archive disk holds it
};

namespace BackupStates {
// `oneDiskFiles`: one of the project's files lies on a single disk (AppDatabase::projectsWithOneDiskFiles), so two
// disks holding parts of it are not two copies of it.
BackupState of(const QSet<QString>& disks, const QSet<QString>& archive, bool oneDiskFiles);
}  // namespace BackupStates

inline size_t qHash(BackupState s, size_t seed = 0) { return ::qHash(int(s), seed); }
