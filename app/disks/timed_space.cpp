/*
 * Reads a volume's space under a time limit, copying reader and path for a call that may outlive
 * this one.
 */
#include "app/disks/timed_space.h"

#include "app/disks/time_limit.h"

namespace TimedSpace {

VolumeInfo::Space read(const QString& path, double timeout, Reader reader) {
  return TimeLimit::within(timeout, [reader, path] { return reader(path); }).value_or(VolumeInfo::Space{});
}

}  // namespace TimedSpace
