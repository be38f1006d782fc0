#include "app/disks/timed_space.h"

#include "app/disks/time_limit.h"
#include "platform/volume_source.h"

namespace TimedSpace {

VolumeInfo::Space read(const QString& path, double timeout, Reader reader) {
  if (!reader) reader = [](const QString& p) { return VolumeSource::current()->space(p); };
  return TimeLimit::within(timeout, [reader, path] { return reader(path); }).value_or(VolumeInfo::Space{});
}

}  // namespace TimedSpace
