#pragma once

#include <QString>

#include <optional>

// Which physical drive holds a path. Two folders, two partitions, or two encrypted or LVM volumes of one drive give
// one answer, so that a copy made twice on one drive is never counted as two copies.
namespace PhysicalDisk {

// The kernel's folder of the whole drive (the drives, joined with "+", for a volume spread over several), or
// "fs:<major>:<minor>" for a file system without a block device (tmpfs, network shares). Nothing when the path
// cannot be read. Reads the path's attributes and the kernel's tables; any thread.
std::optional<QString> of(const QString& path);

}  // namespace PhysicalDisk
