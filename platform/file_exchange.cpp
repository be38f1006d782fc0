#include "platform/file_exchange.h"

#include "platform/file_io.h"

#include <QFile>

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
  const QByteArray x = QFile::encodeName(a), y = QFile::encodeName(b);
  if (::renameat2(AT_FDCWD, x.constData(), AT_FDCWD, y.constData(), RENAME_EXCHANGE) == 0) return true;
  const int error = errno;
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP) return false;
  throw FileError(error, b);
}

}  // namespace FileExchange
