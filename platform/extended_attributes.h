#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Named values kept by the file system beside a file's bytes, in the "user." namespace. Some file systems keep none
// (FAT, exFAT, ramfs): reading there answers nothing, writing throws. Blocking calls: never on the main thread.
namespace ExtendedAttributes {

// The attribute's bytes; nothing when it is absent, the file is missing or the file system keeps no attributes.
std::optional<QByteArray> get(const QString& path, const char* name);
// Throws FileError with the system's error (ENOTSUP where the file system keeps no attributes).
void set(const QString& path, const char* name, const QByteArray& value);
// Removing an absent attribute is no error; anything else the system refuses is thrown as FileError.
void remove(const QString& path, const char* name);

}  // namespace ExtendedAttributes
