#pragma once

#include <QHashFunctions>
#include <QSet>
#include <QString>

// How safely a project is stored, from the disks that hold it (volume UUIDs) and the archive disks.
enum class BackupState {
  archived,  // an archive disk holds it
  saved,     // two disks or more hold it, none an archive disk
  single,    // one disk or none, not an archive disk
};

namespace BackupStates {
BackupState of(const QSet<QString>& disks, const QSet<QString>& archive);
}  // namespace BackupStates

inline size_t qHash(BackupState s, size_t seed = 0) { return ::qHash(int(s), seed); }
