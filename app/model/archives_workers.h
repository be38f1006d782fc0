#pragma once

#include <condition_variable>
#include <mutex>

// The archives' workers that still use the copy coordinator, counted so that the part waits for them on its way out.
struct ArchivesWorkers {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
};
