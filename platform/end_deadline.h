#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The time by which the process is gone once its end has begun on a request from outside whose answer has a limit
// (a session that ends, a service manager). Past it, `leave` runs on a thread of its own, whatever the main thread
// still waits for: a copy that stops, a card reader that answers late, a library that closes. By default the C
// streams are written out and the process ends at once; whatever must outlive a run is on disk before it counts,
// as it must be after a power cut.
class EndDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit EndDeadline(std::function<void()> leave = leaveNow);
  // Called off; a leave under way is waited for.
  ~EndDeadline();
  EndDeadline(const EndDeadline&) = delete;
  EndDeadline& operator=(const EndDeadline&) = delete;

  // The process ends by `at`; an earlier deadline already set stays.
  void arm(Clock::time_point at);
  // The end was called off: the run goes on.
  void disarm();
  std::optional<Clock::time_point> deadline() const;

  // Writes what the C streams hold, then ends the process with code 0, as a termination answered yes does.
  static void leaveNow();

 private:
  void watch();

  std::function<void()> leave_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> at_;
  bool stopping_ = false;
  std::thread thread_;
};
