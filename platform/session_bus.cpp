#include "platform/session_bus.h"

#include <QByteArrayList>
#include <QElapsedTimer>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace SessionBus {

namespace {

// Where a "unix:" address leads: a path, or a name in the abstract namespace (its first byte a NUL).
std::optional<QByteArray> socketName(const QByteArray& address) {
  if (!address.startsWith("unix:")) return std::nullopt;
  for (const QByteArray& pair : address.mid(5).split(',')) {
    const qsizetype eq = pair.indexOf('=');
    if (eq < 0) continue;
    const QByteArray key = pair.left(eq), value = QByteArray::fromPercentEncoding(pair.mid(eq + 1));
    if (key == "path") return value;
    if (key == "abstract") return QByteArray(1, '\0') + value;
    if (key == "runtime" && value == "yes") {
      const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
      if (!runtime.isEmpty()) return runtime + "/bus";
    }
  }
  return std::nullopt;
}

bool waitFor(int fd, short events, const QElapsedTimer& clock, int limitMs) {
  for (;;) {
    const qint64 left = limitMs - clock.elapsed();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, int(left));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

Probe greet(const QByteArray& name, int limitMs) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  if (name.isEmpty() || size_t(name.size()) >= sizeof where.sun_path) return Probe::unreachable;
  std::memcpy(where.sun_path, name.constData(), size_t(name.size()));
  const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size()) + (name[0] ? 1 : 0));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::answered;  // not ours to judge: D-Bus tries by itself
  QElapsedTimer clock;
  clock.start();
  Probe result = Probe::silent;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0) {
    if (errno != EINPROGRESS) {
      // A full queue of connections never taken is a bus that does not answer either.
      const Probe why = errno == EAGAIN ? Probe::silent : Probe::unreachable;
      ::close(fd);
      return why;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (!waitFor(fd, POLLOUT, clock, limitMs) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
        error != 0) {
      ::close(fd);
      return error != 0 ? Probe::unreachable : Probe::silent;
    }
  }
  // The handshake's first line: a bus answers it with OK or REJECTED at once.
  const QByteArray hello =
      QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(uint(::getuid())).toHex() + "\r\n";
  if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == ssize_t(hello.size()) &&
      waitFor(fd, POLLIN, clock, limitMs)) {
    char reply[64];
    result = ::recv(fd, reply, sizeof reply, 0) > 0 ? Probe::answered : Probe::unreachable;
  } else if (clock.elapsed() < limitMs) {
    result = Probe::unreachable;  // closed on us
  }
  ::close(fd);
  return result;
}

}  // namespace

Probe probe(const QByteArray& addresses, int limitMs) {
  for (const QByteArray& address : addresses.split(';'))
    if (const std::optional<QByteArray> name = socketName(address.trimmed())) return greet(*name, limitMs);
  return Probe::answered;
}

QString leaveOutIfSilent(int limitMs) {
  QByteArray addresses = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  // Without an address D-Bus takes the bus of the user's runtime folder.
  if (addresses.isEmpty() && !qgetenv("XDG_RUNTIME_DIR").isEmpty()) addresses = "unix:runtime=yes";
  if (addresses.isEmpty() || probe(addresses, limitMs) != Probe::silent) return {};
  // Not empty, which D-Bus reads as no address given, and so the same runtime folder's bus: a kind of address it
  // refuses at once.
  qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("disabled:"));
  return QStringLiteral(
      "Bureau : le bus de session (D-Bus) ne répond pas ; Vantel démarre sans lui, donc sans les notifications du "
      "bureau.");
}

QString leaveOutSystemIfSilent(int limitMs) {
  QByteArray addresses = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (addresses.isEmpty()) addresses = "unix:path=/var/run/dbus/system_bus_socket";  // D-Bus's own default
  if (probe(addresses, limitMs) != Probe::silent) return {};
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArrayLiteral("disabled:"));
  return QStringLiteral(
      "Système : le bus système (D-Bus) ne répond pas ; Vantel démarre sans lui, donc l'ordinateur n'est pas tenu "
      "éveillé pendant les copies et les disques éjectés restent alimentés.");
}

}  // namespace SessionBus
