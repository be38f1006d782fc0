#include "platform/heap_tuning.h"

#include <condition_variable>
#include <mutex>

#include <malloc.h>

namespace HeapTuning {

void keepLargeBlocks() {
  // Blocks under 32 MiB (glibc's own ceiling for this setting) come from the heap; up to 128 MiB free at its top
  // stay mapped for the next ones.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  mallopt(M_ARENA_MAX, 4);
}

void releaseFreePages() { malloc_trim(0); }

PeriodicRelease::PeriodicRelease(std::chrono::milliseconds period)
    : thread_([period](const std::stop_token& stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // False until the period is over, true as soon as the owner goes.
        while (!wake.wait_for(lock, stop, period, [] { return false; })) {
          if (stop.stop_requested()) return;
          releaseFreePages();
        }
      }) {}

}  // namespace HeapTuning
