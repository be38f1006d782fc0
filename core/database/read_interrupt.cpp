#include "core/database/read_interrupt.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

int askedToStop(void* stop) { return static_cast<const ReadInterrupt*>(stop)->asked() ? 1 : 0; }

}  // namespace

void ReadInterrupt::ask() {
  asked_.store(true);
  // Only a connection still held by the read is interrupted: once given back, it may serve another read.
  const std::lock_guard lock(mutex_);
  for (sqlite3* handle : reading_) sqlite3_interrupt(handle);
}

ReadInterrupt::Watch::Watch(ReadInterrupt* stop, sqlite3* handle) : stop_(stop), handle_(handle) {
  if (!stop_) return;
  sqlite3_progress_handler(handle_, 1'000, &askedToStop, stop_);
  // An interrupt that lands between the read's look at the flag and its statement's start would be cleared by
  // that start, and a check of every page never calls the progress handler: with a statement of its own left
  // running first, the connection keeps every interrupt until the watch ends.
  if (sqlite3_prepare_v2(handle_, "SELECT 1", -1, &running_, nullptr) != SQLITE_OK ||
      sqlite3_step(running_) != SQLITE_ROW) {
    sqlite3_finalize(running_);
    running_ = nullptr;
  }
  const std::lock_guard lock(stop_->mutex_);
  stop_->reading_.push_back(handle_);
}

ReadInterrupt::Watch::~Watch() {
  if (!stop_) return;
  {
    const std::lock_guard lock(stop_->mutex_);
    stop_->reading_.erase(std::remove(stop_->reading_.begin(), stop_->reading_.end(), handle_), stop_->reading_.end());
  }
  // None running any more, the connection's next statement starts clear of the ask.
  sqlite3_finalize(running_);
  sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
}
