/*
 * Runs jobs on one thread per lane, with a queue and a mutex for each lane, so that a slow lane
 * does not hold up the others.
 */
#include "core/copy/lane_workers.h"

LaneWorkers::LaneWorkers(int lanes) {
  for (int i = 0; i < lanes; ++i) {
    auto lane = std::make_unique<Lane>();
    Lane* l = lane.get();
    lane->thread = std::thread([l] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock lock(l->mutex);
          l->wake.wait(lock, [&] { return l->stopping || !l->jobs.empty(); });
          // Stopping counts only once the queue is empty, so jobs already submitted still run.
          if (l->jobs.empty()) return;
          job = std::move(l->jobs.front());
          l->jobs.pop_front();
        }
        job();
      }
    });
    lanes_.push_back(std::move(lane));
  }
}

LaneWorkers::~LaneWorkers() {
  for (auto& lane : lanes_) {
    {
      std::lock_guard lock(lane->mutex);
      lane->stopping = true;
    }
    lane->wake.notify_one();
  }
  for (auto& lane : lanes_) lane->thread.join();
}

void LaneWorkers::submit(int lane, WaitGroup& group, std::function<void()> job) {
  // Entered before the job is queued, so the worker cannot leave the group first. The job keeps a
  // reference to the group, which must outlive it.
  group.enter();
  Lane& l = *lanes_[size_t(lane)];
  {
    std::lock_guard lock(l.mutex);
    l.jobs.emplace_back([&group, job = std::move(job)] {
      job();
      group.leave();
    });
  }
  l.wake.notify_one();
}
