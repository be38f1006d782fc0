#pragma once

#include <QtGlobal>

#include <cstdlib>
#include <new>

// A block of memory aligned for direct I/O (4096 bytes), its size rounded up to that alignment.
class AlignedBuffer {
 public:
  explicit AlignedBuffer(qint64 size)
      : data_(static_cast<char*>(std::aligned_alloc(4096, size_t((qMax<qint64>(size, 1) + 4095) / 4096 * 4096)))) {
    if (!data_) throw std::bad_alloc();
  }
  ~AlignedBuffer() { std::free(data_); }
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  char* data() const { return data_; }

  // The size of a buffer for `wanted` bytes read in blocks of at most `block`: the smaller, rounded up to the
  // alignment, and at least one page.
  static qint64 sizeFor(qint64 wanted, qint64 block) {
    return qMin(qMax<qint64>(block, 1), (qMax<qint64>(wanted, 1) + 4095) / 4096 * 4096);
  }

 private:
  char* data_;
};
