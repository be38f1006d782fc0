#define FUSE_USE_VERSION 35
#include "tests/support/fuse_served.h"

#include <QDir>
#include <QFile>

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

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

namespace {

// The number of the FUSE connection mounted last at `mountPoint`, read from the mount table rather than by a call
// to the mount, which a test may hold.
std::optional<unsigned> connectionAt(const QByteArray& mountPoint) {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray escaped;
  for (const char c : mountPoint)
    escaped += (c == ' ' || c == '\t' || c == '\n' || c == '\\')
                   ? '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0')
                   : QByteArray(1, c);
  std::optional<unsigned> found;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 5 || fields[4] != escaped) continue;
    const QList<QByteArray> device = fields[2].split(':');
    bool majorOk = false, minorOk = false;
    const unsigned major = device.value(0).toUInt(&majorOk), minor = device.value(1).toUInt(&minorOk);
    if (device.size() == 2 && majorOk && minorOk) found = (major << 20) | minor;
  }
  return found;
}

}  // namespace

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
  constexpr int loops = 16;
  serving_ = loops;
  for (int i = 0; i < loops; ++i)
    loops_.emplace_back([this, session] {
      fuse_buf buffer{};
      while (!fuse_session_exited(session)) {
        const int got = fuse_session_receive_buf(session, &buffer);
        if (got == -EINTR) continue;
        if (got <= 0) break;  // unmounted
        fuse_session_process_buf(session, &buffer);
      }
      std::free(buffer.mem);
      --serving_;
    });
  connection_ = connectionAt(mountPoint_);
  return true;
}

namespace {

// Ends every call of the FUSE connection `number` and its readers, whoever still holds the mount.
void abortConnection(unsigned number) {
  const char* const root = "/sys/fs/fuse/connections";
  const QByteArray abort = QByteArray(root) + '/' + QByteArray::number(number) + "/abort";
  if (::access(abort.constData(), F_OK) != 0) ::mount("none", root, "fusectl", 0, nullptr);
  const int fd = ::open(abort.constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)!::write(fd, "1", 1);
  ::close(fd);
}

}  // namespace

void FuseServed::stop() {
  if (!fuse_) return;
  // Detached while still served: libfuse drops a call read once its session is told to end, and its own unmount
  // closes the device before the answer of a call under way, so either left a caller waiting for ever. The kernel
  // ends the readers (ENODEV) once the mount's last user lets go.
  ::umount2(mountPoint_.constData(), MNT_DETACH);
  // A mount namespace made elsewhere while this one was mounted (a test of its own run beside) keeps a copy of the
  // mount, and so the readers, for as long as it lives: past a few seconds the connection is cut.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (serving_ > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (serving_ > 0 && connection_) abortConnection(*connection_);
  for (std::thread& loop : loops_) loop.join();
  loops_.clear();
  fuse_unmount(fuse_);
  fuse_destroy(fuse_);
  fuse_ = nullptr;
  connection_.reset();
}

}  // namespace vantel::test
