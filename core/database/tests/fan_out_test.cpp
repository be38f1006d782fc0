#include "core/database/fan_out.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

// Every part runs once, the first on the calling thread and the others beside it.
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
    EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), parts) << parts;
  }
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
