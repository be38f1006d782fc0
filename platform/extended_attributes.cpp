#include "platform/extended_attributes.h"

#include "platform/file_io.h"

#include <cerrno>
#include <sys/xattr.h>

namespace ExtendedAttributes {

namespace {

// The name's own bytes: Qt's encoding gives other bytes for a name that is not UTF-8.
QByteArray native(const QString& path) { return FileIO::nativePath(path); }

[[noreturn]] void fail(int code, const QString& path) {
  if (code == ENOTSUP)
    throw FileError(code, path, QStringLiteral("ce disque ne garde pas les étiquettes des fichiers"));
  throw FileError(code, path);
}

}  // namespace

std::optional<QByteArray> get(const QString& path, const char* name) {
  const QByteArray file = native(path);
  // The size may change between the two calls (another program writing): ask again while it grew.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::getxattr(file.constData(), name, nullptr, 0);
    if (size < 0) return std::nullopt;
    QByteArray value(qsizetype(size), Qt::Uninitialized);
    const ssize_t read = ::getxattr(file.constData(), name, value.data(), size_t(value.size()));
    if (read >= 0) {
      value.truncate(qsizetype(read));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

void set(const QString& path, const char* name, const QByteArray& value) {
  if (::setxattr(native(path).constData(), name, value.constData(), size_t(value.size()), 0) != 0) fail(errno, path);
}

void remove(const QString& path, const char* name) {
  if (::removexattr(native(path).constData(), name) == 0) return;
  if (errno == ENODATA) return;
  fail(errno, path);
}

}  // namespace ExtendedAttributes
