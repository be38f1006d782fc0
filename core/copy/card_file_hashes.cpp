#include "core/copy/card_file_hashes.h"

#include "core/copy/aligned_buffer.h"
#include "core/copy/xxh64.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <cerrno>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

constexpr qint64 block = qint64{8} * 1024 * 1024;

qint64 nanoseconds(const struct timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

bool CardFileHashes::keepsInodes(quint64 device, const QString& path) const {
  {
    std::lock_guard guard(devicesLock_);
    const auto it = keepsInodes_.constFind(device);
    if (it != keepsInodes_.cend()) return *it;
  }
  struct statfs fs {};
  if (::statfs(FsName::encode(path).constData(), &fs) != 0) return true;  // asked again next time
  constexpr long msdos = 0x4d44, exfat = 0x2011bab0, fuse = 0x65735546;
  const long type = long(fs.f_type);
  const bool keeps = type != msdos && type != exfat && type != fuse;
  std::lock_guard guard(devicesLock_);
  keepsInodes_.insert(device, keeps);
  return keeps;
}

std::optional<CardFileHashes::Seen> CardFileHashes::look(const QString& path, bool* gone) const {
  struct stat st {};
  if (::stat(FsName::encode(path).constData(), &st) != 0) {
    if (gone) *gone = errno == ENOENT || errno == ENOTDIR;
    return std::nullopt;
  }
  if (gone) *gone = false;
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  const quint64 inode = keepsInodes(quint64(st.st_dev), path) ? quint64(st.st_ino) : 0;
  return Seen{quint64(st.st_dev), inode, qint64(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

std::optional<quint64> CardFileHashes::known(const CardFile& file) const {
  std::lock_guard guard(lock_);
  const auto it = byPath_.constFind(file.path);
  if (it == byPath_.cend() || it->size != file.size || it->modified != file.modified) return std::nullopt;
  return it->digest;
}

bool CardFileHashes::settled(const CardFile& file) const {
  if (known(file)) return true;
  std::lock_guard guard(lock_);
  const auto it = failed_.constFind(file.path);
  return it != failed_.cend() && it->size == file.size && it->modified == file.modified;
}

std::optional<quint64> CardFileHashes::read(const CardFile& file, const std::stop_token& stop) {
  std::optional<Entry> before;
  {
    // Two readers of one file (the screen's comparison and an import made ready meanwhile) read it once.
    std::unique_lock guard(lock_);
    readEnded_.wait(guard, stop, [&] { return !reading_.contains(file.path); });
    if (stop.stop_requested()) return std::nullopt;
    const auto it = byPath_.constFind(file.path);
    if (it != byPath_.cend() && it->size == file.size && it->modified == file.modified) before = *it;
    reading_.insert(file.path);
  }
  // A digest read before holds while the file is the one read then, or has gone from the card; asked outside the
  // lock, as a slow card may take its time to answer.
  std::optional<Read> got;
  bool kept = false;
  if (before) {
    bool gone = false;
    const std::optional<Seen> now = look(file.path, &gone);
    kept = gone || now == before->seen;
  }
  if (!kept) got = readOnce(file, stop);
  {
    std::lock_guard guard(lock_);
    reading_.remove(file.path);
    if (got) {
      byPath_.insert(file.path, Entry{file.size, file.modified, got->digest, got->seen});
      failed_.remove(file.path);
      ++changes_;
    } else if (!kept && !stop.stop_requested()) {
      // What was read before says nothing of what the file holds now.
      if (byPath_.remove(file.path) > 0) ++changes_;
      failed_.insert(file.path, Stamp{file.size, file.modified});
    }
  }
  readEnded_.notify_all();
  if (kept) return before->digest;
  return got ? std::optional<quint64>(got->digest) : std::nullopt;
}

std::optional<CardFileHashes::Read> CardFileHashes::readOnce(const CardFile& file, const std::stop_token& stop) {
  // Read outside the lock: other files of the card may be read meanwhile. The file must keep the size it was listed
  // with, and be the same file, unchanged, before and after, or its digest says nothing of it. The bytes come from
  // the card, not from what the system keeps.
  const std::optional<Seen> seen = look(file.path);
  if (!seen || seen->size != file.size) return std::nullopt;
  quint64 digest = 0;
  try {
    FileHandle handle = FileHandle::openRead(file.path, FileHandle::Cache::medium);
    const qint64 size = AlignedBuffer::sizeFor(file.size + 1, block);
    AlignedBuffer buffer(size);
    XXH64Hasher hasher;
    for (;;) {
      if (stop.stop_requested()) return std::nullopt;
      const qint64 n = handle.read(buffer.data(), size);
      if (n <= 0) break;
      hasher.update(buffer.data(), size_t(n));
    }
    digest = hasher.finalize();
  } catch (const FileError&) {
    return std::nullopt;
  }
  if (look(file.path) != seen) return std::nullopt;
  return Read{digest, *seen};
}

int CardFileHashes::count() const {
  std::lock_guard guard(lock_);
  return int(byPath_.size());
}

int CardFileHashes::forgetChanged() {
  QHash<QString, Seen> held;
  {
    std::lock_guard guard(lock_);
    held.reserve(byPath_.size());
    for (auto it = byPath_.cbegin(); it != byPath_.cend(); ++it) held.insert(it.key(), it->seen);
  }
  // Asked outside the lock: the screens' plans read the digests meanwhile.
  for (auto it = held.begin(); it != held.end();) {
    bool gone = false;
    const std::optional<Seen> now = look(it.key(), &gone);
    if (gone || now == it.value())
      it = held.erase(it);
    else
      ++it;
  }
  if (held.isEmpty()) return 0;
  std::lock_guard guard(lock_);
  int forgotten = 0;
  for (auto it = held.cbegin(); it != held.cend(); ++it) {
    // One read again meanwhile is the file as it is now.
    const auto entry = byPath_.constFind(it.key());
    if (entry == byPath_.cend() || entry->seen != it.value() || reading_.contains(it.key())) continue;
    byPath_.erase(entry);
    ++forgotten;
  }
  if (forgotten > 0) ++changes_;
  return forgotten;
}

quint64 CardFileHashes::changes() const {
  std::lock_guard guard(lock_);
  return changes_;
}
