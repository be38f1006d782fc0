#pragma once

#include "core/copy/copy_coordinator.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vantel::test {

// Another part of the system holding a disk and a project in the coordinator, from a thread of its own, until it is
// let go or destroyed.
class HeldTarget {
 public:
  HeldTarget(CopyCoordinator& copies, const CopyCoordinator::Target& target,
             const QString& key = QStringLiteral("hold"))
      : thread_([this, &copies, target, key] {
          copies.run(key, CopyCoordinator::Kind::sync, QStringLiteral("Tenu"), {target}, [this] {
            holding_ = true;
            while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return 0;
          });
        }) {}
  ~HeldTarget() { letGo(); }
  HeldTarget(const HeldTarget&) = delete;
  HeldTarget& operator=(const HeldTarget&) = delete;

  // Whether the job got the target within the time a test waits.
  bool holds() {
    return waitUntil([this] { return holding_.load(); });
  }
  void letGo() {
    release_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> release_{false}, holding_{false};
  std::thread thread_;
};

}  // namespace vantel::test
