/*
 * Gathers what can be learned about the project server from files, /proc, the interface list and
 * one TCP connection attempt. The file checks look under a given root and treat a missing folder
 * as nothing found. addresses() turns the system's list into plain Interface values and hands them
 * to the overload that filters and labels, so that the choice can be tried without a real network.
 * probe stands apart and is the one function here that contacts another machine.
 */
#include "core/integrations/resolve_server_probe.h"

#include "core/integrations/resolve_server_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ResolveServerProbe {

namespace {

bool executable(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

// The folders of each version, in name order: "<root>/<parent>/<version>/<tail>".
bool anyVersion(const QString& parent, const QString& prefix, const QString& tail) {
  // An empty prefix makes the pattern "*", which takes every folder; "pgsql-" takes "pgsql-16" and
  // the like. A parent that does not exist lists nothing.
  const QDir dir(parent);
  for (const QString& v : dir.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (executable(dir.filePath(v) + tail)) return true;
  return false;
}

// The label depends on the name alone: "enp3s0" matches a prefix and reads "Ethernet ou Wi-Fi",
// while "eth1" is not in the exact list and reads "Réseau (eth1)".
QString linkOf(const QString& name) {
  if (name.startsWith(QLatin1String("bridge")) || name.startsWith(QLatin1String("thunderbolt")))
    return QStringLiteral("Câble Thunderbolt");
  // The first wired or wireless link under the names the kernel or udev gives it.
  static const QStringList wired{QStringLiteral("en0"), QStringLiteral("eth0"), QStringLiteral("wlan0")};
  static const QStringList predictable{QStringLiteral("enp"), QStringLiteral("eno"), QStringLiteral("ens"),
                                       QStringLiteral("enx"), QStringLiteral("wlp"), QStringLiteral("wlo")};
  if (wired.contains(name)) return QStringLiteral("Ethernet ou Wi-Fi");
  for (const QString& p : predictable)
    if (name.startsWith(p)) return QStringLiteral("Ethernet ou Wi-Fi");
  return QStringLiteral("Réseau (") + name + QLatin1Char(')');
}

bool leftOut(const QString& name) {
  return name == QLatin1String("lo") || name == QLatin1String("lo0") || name.startsWith(QLatin1String("utun")) ||
         name.startsWith(QLatin1String("tun")) || name.startsWith(QLatin1String("wg"));
}

}  // namespace

bool projectServerInstalled(const QString& root) {
  const QString r = QDir(root).absolutePath();
  const auto at = [&](const QString& path) { return r + path; };
  return anyVersion(at(QStringLiteral("/usr/lib/postgresql")), QString(), QStringLiteral("/bin/postgres")) ||
         anyVersion(at(QStringLiteral("/usr")), QStringLiteral("pgsql-"), QStringLiteral("/bin/postgres")) ||
         executable(at(QStringLiteral("/usr/local/pgsql/bin/postgres"))) ||
         executable(at(QStringLiteral("/usr/bin/postgres"))) ||
         executable(at(QStringLiteral("/usr/local/bin/postgres")));
}

QStringList openServerCommand(const QString& root) {
  const QString r = QDir(root).absolutePath();
  QString systemctl;
  for (const QString& at : {QStringLiteral("/usr/bin/systemctl"), QStringLiteral("/bin/systemctl")})
    if (executable(r + at)) {
      // Kept without the root: the root says where to look, the command names the path on the
      // running system.
      systemctl = at;
      break;
    }
  if (systemctl.isEmpty()) return {};
  for (const QString& folder : {QStringLiteral("/etc/systemd/system"), QStringLiteral("/usr/lib/systemd/system"),
                                QStringLiteral("/lib/systemd/system")}) {
    const QDir units(r + folder);
    // Debian's unit starts every cluster; Red Hat's carry the version.
    if (units.exists(QStringLiteral("postgresql.service")))
      return {systemctl, QStringLiteral("start"), QStringLiteral("postgresql.service")};
    // Reverse name order puts postgresql-16.service before postgresql-15.service; the names are
    // compared as text.
    const QStringList versioned =
        units.entryList({QStringLiteral("postgresql-*.service")}, QDir::Files, QDir::Name | QDir::Reversed);
    if (!versioned.isEmpty()) return {systemctl, QStringLiteral("start"), versioned.first()};
  }
  return {};
}

bool resolveRunning(const QString& procRoot) {
  const QDir proc(procRoot);
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    // /proc also holds folders such as "sys"; just the numeric names are processes.
    pid.toLongLong(&number);
    if (!number) continue;
    const QString dir = proc.filePath(pid);
    // The program's own path, else the first word it was started with (a process of another user hides its link).
    QString program = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    if (program.isEmpty()) {
      QFile cmdline(dir + QStringLiteral("/cmdline"));
      // The words are separated by zero bytes. An empty file still splits into one empty part, so
      // first() is valid.
      if (cmdline.open(QIODevice::ReadOnly)) program = QString::fromLocal8Bit(cmdline.read(4096).split('\0').first());
    }
    if (program == QLatin1String("/opt/resolve/bin/resolve") || program.endsWith(QLatin1String("/resolve/bin/resolve")))
      return true;
  }
  return false;
}

QList<Address> addresses(const QList<Interface>& interfaces) {
  QList<Address> out;
  for (const Interface& i : interfaces) {
    if (!i.ipv4 || leftOut(i.name) || i.address.isEmpty()) continue;
    out.append({linkOf(i.name), i.address});
  }
  return out;
}

QList<Address> addresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  QList<Interface> interfaces;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr, which must not be read below.
    if (!a->ifa_addr || !a->ifa_name) continue;
    Interface i;
    i.name = QString::fromLocal8Bit(a->ifa_name);
    i.ipv4 = a->ifa_addr->sa_family == AF_INET;
    if (i.ipv4) {
      char host[NI_MAXHOST] = {};
      // The numeric flag avoids a name lookup; on a failure the address stays empty and the
      // overload drops the entry.
      if (getnameinfo(a->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
        i.address = QString::fromUtf8(host);
    }
    interfaces.append(i);
  }
  freeifaddrs(list);
  return addresses(interfaces);
}

bool probe(const QString& host, quint16 port, int timeoutMs) {
  if (!ResolveServerHost::isValid(host)) return false;
  using Clock = std::chrono::steady_clock;
  // One deadline for all the addresses of the host, on a clock that changes of the system time do
  // not move. It starts before the name lookup, whose duration therefore counts too.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = AF_UNSPEC;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0) return false;
  bool open = false;
  for (addrinfo* a = found; a && !open; a = a->ai_next) {
    // Non-blocking, so that connect returns at once and the wait is left to poll, which takes a
    // limit.
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      open = true;
    } else if (errno == EINPROGRESS) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd, POLLOUT, 0};
      if (left > 0 && poll(&p, 1, int(left)) == 1) {
        int error = 0;
        socklen_t size = sizeof error;
        // A refused connection also makes the socket ready, so poll alone proves nothing; the
        // pending error must be 0.
        open = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
      }
    }
    close(fd);
    // A first address that does not answer can use up the whole time; the others are then not
    // tried.
    if (Clock::now() >= deadline) break;
  }
  freeaddrinfo(found);
  return open;
}

}  // namespace ResolveServerProbe
