#pragma once

#include "platform/volume_info.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

// A FUSE driver that reads a disk by itself (fusefat) puts its own name in the mount table where a kernel mount of the
// same card puts the device: without the device, the card has no UUID and is no volume at all. The device is the
// one the process serving the mount holds open.
namespace FuseDevice {

// The block device held open by the process that serves the FUSE mount with that device number: the process whose
// /dev/fuse descriptor the kernel says serves it (its fdinfo's connection), or, where the kernel does not say, whose
// command line names the mount point. None when no such process can be seen (another user's), or it holds no block
// device or several. Reads /proc only, never the mount itself, so a mount whose server hangs cannot hold it.
std::optional<QString> serving(dev_t mount, const QString& mountPoint);

// Each FUSE mount of the table lying under the mount roots whose source names no device gets the device its server
// reads as its source, when it is found. Other mounts are left as they are.
void fillSources(QList<VolumeInfo>& mounts, const QByteArray& mountinfo, const QStringList& mountRoots);

}  // namespace FuseDevice
