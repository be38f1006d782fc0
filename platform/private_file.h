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

// Makes the folder (and its missing parents) with mode 700 when it is missing, and closes it to others when it is
// found open. False when it is not a folder of this user: a link, a file, another account's folder.
bool folder(const QString& path);

// Closes to others what the folder holds directly (files and folders, links left alone): what was made there
// before the folder was closed, or by a program that gave it the mode the user's umask allows.
void closeEntries(const QString& folder);

}  // namespace PrivateFile
