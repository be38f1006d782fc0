#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vantel::test {

// Lets what a test holds go after a long while (`release`, past 40 s), so that a window held by it ends the test
// instead of hanging it, and says whether it had to.
class LastResort {
 public:
  explicit LastResort(std::function<void()> release)
      : thread_([this, release = std::move(release)] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(40), [this] { return over_; })) {
            fired_ = true;
            release();
          }
        }) {}
  ~LastResort() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  LastResort(const LastResort&) = delete;
  LastResort& operator=(const LastResort&) = delete;
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  std::atomic<bool> fired_ = false;
  std::thread thread_;
};

}  // namespace vantel::test
