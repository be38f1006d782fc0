#pragma once

#include "core/copy/wait_group.h"

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One worker thread per lane (a copy destination): jobs of one lane run in order, lanes run in parallel.
class LaneWorkers {
 public:
  explicit LaneWorkers(int lanes);
  ~LaneWorkers();
  LaneWorkers(const LaneWorkers&) = delete;
  LaneWorkers& operator=(const LaneWorkers&) = delete;

  // Runs the job on the lane's thread, inside the group until it returns.
  void submit(int lane, WaitGroup& group, std::function<void()> job);

 private:
  struct Lane {
    std::mutex mutex;
    std::condition_variable wake;
    std::list<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
  };
  std::vector<std::unique_ptr<Lane>> lanes_;
};
