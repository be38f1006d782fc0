#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

struct fuse;
struct fuse_operations;
struct fuse_config;
struct fuse_conn_info;

namespace vantel::test {

// The folder above a path of a FUSE call ("/a/b" gives "/a", "/a" gives "/").
QByteArray fuseParentOf(const QByteArray& path);

// The `init` of a test's file system: every call reaches it, nothing the kernel keeps hides a fault (but the pages
// a reader leaves cached).
void* fuseInitUncached(fuse_conn_info*, fuse_config* config);

// A test's own file system served through FUSE (root only), on threads of its own: a call held does not hold the
// others (the kernel's read-ahead, another process's close of an inherited file, the re-reads beside a held write).
// They are ours, not libfuse's workers, which end inside the library where the thread checker cannot follow them.
class FuseServed {
 public:
  FuseServed() = default;
  ~FuseServed() { stop(); }
  FuseServed(const FuseServed&) = delete;
  FuseServed& operator=(const FuseServed&) = delete;

  // Mounts `operations` at `mountPoint`, `data` their private data; false (with the reason on stderr) when FUSE
  // cannot mount here.
  bool start(const QString& mountPoint, const fuse_operations& operations, void* data, const char* name);
  // Unmounts and waits for the threads: the calls held must have been let go first.
  void stop();

 private:
  ::fuse* fuse_ = nullptr;
  QByteArray mountPoint_;
  std::optional<unsigned> connection_;  // its number under /sys/fs/fuse/connections
  std::atomic<int> serving_{0};         // the loops still reading
  std::vector<std::thread> loops_;
};

}  // namespace vantel::test
