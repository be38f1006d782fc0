#pragma once

#include <QList>
#include <QString>

// Compares or identifies large media files from three 64 KiB samples (start, middle, end) instead of their content.
namespace FileSample {

inline constexpr qint64 sampleSize = 65536;

// The sample positions of a file of `size` bytes, in order; all 0 below 64 KiB.
QList<qint64> positions(qint64 size);

// False only for a difference actually seen: unreadable files count as alike. `size` is the size both files have.
bool same(const QString& a, const QString& b, qint64 size);

// XXH64 of the three samples in lower-case hexadecimal without leading zeros; empty when unreadable or size < 1.
QString fingerprint(const QString& path, qint64 size);

}  // namespace FileSample
