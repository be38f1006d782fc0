#pragma once

#include <QByteArray>
#include <QString>

// Files only their owner may read (mode 600 from the moment they exist, never widened then narrowed).
namespace PrivateFile {

// Appends the bytes, creating the file with mode 600 when it is missing. False when it cannot be opened or written.
bool append(const QString& path, const QByteArray& bytes);

// Replaces the file with the bytes, atomically: written aside with mode 600, flushed, then renamed over it.
// False (and the file as it was) on any failure.
bool replace(const QString& path, const QByteArray& bytes);

}  // namespace PrivateFile
