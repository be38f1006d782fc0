#include "core/copy/xxh64.h"

#include "core/copy/aligned_buffer.h"
#include "core/copy/cancellation_error.h"
#include "platform/file_io.h"

#include <xxhash.h>

XXH64Hasher::XXH64Hasher() : state(XXH64_createState()) {
  if (!state) throw std::bad_alloc();
  XXH64_reset(state.get(), 0);
}

void XXH64Hasher::Free::operator()(XXH64_state_s* s) const { XXH64_freeState(s); }

void XXH64Hasher::update(const void* data, size_t length) {
  XXH64_update(state.get(), length ? data : nullptr, length);
}

quint64 XXH64Hasher::finalize() const { return XXH64_digest(state.get()); }

quint64 xxh64OfFile(const QString& path, qint64 chunkSize, bool* fromDisk, const std::function<bool()>& stopped) {
  FileHandle file = FileHandle::openRead(path, FileHandle::Cache::medium);
  // A small file gets a buffer of its size: blocks of the chunk's size for each of thousands of small files, read
  // side by side, leave the memory allocator holding far more than the files.
  const qint64 size = AlignedBuffer::sizeFor(file.sizeAtOpen() + 1, chunkSize);
  AlignedBuffer buffer(size);
  XXH64Hasher hasher;
  for (;;) {
    const qint64 n = file.read(buffer.data(), size);
    if (n <= 0) break;
    hasher.update(buffer.data(), size_t(n));
    // A read returns less than asked only at the end of the file.
    if (n < size) break;
    if (stopped && stopped()) throw CancellationError();
  }
  try {
    file.close();
  } catch (const FileError&) {
    // A close error cannot change what was read.
  }
  if (fromDisk) *fromDisk = file.cachedReadBytes() == 0;
  return hasher.finalize();
}

QString xxh64Hex(quint64 digest) { return QStringLiteral("%1").arg(digest, 16, 16, QLatin1Char('0')); }
