// Serves a writable disk from memory through FUSE, whose calls fail, stall or return altered bytes
// where a test says. The test's methods set faults by file name and disk-wide switches; the
// callbacks find the same object through FUSE's private data and consult both under its lock
// before they touch the node map. Held writes and flushes sleep on one condition variable, which
// release() and die() signal. A held flush signals it as well, so that a test can wait until the
// flush has arrived.
#define FUSE_USE_VERSION 35
#include "tests/support/faulty_disk.h"

#include "tests/support/fuse_served.h"

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/xattr.h>

namespace vantel::test {

namespace {

FaultyDisk& disk() { return *static_cast<FaultyDisk*>(fuse_get_context()->private_data); }

QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

// The fault set on the file's name, or on the name its partial copy is made for.
const FaultyDisk::Fault* faultOf(FaultyDisk& d, const QByteArray& path) {
  // Only the last part of the path counts, so files of one name in different folders share a
  // fault. "/a/clip.mov.part" is looked up as "clip.mov.part" first, then as "clip.mov". The
  // pointer returned leads into the fault table and is good only while the lock is held.
  const QByteArray name = nameOf(path);
  if (const auto it = d.faults.constFind(name); it != d.faults.cend()) return &*it;
  if (name.endsWith(".part"))
    if (const auto it = d.faults.constFind(name.chopped(5)); it != d.faults.cend()) return &*it;
  return nullptr;
}

struct timespec now() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

int getattr(const char* path, struct stat* st, fuse_file_info*) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  const auto it = d.nodes.constFind(path);
  if (it == d.nodes.cend()) return -ENOENT;
  std::memset(st, 0, sizeof *st);
  st->st_mode = it->folder ? S_IFDIR | 0755 : S_IFREG | 0644;
  st->st_nlink = it->folder ? 2 : 1;
  st->st_size = it->content.size();
  // Blocks are units of 512 bytes, rounded up: 513 bytes give (513 + 511) / 512 = 2.
  st->st_blocks = (it->content.size() + 511) / 512;
  st->st_mtim = it->modified;
  st->st_ctim = it->modified;
  st->st_atim = it->modified;
  return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  const QByteArray folder(path);
  // Offset 0 tells FUSE to gather the whole listing in this one call, so no position has to be
  // kept between calls.
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
  for (auto it = d.nodes.cbegin(); it != d.nodes.cend(); ++it)
    if (it.key() != "/" && fuseParentOf(it.key()) == folder)
      fill(buffer, nameOf(it.key()).constData(), nullptr, 0, fuse_fill_dir_flags(0));
  return 0;
}

int mkdir(const char* path, mode_t) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  if (d.nodes.contains(path)) return -EEXIST;
  // The parent must already be there as a folder, so a tree is built from the top down.
  if (!d.nodes.value(fuseParentOf(path)).folder) return -ENOENT;
  d.nodes.insert(path, {true, {}, {}, now()});
  return 0;
}

int create(const char* path, mode_t, fuse_file_info*) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  if (!d.nodes.value(fuseParentOf(path)).folder) return -ENOENT;
  // The insert puts an empty file in place of whatever the map held at this path, attributes
  // included.
  d.nodes.insert(path, {false, {}, {}, now()});
  return 0;
}

// The file at `path`, held under the disk's lock; none, with the error a call on it gives, when the disk is dead,
// there is no such file or it is a folder.
FaultyDisk::Node* fileAt(FaultyDisk& d, const char* path, int& error) {
  const auto it = d.nodes.find(path);
  // A dead disk comes before a missing file, and the folder test is reached only once the iterator
  // is known to point at an entry.
  error = d.dead ? -EIO : it == d.nodes.end() ? -ENOENT : it->folder ? -EISDIR : 0;
  return error ? nullptr : &*it;
}

int open(const char* path, fuse_file_info* fi) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  int error = 0;
  FaultyDisk::Node* file = fileAt(d, path, error);
  if (!file) return error;
  if (fi->flags & O_TRUNC) file->content.clear();
  return 0;
}

int read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  const auto it = d.nodes.constFind(path);
  if (it == d.nodes.cend()) return -ENOENT;
  if (offset >= it->content.size()) return 0;
  const size_t n = std::min<size_t>(size, size_t(it->content.size() - offset));
  std::memcpy(buffer, it->content.constData() + offset, n);
  // Only the answer is altered; the stored content stays as written. The fault's offset counts
  // from the start of the file: a flip at 5000 changes byte 904 of a read that starts at 4096, and
  // leaves a read ending before 5000 alone.
  if (const FaultyDisk::Fault* fault = faultOf(d, path))
    if (fault->flipAt >= offset && fault->flipAt < offset + qint64(n)) buffer[fault->flipAt - offset] ^= char(0xFF);
  return int(n);
}

