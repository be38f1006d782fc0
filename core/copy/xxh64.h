#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct XXH64_state_s;

// Streaming XXH64 with seed 0. Move-only: exactly one owner frees the state.
class XXH64Hasher {
 public:
  XXH64Hasher();
  void update(const void* data, size_t length);
  void update(const QByteArray& bytes) { update(bytes.constData(), size_t(bytes.size())); }
  // The digest of everything fed so far; the state goes on.
  quint64 finalize() const;

 private:
  struct Free {
    void operator()(XXH64_state_s* state) const;
  };
  std::unique_ptr<XXH64_state_s, Free> state;
};

// XXH64 (seed 0) of a whole file read from the disk, not the page cache, in blocks of at most chunkSize bytes.
// Throws FileError when it cannot be opened or read; never returns a partial digest. `fromDisk`, when given, tells
// whether every byte could be read past the page cache (false on file systems that keep the pages and refuse
// O_DIRECT, such as ramfs and some FUSE file systems). `stopped` is asked before each block after the first: when
// it says yes, throws CancellationError.
quint64 xxh64OfFile(const QString& path, qint64 chunkSize, bool* fromDisk = nullptr,
                    const std::function<bool()>& stopped = {});

// The one text form of a digest: 16 lower-case hexadecimal digits.
QString xxh64Hex(quint64 digest);
