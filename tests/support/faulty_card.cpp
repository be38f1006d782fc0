#define FUSE_USE_VERSION 35
#include "tests/support/faulty_card.h"

#include <QDir>
#include <QFile>

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vantel::test {

namespace {

FaultyCard& card() { return *static_cast<FaultyCard*>(fuse_get_context()->private_data); }

QByteArray parentOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

void* init(fuse_conn_info*, fuse_config* config) {
  // Every call reaches the card: nothing the kernel keeps hides a fault.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->kernel_cache = 0;
  return fuse_get_context()->private_data;
}

int getattr(const char* path, struct stat* st, fuse_file_info*) {
  FaultyCard& c = card();
  std::unique_lock guard(c.lock);
  c.released.wait(guard, [&] { return !c.heldProperties.contains(path); });
  if (c.brokenProperties.contains(path)) return -EIO;
  const auto it = c.nodes.constFind(path);
  if (it == c.nodes.cend()) return -ENOENT;
  std::memset(st, 0, sizeof *st);
  st->st_mode = it->folder ? S_IFDIR | 0755 : S_IFREG | 0644;
  st->st_nlink = it->folder ? 2 : 1;
  st->st_size = it->content.size();
  st->st_mtim.tv_sec = 1714550400;  // 2024-05-01
  return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info*, fuse_readdir_flags) {
  FaultyCard& c = card();
  std::lock_guard guard(c.lock);
  QList<QByteArray> names;
  const QByteArray folder(path);
  for (auto it = c.nodes.cbegin(); it != c.nodes.cend(); ++it)
    if (it.key() != "/" && parentOf(it.key()) == folder) names << it.key().mid(it.key().lastIndexOf('/') + 1);
  const int brokenAfter = c.brokenListings.value(folder, -1);
  if (brokenAfter >= 0 && offset >= brokenAfter) return -EIO;
  // Offsets let the listing come in several answers, so a broken one fails after its first entries were given.
  for (qsizetype i = offset; i < names.size() && (brokenAfter < 0 || i < brokenAfter); ++i)
    if (fill(buffer, names[i].constData(), nullptr, off_t(i + 1), fuse_fill_dir_flags(0)) != 0) break;
  return 0;
}

int open(const char* path, fuse_file_info*) {
  FaultyCard& c = card();
  std::lock_guard guard(c.lock);
  const auto it = c.nodes.constFind(path);
  return it == c.nodes.cend() ? -ENOENT : it->folder ? -EISDIR : 0;
}

int read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
  FaultyCard& c = card();
  std::unique_lock guard(c.lock);
  c.released.wait(guard, [&] { return offset < c.heldReads.value(path, std::numeric_limits<qint64>::max()); });
  const auto it = c.nodes.constFind(path);
  if (it == c.nodes.cend()) return -ENOENT;
  if (offset >= it->content.size()) return 0;
  const size_t n = std::min<size_t>(size, size_t(it->content.size() - offset));
  std::memcpy(buffer, it->content.constData() + offset, n);
  return int(n);
}

}  // namespace

FaultyCard::FaultyCard(QString mountPoint) : mountPoint_(std::move(mountPoint)) { nodes.insert("/", {true, {}}); }

FaultyCard::~FaultyCard() {
  release();
  if (!fuse_) return;
  fuse_exit(fuse_);
  fuse_unmount(fuse_);
  for (std::thread& loop : loops_) loop.join();
  fuse_destroy(fuse_);
}

void FaultyCard::addFolder(const QByteArray& path) {
  std::lock_guard guard(lock);
  for (QByteArray p = "/" + path; p != "/"; p = parentOf(p)) nodes.insert(p, {true, {}});
}

void FaultyCard::addFile(const QByteArray& path, const QByteArray& content) {
  const QByteArray full = "/" + path;
  if (parentOf(full) != "/") addFolder(parentOf(full).mid(1));
  std::lock_guard guard(lock);
  nodes.insert(full, {false, content});
}

void FaultyCard::breakListing(const QByteArray& folder, int after) {
  std::lock_guard guard(lock);
  brokenListings.insert(folder.isEmpty() ? QByteArray("/") : "/" + folder, after);
}

void FaultyCard::breakProperties(const QByteArray& path) {
  std::lock_guard guard(lock);
  brokenProperties.insert("/" + path);
}

void FaultyCard::holdReads(const QByteArray& path, qint64 from) {
  std::lock_guard guard(lock);
  heldReads.insert("/" + path, from);
}

void FaultyCard::holdProperties(const QByteArray& path) {
  std::lock_guard guard(lock);
  heldProperties.insert("/" + path);
}

void FaultyCard::release() {
  {
    std::lock_guard guard(lock);
    heldReads.clear();
    heldProperties.clear();
  }
  released.notify_all();
}

bool FaultyCard::mount() {
  static const fuse_operations operations = [] {
    fuse_operations o{};
    o.init = init;
    o.getattr = getattr;
    o.readdir = readdir;
    o.open = open;
    o.read = read;
    return o;
  }();
  QDir().mkpath(mountPoint_);
  char name[] = "vantel-faulty-card";
  char* argv[] = {name, nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, argv);
  fuse_ = fuse_new(&args, &operations, sizeof operations, this);
  fuse_opt_free_args(&args);  // what fuse_new added to the list is ours to free
  if (!fuse_) return false;
  if (fuse_mount(fuse_, QFile::encodeName(mountPoint_).constData()) != 0) {
    std::fprintf(stderr, "FUSE cannot mount %s here\n", qPrintable(mountPoint_));
    fuse_destroy(fuse_);
    fuse_ = nullptr;
    return false;
  }
  // Several requests at once: a read held does not hold the others (the kernel's read-ahead, another process's
  // close of an inherited file). On threads of our own, not libfuse's workers, which end inside the library where
  // the thread checker cannot follow them.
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

}  // namespace vantel::test
