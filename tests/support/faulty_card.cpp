// Answers FUSE calls from a tree of folders and files kept in memory, failing or stalling those a
// test has picked. The test fills the node map and the fault tables through the public methods,
// and the callbacks reach the same object through FUSE's private data. Both sides take the one
// lock, and a stalled callback sleeps on the condition variable until release() empties the hold
// tables.
#define FUSE_USE_VERSION 35
#include "tests/support/faulty_card.h"

#include "tests/support/fuse_served.h"

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vantel::test {

namespace {

FaultyCard& card() { return *static_cast<FaultyCard*>(fuse_get_context()->private_data); }

int getattr(const char* path, struct stat* st, fuse_file_info*) {
  FaultyCard& c = card();
  std::unique_lock guard(c.lock);
  // The wait gives up the lock while it sleeps, so release() can take it. An entry both held and
  // broken waits first, then fails.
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
    if (it.key() != "/" && fuseParentOf(it.key()) == folder) names << it.key().mid(it.key().lastIndexOf('/') + 1);
  const int brokenAfter = c.brokenListings.value(folder, -1);
  // With three names and a break after 2, the first call hands out offsets 1 and 2 and succeeds;
  // the next comes back with offset 2 and gets EIO.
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
  // Only the start of a read counts: with a hold from 4096, a read of 8192 bytes at 0 is served
  // whole, while one at 4096 waits. A file without a hold gets the largest offset and so goes
  // straight on.
  c.released.wait(guard, [&] { return offset < c.heldReads.value(path, std::numeric_limits<qint64>::max()); });
  const auto it = c.nodes.constFind(path);
  if (it == c.nodes.cend()) return -ENOENT;
  if (offset >= it->content.size()) return 0;
  const size_t n = std::min<size_t>(size, size_t(it->content.size() - offset));
  std::memcpy(buffer, it->content.constData() + offset, n);
  return int(n);
}

}  // namespace

// The root has to be there from the start, since addFolder() stops at "/" without inserting it.
FaultyCard::FaultyCard(QString mountPoint) : mountPoint_(std::move(mountPoint)) { nodes.insert("/", {true, {}}); }

FaultyCard::~FaultyCard() {
  // Callbacks still asleep are woken before serving stops, as nothing would wake them later.
  release();
  served_.stop();
}

void FaultyCard::addFolder(const QByteArray& path) {
  std::lock_guard guard(lock);
  for (QByteArray p = "/" + path; p != "/"; p = fuseParentOf(p)) nodes.insert(p, {true, {}});
}

void FaultyCard::addFile(const QByteArray& path, const QByteArray& content) {
  const QByteArray full = "/" + path;
  // The parents are made before the lock is taken, because addFolder() takes it too and a
  // std::mutex cannot be locked twice by one thread.
  if (fuseParentOf(full) != "/") addFolder(fuseParentOf(full).mid(1));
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
    // Only the holds go; broken listings and properties stay broken.
    heldReads.clear();
    heldProperties.clear();
  }
  released.notify_all();
}

bool FaultyCard::mount() {
  static const fuse_operations operations = [] {
    fuse_operations o{};
    o.init = fuseInitUncached;
    o.getattr = getattr;
    o.readdir = readdir;
    o.open = open;
    o.read = read;
    return o;
  }();
  return served_.start(mountPoint_, operations, this, "vantel-faulty-card");
}

}  // namespace vantel::test
