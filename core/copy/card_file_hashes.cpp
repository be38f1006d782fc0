#include "core/copy/card_file_hashes.h"

#include "core/copy/aligned_buffer.h"
#include "core/copy/xxh64.h"
#include "platform/file_io.h"

#include <QFileInfo>

namespace {

constexpr qint64 block = qint64{8} * 1024 * 1024;

bool stillListed(const CardFile& file) {
  QFileInfo info(file.path);
  info.setCaching(false);
  return info.isFile() && info.size() == file.size &&
         info.lastModified().toMSecsSinceEpoch() == file.modified.toMSecsSinceEpoch();
}

}  // namespace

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
  {
    // Two readers of one file (the screen's comparison and an import made ready meanwhile) read it once.
    std::unique_lock guard(lock_);
    readEnded_.wait(guard, stop, [&] { return !reading_.contains(file.path); });
    if (stop.stop_requested()) return std::nullopt;
    const auto it = byPath_.constFind(file.path);
    if (it != byPath_.cend() && it->size == file.size && it->modified == file.modified) return it->digest;
    reading_.insert(file.path);
  }
  const std::optional<quint64> digest = readOnce(file, stop);
  {
    std::lock_guard guard(lock_);
    reading_.remove(file.path);
    if (digest)
      byPath_.insert(file.path, Entry{file.size, file.modified, *digest});
    else if (!stop.stop_requested())
      failed_.insert(file.path, Stamp{file.size, file.modified});
  }
  readEnded_.notify_all();
  return digest;
}

std::optional<quint64> CardFileHashes::readOnce(const CardFile& file, const std::stop_token& stop) {
  // Read outside the lock: other files of the card may be read meanwhile. The file must be the one listed before
  // and after, or its digest says nothing of it. The bytes come from the card, not from what the system keeps.
  if (!stillListed(file)) return std::nullopt;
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
  if (!stillListed(file)) return std::nullopt;
  return digest;
}

int CardFileHashes::count() const {
  std::lock_guard guard(lock_);
  return int(byPath_.size());
}
