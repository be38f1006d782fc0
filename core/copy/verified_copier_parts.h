#pragma once

#include "platform/file_io.h"

#include <QString>
#include <QStringList>

#include <functional>

// The partial copies a run writes: a file's copy is written beside its final path, under a name of its own, and
// counts only once moved into place.
namespace Copying {

// Deletes the listed partial copies; errors are ignored.
void cleanParts(const QStringList& parts);

void deletePart(const QString& part);

// A partial copy made empty. A file system that refuses to open an existing file for writing (GVfs's FUSE over
// SMB) still lets it be deleted and made anew.
FileHandle freshPart(const QString& part);

// A fresh partial copy in a folder made earlier, which is made again below the disk's root if it was removed since
// and the disk is still the one mounted there: once it went away, its folders would be made on whatever stands in
// its place (the system disk under a mount folder left behind).
FileHandle createPart(const QString& root, const QString& part, const std::function<bool()>& stillMounted);

}  // namespace Copying
