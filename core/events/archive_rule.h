#pragma once

#include <QSet>
#include <QString>

// Whether a project still lacks its second copy. Disks are volume UUIDs.
namespace ArchiveRule {

// True exactly when one disk holds the project and that disk is not an archive disk.
bool needsSecondCopy(const QSet<QString>& disks, const QSet<QString>& archive);

}  // namespace ArchiveRule
