#pragma once

#include <QSet>
#include <QString>

// Whether a project still lacks its second copy. Disks are volume UUIDs.
namespace ArchiveRule {

// True when disks hold the project, none of them an archive disk, and one of its files lies on one disk only
// (BackupStates::of says single).
bool needsSecondCopy(const QSet<QString>& disks, const QSet<QString>& archive, bool oneDiskFiles);

}  // namespace ArchiveRule
