#pragma once

#include "core/ingest/copy_progress.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

// The latest progress report of a copy, handed to the main thread at most once per interval: the copier reports
// every chunk, the screens need only the newest, and the one kept when the interval ends is the newest, so a copy
// that slows down still shows where it is. Shared between the pool (offer) and the main thread (take).
class ProgressGate {
 public:
  explicit ProgressGate(std::chrono::milliseconds interval = std::chrono::milliseconds(0)) : interval_(interval) {}

  // On the pool: keeps the report; the delay after which the caller is to deliver, or nothing when a delivery is
  // already on its way.
  std::optional<std::chrono::milliseconds> offer(const CopyProgress& p) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    latest_ = p;
    if (scheduled_) return std::nullopt;
    scheduled_ = true;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - delivered_);
    return since >= interval_ ? std::chrono::milliseconds(0) : interval_ - since;
  }
  // On the main thread: the report kept, unless the copy has ended.
  std::optional<CopyProgress> take() {
    std::lock_guard lock(mutex_);
    scheduled_ = false;
    delivered_ = std::chrono::steady_clock::now();
    if (closed_) return std::nullopt;
    return std::exchange(latest_, std::nullopt);
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::optional<CopyProgress> latest_;
  bool scheduled_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point delivered_;
};
