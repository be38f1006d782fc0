#define FUSE_USE_VERSION 35
#include "tests/support/fuse_served.h"

#include <QDir>
#include <QFile>

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/mount.h>

namespace vantel::test {

QByteArray fuseParentOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

void* fuseInitUncached(fuse_conn_info*, fuse_config* config) {
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->kernel_cache = 0;
  return fuse_get_context()->private_data;
}

bool FuseServed::start(const QString& mountPoint, const fuse_operations& operations, void* data, const char* name) {
  QDir().mkpath(mountPoint);
  QByteArray program(name);
  char* argv[] = {program.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, argv);
  fuse_ = fuse_new(&args, &operations, sizeof operations, data);
  fuse_opt_free_args(&args);  // what fuse_new added to the list is ours to free
  if (!fuse_) return false;
  if (fuse_mount(fuse_, QFile::encodeName(mountPoint).constData()) != 0) {
    std::fprintf(stderr, "FUSE cannot mount %s here\n", qPrintable(mountPoint));
    fuse_destroy(fuse_);
    fuse_ = nullptr;
    return false;
  }
  mountPoint_ = QFile::encodeName(mountPoint);
  fuse_session* session = fuse_get_session(fuse_);
  for (int i = 0; i < 16; ++i)
    loops_.emplace_back([session] {
      fuse_buf buffer{};
      while (!fuse_session_exited(session)) {
        const int got = fuse_session_receive_buf(session, &buffer);
        if (got == -EINTR) continue;
        if (got <= 0) break;  // unmounted
        fuse_session_process_buf(session, &buffer);
      }
      std::free(buffer.mem);
    });
  return true;
}

void FuseServed::stop() {
  if (!fuse_) return;
  // Detached while still served: libfuse drops a call read once its session is told to end, and its own unmount
  // closes the device before the answer of a call under way, so either left a caller waiting for ever. The kernel
  // ends the readers (ENODEV) once the mount's last user lets go.
  ::umount2(mountPoint_.constData(), MNT_DETACH);
  for (std::thread& loop : loops_) loop.join();
  loops_.clear();
  fuse_unmount(fuse_);
  fuse_destroy(fuse_);
  fuse_ = nullptr;
}

}  // namespace vantel::test
