#pragma once

#include <condition_variable>
#include <mutex>

// Counts work items in flight; wait() returns once every item entered has left.
class WaitGroup {
 public:
  void enter() {
    std::lock_guard lock(mutex);
    ++pending;
  }
  void leave() {
    std::lock_guard lock(mutex);
    if (--pending == 0) idle.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [&] { return pending == 0; });
  }
  bool done() {
    std::lock_guard lock(mutex);
    return pending == 0;
  }

 private:
  std::mutex mutex;
  std::condition_variable idle;
  int pending = 0;
};

// Returns once every work item of the group has finished; at once when none is pending.
inline void waitAll(WaitGroup& group) { group.wait(); }
