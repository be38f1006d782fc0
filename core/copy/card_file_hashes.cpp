#include "core/copy/card_file_hashes.h"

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

std::optional<quint64> CardFileHashes::read(const CardFile& file) {
  if (const auto digest = known(file)) return digest;
  // Read outside the lock: other files of the card may be read meanwhile. The file must be the one listed before
  // and after, or its digest says nothing of it.
  if (!stillListed(file)) return std::nullopt;
  quint64 digest = 0;
  try {
    digest = xxh64OfFile(file.path, block);
  } catch (const FileError&) {
    return std::nullopt;
  }
  if (!stillListed(file)) return std::nullopt;
  std::lock_guard guard(lock_);
  byPath_.insert(file.path, Entry{file.size, file.modified, digest});
  return digest;
}

int CardFileHashes::count() const {
  std::lock_guard guard(lock_);
  return int(byPath_.size());
}
