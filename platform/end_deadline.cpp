/*
 * Runs a callback on a watching thread once a deadline passes. arm(), disarm() and the destructor
 * change the shared state under the mutex, then wake watch(), which reads it again.
 */
#include "platform/end_deadline.h"

#include <cstdio>
#include <cstdlib>

EndDeadline::EndDeadline(std::function<void()> leave) : leave_(std::move(leave)), thread_([this] { watch(); }) {}

EndDeadline::~EndDeadline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void EndDeadline::arm(Clock::time_point at) {
  {
    std::lock_guard lock(mutex_);
    if (at_ && *at_ <= at) return;
    at_ = at;
  }
  changed_.notify_all();
}

void EndDeadline::disarm() {
  {
    std::lock_guard lock(mutex_);
    at_.reset();
  }
  changed_.notify_all();
}

std::optional<EndDeadline::Clock::time_point> EndDeadline::deadline() const {
  std::lock_guard lock(mutex_);
  return at_;
}

void EndDeadline::leaveNow() {
  // _Exit runs no exit handlers or static destructors and need not flush the streams, hence the
  // flush first.
  std::fflush(nullptr);
  std::_Exit(0);
}

void EndDeadline::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!at_) {
      changed_.wait(lock);
      continue;
    }
    const Clock::time_point at = *at_;
    // Only a timeout on the deadline still in force goes on: moved from 10 s to 5 s, the wait
    // restarts for 5 s.
    if (changed_.wait_until(lock, at) == std::cv_status::no_timeout || stopping_ || !at_ || *at_ != at) continue;
    at_.reset();
    // Not under the lock: the leave may take a while, or (for tests) hand back, and arm() must not wait for it.
    lock.unlock();
    leave_();
    lock.lock();
  }
}