int write(const char* path, const char* data, size_t size, off_t offset, fuse_file_info*) {
  FaultyDisk& d = disk();
  std::unique_lock guard(d.lock);
  // A negative offset means no fault. Otherwise every write that ends past the offset is caught,
  // those lying wholly beyond it too: for 5000, a write of bytes 0 to 4095 passes, while writes
  // starting at 4096 or 8192 are caught.
  const auto reaches = [&](qint64 at) { return at >= 0 && at < offset + qint64(size); };
  d.releasing.wait(guard, [&] {
    // The fault is looked up anew at each wake-up, because the lock was free during the sleep and
    // the table may have changed.
    const FaultyDisk::Fault* fault = faultOf(d, path);
    return d.dead || !fault || !reaches(fault->holdFrom);
  });
  // Checked after the wait, so that a write held when the disk dies fails and stores nothing.
  if (d.dead) return -EIO;
  if (const FaultyDisk::Fault* fault = faultOf(d, path); fault && fault->writeError && reaches(fault->writeFailsAt))
    return -fault->writeError;
  const auto it = d.nodes.find(path);
  if (it == d.nodes.end()) return -ENOENT;
  const qint64 end = offset + qint64(size);
  // Only growth needs room: on a file of 10 bytes, 4 bytes written at offset 8 end at 12 and grow
  // it by 2, while a write inside the file grows it by 0.
  const qint64 grows = std::max<qint64>(0, end - it->content.size());
  if (grows > d.freeBytes) return -ENOSPC;
  // When the write starts beyond the end, the gap before it is filled with zero bytes.
  if (end > it->content.size()) it->content.resize(end, '\0');
  std::memcpy(it->content.data() + offset, data, size);
  it->modified = now();
  return int(size);
}

int truncate(const char* path, off_t size, fuse_file_info*) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  int error = 0;
  FaultyDisk::Node* file = fileAt(d, path, error);
  if (!file) return error;
  file->content.resize(size, '\0');
  file->modified = now();
  return 0;
}

int fsync(const char* path, int, fuse_file_info*) {
  FaultyDisk& d = disk();
  std::unique_lock guard(d.lock);
  if (d.holdingFlushes && !d.dead) {
    // The count goes up before the signal, and both under the lock, so flushHeld() finds it raised
    // when it wakes. The signal goes to all sleepers because held writes wait on the same
    // condition variable.
    ++d.flushesHeld;
    d.releasing.notify_all();
    d.releasing.wait(guard, [&] { return d.dead || !d.holdingFlushes; });
    --d.flushesHeld;
  }
  // A flush that was waiting when die() came ends here with EIO, not as done.
  if (d.dead) return -EIO;
  const FaultyDisk::Fault* fault = faultOf(d, path);
  return fault && fault->flushError ? -fault->flushError : 0;
}

// A folder's flush fails only where a test says so: without this call the system takes every folder flush as done.
int fsyncdir(const char* path, int, fuse_file_info*) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  // The folder is looked up by its own last name, so failFlush() serves files and folders alike.
  const FaultyDisk::Fault* fault = faultOf(d, path);
  return fault && fault->flushError ? -fault->flushError : 0;
}

int flush(const char* path, fuse_file_info*) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  // FUSE makes this call when a descriptor is closed, and its error is what close() returns to the
  // program.
  const FaultyDisk::Fault* fault = faultOf(d, path);
  return fault && fault->closeError ? -fault->closeError : 0;
}

int unlink(const char* path) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  int error = 0;
  FaultyDisk::Node* file = fileAt(d, path, error);
  if (!file) return error;
  d.nodes.remove(path);
  return 0;
}

int rmdir(const char* path) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  const QByteArray folder(path);
  // A folder with entries must stay, or their keys would be left in the map without a parent.
  for (auto it = d.nodes.cbegin(); it != d.nodes.cend(); ++it)
    if (it.key() != "/" && fuseParentOf(it.key()) == folder) return -ENOTEMPTY;
  return d.nodes.remove(folder) > 0 ? 0 : -ENOENT;
}

