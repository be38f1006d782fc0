/*
 * Judges files by three windows whose places depend on the size alone. same() compares the windows
 * of two files pair by pair, while fingerprint() feeds them in order into a single hash. A
 * FileError goes no further than here: it becomes "alike" in one and an empty string in the other.
 */
#include "core/copy/file_sample.h"

#include "core/copy/xxh64.h"
#include "platform/file_io.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace FileSample {

namespace {

// The block at a position, or nothing when it cannot be read or the file ends there.
std::optional<QByteArray> block(FileHandle& file, qint64 position, qint64 length = sampleSize) {
  QByteArray bytes(length, Qt::Uninitialized);
  try {
    file.seek(position);
    const qint64 n = file.read(bytes.data(), length);
    if (n <= 0) return std::nullopt;
    bytes.truncate(n);
    return bytes;
  } catch (const FileError&) {
    return std::nullopt;
  }
}

}  // namespace

QList<qint64> positions(qint64 size) {
  if (size < sampleSize) return {0, 0, 0};
  // For 200000 bytes this gives 0, 67232 and 134464, the last window ending exactly at the end of
  // the file.
  return {0, size / 2 - sampleSize / 2, size - sampleSize};
}

bool same(const QString& a, const QString& b, qint64 size) {
  if (size < 1) return true;
  FileHandle fa, fb;
  try {
    fa = FileHandle::openRead(a);
    fb = FileHandle::openRead(b);
  } catch (const FileError&) {
    return true;
  }
  QList<qint64> seen;
  for (qint64 position : positions(size)) {
    // Up to 65536 bytes the three positions are all 0, and one comparison is enough.
    if (seen.contains(position)) continue;
    seen.append(position);
    const auto x = block(fa, position), y = block(fb, position);
    if (x && y && *x != *y) return false;
  }
  return true;
}

QString fingerprint(const QString& path, qint64 size) {
  if (size < 1) return {};
  FileHandle file;
  try {
    file = FileHandle::openRead(path);
  } catch (const FileError&) {
    return {};
  }
  XXH64Hasher hasher;
  const QList<qint64> at = positions(size);
  // A small file's samples overlap: it is read once, whole, and each sample hashed from there, as read apart.
  if (const qint64 end = at.last() + sampleSize; end <= 3 * sampleSize) {
    // For 100000 bytes the positions are 0, 17232 and 34464, so one read of 100000 bytes holds all
    // three windows. Below one sample it asks for 65536 bytes, and the short read gives the real
    // length.
    const auto whole = block(file, 0, end);
    if (!whole) return {};
    for (qint64 position : at) {
      if (position >= whole->size()) return {};
      hasher.update(whole->constData() + position, size_t(qMin(sampleSize, whole->size() - position)));
    }
    return QString::number(hasher.finalize(), 16);
  }
  for (qint64 position : at) {
    const auto bytes = block(file, position);
    if (!bytes) return {};
    hasher.update(*bytes);
  }
  return QString::number(hasher.finalize(), 16);
}

}  // namespace FileSample
