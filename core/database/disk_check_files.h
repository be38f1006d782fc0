#pragma once

#include "core/volumes/disk_verifier.h"

#include <QString>

#include <memory>

class AppDatabase;

// The library side of a disk check: the files of one disk not marked missing, in id order, and the one-row write
// of a first-time hash. Each read and write is its own transaction, so the library goes on serving others during a
// long check.
namespace DiskCheckFiles {

DiskVerifier::Library of(std::shared_ptr<AppDatabase> db, const QString& volumeUUID);

}  // namespace DiskCheckFiles