int rename(const char* from, const char* to, unsigned int flags) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  // The test's function runs in the middle of the call, with the lock held and before anything has
  // moved. The rename then fails, so the tree still shows the old name.
  if (d.stopRenames) {
    d.stopRenames();
    return -EIO;
  }
  // Plain renames still work on a disk that knows no flags; only those asking for something more
  // are turned down.
  if (flags != 0 && !d.renameFlags) return -ENOSYS;
  if (flags & ~unsigned(RENAME_NOREPLACE)) return -EINVAL;
  const auto it = d.nodes.constFind(from);
  if (it == d.nodes.cend()) return -ENOENT;
  if ((flags & RENAME_NOREPLACE) && d.nodes.contains(to)) return -EEXIST;
  // A copy is needed, since the erasing and inserting below would leave the iterator pointing at
  // nothing valid.
  const FaultyDisk::Node moved = *it;
  if (moved.folder) {
    // The closing slash keeps siblings out: moving "/a" must take "/a/x" along but not "/ab".
    const QByteArray prefix = QByteArray(from) + '/';
    QMap<QByteArray, FaultyDisk::Node> below;
    for (auto c = d.nodes.begin(); c != d.nodes.end();) {
      if (!c.key().startsWith(prefix)) {
        ++c;
        continue;
      }
      // Moved entries are set aside until the loop is over, so that it never meets a key it has
      // just made. Moving "/a" to "/b" turns "/a/c/d" into "/b/c/d".
      below.insert(QByteArray(to) + '/' + c.key().mid(prefix.size()), *c);
      c = d.nodes.erase(c);
    }
    d.nodes.insert(below);
  }
  d.nodes.remove(from);
  // The node goes over whole, with its content, time and attributes, and takes the place of a file
  // already at the new path.
  d.nodes.insert(to, moved);
  return 0;
}

int utimens(const char* path, const struct timespec times[2], fuse_file_info*) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  const auto it = d.nodes.find(path);
  if (it == d.nodes.end()) return -ENOENT;
  // The second time is the modification time. The access time is not kept, as getattr() reports
  // the modification time for all three; UTIME_OMIT leaves the stored one as it is.
  if (times[1].tv_nsec == UTIME_NOW)
    it->modified = now();
  else if (times[1].tv_nsec != UTIME_OMIT)
    it->modified = times[1];
  return 0;
}

// Modes and owners are accepted but not stored, so a program that sets them after a copy goes on,
// while getattr() keeps reporting its fixed modes.
int chmod(const char*, mode_t, fuse_file_info*) { return 0; }
int chown(const char*, uid_t, gid_t, fuse_file_info*) { return 0; }

int statfs(const char*, struct statvfs* st) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  // A negative free size set through sayRoom() makes the disk unable to tell its room.
  if (d.freeBytes < 0) return -EIO;
  std::memset(st, 0, sizeof *st);
  st->f_bsize = st->f_frsize = 4096;
  // Sizes are told in whole blocks, rounded down: 10000 free bytes show as 2 blocks, or 8192
  // bytes, while write() compares with the exact figure.
  st->f_blocks = fsblkcnt_t(d.totalBytes / 4096);
  st->f_bfree = st->f_bavail = fsblkcnt_t(d.freeBytes / 4096);
  st->f_namemax = 255;
  return 0;
}

int setxattr(const char* path, const char* name, const char* value, size_t size, int) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  const auto it = d.nodes.find(path);
  if (it == d.nodes.end()) return -ENOENT;
  // The value is kept by its length, so it may hold zero bytes.
  it->attributes.insert(name, QByteArray(value, qsizetype(size)));
  return 0;
}

int getxattr(const char* path, const char* name, char* value, size_t size) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  const auto it = d.nodes.constFind(path);
  if (it == d.nodes.cend()) return -ENOENT;
  const auto a = it->attributes.constFind(name);
  if (a == it->attributes.cend()) return -ENODATA;
  // A size of 0 asks only how long the value is, so that the caller can make a buffer; one too
  // small gets ERANGE and no partial value.
  if (size == 0) return int(a->size());
  if (size < size_t(a->size())) return -ERANGE;
  std::memcpy(value, a->constData(), size_t(a->size()));
  return int(a->size());
}

int listxattr(const char* path, char* list, size_t size) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  const auto it = d.nodes.constFind(path);
  if (it == d.nodes.cend()) return -ENOENT;
  QByteArray names;
  // Each name ends in a zero byte, which counts towards the length: "user.a" and "user.b" give 14
  // bytes.
  for (auto a = it->attributes.cbegin(); a != it->attributes.cend(); ++a) names += a.key() + '\0';
  if (size == 0) return int(names.size());
  if (size < size_t(names.size())) return -ERANGE;
  std::memcpy(list, names.constData(), size_t(names.size()));
  return int(names.size());
}

