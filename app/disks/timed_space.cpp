#include "app/disks/timed_space.h"

#include "platform/volume_source.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace TimedSpace {

VolumeInfo::Space read(const QString& path, double timeout, Reader reader) {
  if (!reader) reader = [](const QString& p) { return VolumeSource::current()->space(p); };
  auto task = std::make_shared<std::packaged_task<VolumeInfo::Space()>>([reader, path] { return reader(path); });
  std::future<VolumeInfo::Space> answer = task->get_future();
  // Its own thread, not the pool's: a share that hangs must not take a pool thread with it.
  std::thread([task] { (*task)(); }).detach();
  if (answer.wait_for(std::chrono::duration<double>(timeout)) != std::future_status::ready) return {};
  return answer.get();
}

}  // namespace TimedSpace
