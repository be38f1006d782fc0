#include "app/disks/timed_space.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>

// A share that answers is read; one that hangs gives an unknown reading at the limit, not when it answers.
TEST(TimedSpace, AnswersInTimeOrUnknownAtTheLimit) {
  const VolumeInfo::Space quick = TimedSpace::read("/nas", 5, [](const QString&) {
    return VolumeInfo::Space{qint64(10), qint64(20)};
  });
  EXPECT_EQ(quick.free, 10);
  EXPECT_EQ(quick.capacity, 20);

  auto release = std::make_shared<std::atomic<bool>>(false);
  QElapsedTimer clock;
  clock.start();
  const VolumeInfo::Space stuck = TimedSpace::read("/nas", 0.2, [release](const QString&) {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return VolumeInfo::Space{qint64(1), qint64(2)};
  });
  EXPECT_FALSE(stuck.free);
  EXPECT_FALSE(stuck.capacity);
  EXPECT_LT(clock.elapsed(), 30'000);
  *release = true;
}
