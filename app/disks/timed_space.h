#pragma once

#include "platform/volume_info.h"

#include <QString>

#include <functional>

// The space of a volume read within a time limit: a network share that no longer answers can hold statvfs for
// minutes. Past the limit the reading is unknown; the stuck call ends on its own thread whenever the share answers.
// Blocks up to the limit: off the main thread.
namespace TimedSpace {

inline constexpr double networkTimeout = 10;  // seconds

using Reader = std::function<VolumeInfo::Space(const QString& path)>;

VolumeInfo::Space read(const QString& path, double timeout, Reader reader);

}  // namespace TimedSpace
