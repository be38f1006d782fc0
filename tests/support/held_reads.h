#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace vantel::test {

// The reads SQLite makes of the library files it opens from now on (the main file and its journal), held as a
// slow disk would hold them: once holdAfter(n) is set, every read past the n-th waits until release(). Tells how
// many were made after the release, so a test sees whether a read of the whole file went on or stopped. One at a
// time in a process; the connections opened meanwhile must be closed before it goes.
class HeldReads {
 public:
  HeldReads() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "held-reads";
    vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
    vfs_.xOpen = &open;
    instance() = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~HeldReads() {
    release();
    sqlite3_vfs_register(real_, 1);
    sqlite3_vfs_unregister(&vfs_);
    instance() = nullptr;
  }
  HeldReads(const HeldReads&) = delete;
  HeldReads& operator=(const HeldReads&) = delete;

  void holdAfter(long reads) {
    const std::lock_guard lock(mutex_);
    holdAfter_ = reads;
    reads_ = afterRelease_ = 0;
    held_ = 0;
    released_ = false;
  }
  // A negative count holds none. Blocks until a read is held; false after `wait`.
  bool waitUntilHeld(std::chrono::milliseconds wait = std::chrono::minutes(2)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [this] { return held_ > 0; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    if (released_ || holdAfter_ < 0) return;
    released_ = true;
    changed_.notify_all();
  }
  long readsAfterRelease() const {
    const std::lock_guard lock(mutex_);
    return afterRelease_;
  }

 private:
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool counted;
  };
  static HeldReads*& instance() {
    static HeldReads* held = nullptr;
    return held;
  }
  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  void reading() {
    std::unique_lock lock(mutex_);
    if (released_) {
      ++afterRelease_;
      return;
    }
    if (holdAfter_ < 0 || ++reads_ <= holdAfter_) return;
    ++held_;
    changed_.notify_all();
    // Bounded: a test that never releases ends instead of hanging.
    changed_.wait_for(lock, std::chrono::minutes(2), [this] { return released_; });
  }

  static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    HeldReads* self = instance();
    File* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->counted = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0;
    const int rc = self->real_->xOpen(self->real_, name, f->real, flags, outFlags);
    if (!f->real->pMethods) {
      file->pMethods = nullptr;
      return rc;
    }
    // The methods call those of the file under them, whichever kind it is.
    static const sqlite3_io_methods methods = wrapped();
    file->pMethods = &methods;
    return rc;
  }
  static const sqlite3_io_methods* realMethods(sqlite3_file* f) { return real(f)->pMethods; }
  static sqlite3_io_methods wrapped() {
    sqlite3_io_methods m{};
    m.iVersion = 3;
    m.xClose = [](sqlite3_file* f) { return realMethods(f)->xClose(real(f)); };
    m.xRead = [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
      if (reinterpret_cast<File*>(f)->counted) instance()->reading();
      return realMethods(f)->xRead(real(f), buffer, amount, offset);
    };
    m.xWrite = [](sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
      return realMethods(f)->xWrite(real(f), buffer, amount, offset);
    };
    m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return realMethods(f)->xTruncate(real(f), size); };
    m.xSync = [](sqlite3_file* f, int flags) { return realMethods(f)->xSync(real(f), flags); };
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return realMethods(f)->xFileSize(real(f), size); };
    m.xLock = [](sqlite3_file* f, int lock) { return realMethods(f)->xLock(real(f), lock); };
    m.xUnlock = [](sqlite3_file* f, int lock) { return realMethods(f)->xUnlock(real(f), lock); };
    m.xCheckReservedLock = [](sqlite3_file* f, int* out) { return realMethods(f)->xCheckReservedLock(real(f), out); };
    m.xFileControl = [](sqlite3_file* f, int op, void* arg) { return realMethods(f)->xFileControl(real(f), op, arg); };
    m.xSectorSize = [](sqlite3_file* f) { return realMethods(f)->xSectorSize(real(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file* f) { return realMethods(f)->xDeviceCharacteristics(real(f)); };
    {
      m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return realMethods(f)->xShmMap(real(f), page, size, extend, out);
      };
      m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
        return realMethods(f)->xShmLock(real(f), offset, n, flags);
      };
      m.xShmBarrier = [](sqlite3_file* f) { realMethods(f)->xShmBarrier(real(f)); };
      m.xShmUnmap = [](sqlite3_file* f, int remove) { return realMethods(f)->xShmUnmap(real(f), remove); };
    }
    // No mapped pages: every page passes through xRead.
    {
      m.xFetch = [](sqlite3_file*, sqlite3_int64, int, void** out) {
        *out = nullptr;
        return SQLITE_OK;
      };
      m.xUnfetch = [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; };
    }
    return m;
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  long holdAfter_ = -1;
  long reads_ = 0;
  int held_ = 0;
  bool released_ = false;
  long afterRelease_ = 0;
};

}  // namespace vantel::test
