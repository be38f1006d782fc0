#pragma once

#include <QtGlobal>

#include <csignal>

#include <sys/resource.h>

// Stands in for a disk that fills, for the length of a scope: writes past `room` bytes of a file fail with EFBIG
// (SIGXFSZ ignored), as on a disk with that room left.
class DiskRoom {
 public:
  explicit DiskRoom(qint64 room) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    small.rlim_cur = rlim_t(room);
    ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~DiskRoom() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  DiskRoom(const DiskRoom&) = delete;
  DiskRoom& operator=(const DiskRoom&) = delete;
  bool ok() const { return ok_; }

 private:
  struct rlimit old_ {};
  void (*oldSignal_)(int) = nullptr;
  bool ok_ = false;
};