int removexattr(const char* path, const char* name) {
  FaultyDisk& d = disk();
  std::lock_guard guard(d.lock);
  if (d.dead) return -EIO;
  const auto it = d.nodes.find(path);
  if (it == d.nodes.end()) return -ENOENT;
  return it->attributes.remove(name) > 0 ? 0 : -ENODATA;
}

}  // namespace

FaultyDisk::FaultyDisk(QString mountPoint) : mountPoint_(std::move(mountPoint)) {
  // The root must be in the map before the first call, as mkdir() and create() look up the parent
  // there.
  nodes.insert("/", {true, {}, {}, now()});
}

FaultyDisk::~FaultyDisk() {
  // Held writes and flushes are let go before serving stops, as no one would wake them afterwards.
  release();
  served_.stop();
}

void FaultyDisk::flipOnRead(const QByteArray& name, qint64 offset) {
  std::lock_guard guard(lock);
  // The entry is made on first use and only this field is set, so several faults on one name add
  // up. The file need not exist yet.
  faults[name].flipAt = offset;
}

void FaultyDisk::failFlush(const QByteArray& name, int error) {
  std::lock_guard guard(lock);
  faults[name].flushError = error;
}

void FaultyDisk::failClose(const QByteArray& name, int error) {
  std::lock_guard guard(lock);
  faults[name].closeError = error;
}

void FaultyDisk::failWrite(const QByteArray& name, qint64 offset, int error) {
  std::lock_guard guard(lock);
  // Both fields change under one lock, so no write sees the new offset with the old error. Errors
  // are given as positive errno values, which the callbacks negate; 0 means no fault.
  faults[name].writeFailsAt = offset;
  faults[name].writeError = error;
}

void FaultyDisk::holdWrites(const QByteArray& name, qint64 offset) {
  std::lock_guard guard(lock);
  faults[name].holdFrom = offset;
}

void FaultyDisk::sayRoom(qint64 free, qint64 total) {
  std::lock_guard guard(lock);
  freeBytes = free;
  totalBytes = total;
}

void FaultyDisk::knowNoRenameFlags() {
  std::lock_guard guard(lock);
  renameFlags = false;
}

void FaultyDisk::die() {
  {
    // Setting the flag under the lock means that a callback about to wait either sees it or is
    // already asleep when the signal comes.
    std::lock_guard guard(lock);
    dead = true;
  }
  releasing.notify_all();
}

void FaultyDisk::stopAtRename(std::function<void()> stop) {
  std::lock_guard guard(lock);
  stopRenames = std::move(stop);
}

void FaultyDisk::holdFlushes() {
  std::lock_guard guard(lock);
  holdingFlushes = true;
}

bool FaultyDisk::flushHeld(std::chrono::milliseconds wait) {
  std::unique_lock guard(lock);
  // True at once if a flush is already held, false if none has come when the time is up. It goes
  // with holdFlushes(), without which no flush is counted.
  return releasing.wait_for(guard, wait, [&] { return flushesHeld > 0; });
}

void FaultyDisk::release() {
  {
    std::lock_guard guard(lock);
    holdingFlushes = false;
    // Only the holds are lifted; flips and errors set on the same names stay in force.
    for (Fault& f : faults) f.holdFrom = -1;
  }
  releasing.notify_all();
}

QByteArray FaultyDisk::content(const QByteArray& path) {
  std::lock_guard guard(lock);
  // Read straight from memory, past the callbacks, so it shows what was really stored even on a
  // dead disk or under a flip. A missing path gives the same empty result as an empty file.
  return nodes.value("/" + path).content;
}

bool FaultyDisk::mount() {
  // The table holds no state of any one disk, so it is built once and shared; `this`, passed at
  // the start, is what tells disks apart. The bare names below find this namespace's callbacks
  // ahead of the C library's functions of the same name.
  static const fuse_operations operations = [] {
    fuse_operations o{};
    o.init = fuseInitUncached;
    o.getattr = getattr;
    o.readdir = readdir;
    o.mkdir = mkdir;
    o.create = create;
    o.open = open;
    o.read = read;
    o.write = write;
    o.truncate = truncate;
    o.fsync = fsync;
    o.fsyncdir = fsyncdir;
    o.flush = flush;
    o.unlink = unlink;
    o.rmdir = rmdir;
    o.rename = rename;
    o.utimens = utimens;
    o.chmod = chmod;
    o.chown = chown;
    o.statfs = statfs;
    o.setxattr = setxattr;
    o.getxattr = getxattr;
    o.listxattr = listxattr;
    o.removexattr = removexattr;
    return o;
  }();
  return served_.start(mountPoint_, operations, this, "vantel-faulty-disk");
}

}  // namespace vantel::test
