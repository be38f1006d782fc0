#include "core/database/fan_out.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

// Every part runs once, the first on the calling thread and each other one beside it on a thread of its own, or here
// when its thread had not begun by then.
TEST(FanOut, RunsEachPartOnceTheFirstHere) {
  for (const size_t parts : {size_t(1), size_t(2), size_t(5)}) {
    std::vector<int> runs(parts, 0);
    std::vector<std::thread::id> threads(parts);
    FanOut::run(parts, [&](size_t i) {
      ++runs[i];
      threads[i] = std::this_thread::get_id();
    });
    EXPECT_EQ(runs, std::vector<int>(parts, 1)) << parts;
    EXPECT_EQ(threads[0], std::this_thread::get_id()) << parts;
    const auto here = size_t(std::count(threads.begin(), threads.end(), std::this_thread::get_id()));
    EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), parts - here + 1) << parts;
  }
}

// On a machine busier than its cores the threads of the other parts may not run for a time slice or more. Here the
// run and every thread it starts share one core: the calling thread, done with the first part at once, runs the
// parts whose thread has not begun, rather than giving up its core and waiting for them.
TEST(FanOut, ThePartsWhoseThreadHasNotBegunAreRunHere) {
  constexpr size_t parts = 4;
  constexpr int runs = 20;
  int runsWithPartsHere = 0;
  std::atomic<int> calls{0};  // outlives the runs: a thread that begins late must not call the part
  std::thread pinned([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    for (int run = 0; run < runs; ++run) {
      std::vector<std::thread::id> threads(parts);
      std::vector<int> runsOf(parts, 0);
      FanOut::run(parts, [&](size_t i) {
        ++calls;
        ++runsOf[i];
        threads[i] = std::this_thread::get_id();
      });
      EXPECT_EQ(runsOf, std::vector<int>(parts, 1)) << run;
      if (std::count(threads.begin() + 1, threads.end(), std::this_thread::get_id()) > 0) ++runsWithPartsHere;
    }
  });
  pinned.join();
  EXPECT_GT(runsWithPartsHere, 0) << "every part beyond the first waited for its own thread, in each of " << runs
                                  << " runs";
  // The threads that begin once their part is done run nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls.load(), int(parts) * runs);
}

// A part that fails does not cut the others short: the first error comes once every part is done, so none of them
// outlives the read it shares.
TEST(FanOut, TheFirstErrorComesOnceEveryPartIsDone) {
  for (const size_t failing : {size_t(0), size_t(2)}) {
    std::atomic<int> done{0};
    try {
      FanOut::run(4, [&](size_t i) {
        if (i == failing) throw std::runtime_error("part " + std::to_string(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++done;
      });
      ADD_FAILURE() << "no error from part " << failing;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), "part " + std::to_string(failing));
    }
    EXPECT_EQ(done.load(), 3) << failing;
  }
}
