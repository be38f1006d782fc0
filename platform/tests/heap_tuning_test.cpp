#include "platform/heap_tuning.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool ownAllocator = false;  // the sanitizers bring an allocator of their own
#else
constexpr bool ownAllocator = true;
#endif

long residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// A job's thread fills 96 MiB in small blocks and frees all of them but the last, which keeps the freed room below
// it from ever being the arena's top: what it freed stays resident until someone hands it back. The last block is
// given to the caller to free.
void* allocateAndFreeOnAThread() {
  void* last = nullptr;
  std::thread([&] {
    std::vector<void*> blocks;
    for (int i = 0; i < 96 * 1024; ++i) {
      blocks.push_back(std::malloc(1000));
      std::memset(blocks.back(), 1, 1000);
    }
    last = blocks.back();
    blocks.pop_back();
    for (void* b : blocks) std::free(b);
  }).join();
  return last;
}

}  // namespace

TEST(HeapTuning, WhatALongJobFreesGoesBackWhileTheJobRuns) {
  if (!ownAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
  HeapTuning::keepLargeBlocks();
  const long before = residentMiB();
  void* last = allocateAndFreeOnAThread();
  const long freed = residentMiB();
  ASSERT_GT(freed - before, 64) << "the freed blocks did not stay resident: nothing to hand back";
  {
    const HeapTuning::PeriodicRelease release(std::chrono::milliseconds(100));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (residentMiB() - before > 32 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(residentMiB() - before, 32)
        << "resident: " << before << " MiB before, " << freed << " MiB once freed, " << residentMiB() << " MiB now";
  }
  std::free(last);
}

TEST(HeapTuning, APeriodicReleaseGoesAtOnceWhateverItsPeriod) {
  const auto start = std::chrono::steady_clock::now();
  {
    const HeapTuning::PeriodicRelease release(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
