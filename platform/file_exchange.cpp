#include "platform/file_exchange.h"

#include "platform/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace FileExchange {

namespace {
std::atomic<bool> canSwap{true};
}  // namespace

void setAvailable(bool available) { canSwap = available; }

bool exchange(const QString& a, const QString& b) {
  if (!canSwap) return false;
  // The names' own bytes: Qt's encoding gives other bytes for a name that is not UTF-8.
  const QByteArray x = FileIO::nativePath(a), y = FileIO::nativePath(b);
  if (::renameat2(AT_FDCWD, x.constData(), AT_FDCWD, y.constData(), RENAME_EXCHANGE) == 0) return true;
  const int error = errno;
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP) return false;
  throw FileError(error, b);
}

}  // namespace FileExchange
