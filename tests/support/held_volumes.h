#pragma once

#include "platform/fake_volume_source.h"

#include <condition_variable>
#include <mutex>

namespace vantel::test {

// Installed fake volumes whose identification waits, while held, until release(): reading a failing card's or
// reader's device to learn its label and UUID never comes back.
class HeldVolumes : public InstalledFakeVolumes {
 public:
  // Released first; a reader given up still inside is waited for, as it reads this source.
  ~HeldVolumes() override {
    release();
    std::unique_lock guard(lock_);
    released_.wait(guard, [this] { return inside_ == 0; });
  }

  void hold() {
    std::lock_guard guard(lock_);
    held_ = true;
  }
  void release() {
    std::lock_guard guard(lock_);
    held_ = false;
    released_.notify_all();
  }

  // The reads waiting now: each holds a thread of its reader.
  int inside() const {
    std::lock_guard guard(lock_);
    return inside_;
  }

  QList<VolumeInfo> volumes() const override {
    const Inside in(*this);
    return InstalledFakeVolumes::volumes();
  }
  std::optional<VolumeInfo> volumeAt(const QString& path) const override {
    const Inside in(*this);
    return InstalledFakeVolumes::volumeAt(path);
  }

 private:
  // A read under way: it waits while held.
  struct Inside {
    explicit Inside(const HeldVolumes& v) : v(v) {
      std::unique_lock guard(v.lock_);
      ++v.inside_;
      v.released_.wait(guard, [&v] { return !v.held_; });
    }
    ~Inside() {
      std::lock_guard guard(v.lock_);
      --v.inside_;
      v.released_.notify_all();
    }
    const HeldVolumes& v;
  };
  mutable std::mutex lock_;
  mutable std::condition_variable released_;
  bool held_ = false;
  mutable int inside_ = 0;
};

}  // namespace vantel::test
