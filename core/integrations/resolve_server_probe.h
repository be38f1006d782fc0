#pragma once

#include <QList>
#include <QStringList>
#include <QString>

#include <optional>

// What this computer knows of the Resolve project server without asking anyone: whether the server (PostgreSQL
// here, on port 5432) is installed, whether DaVinci Resolve runs, the addresses the other computers type into
// Resolve, and whether a host answers on a port. The file-system reads take the root they look under, so that tests
// can hand a fixture folder.
namespace ResolveServerProbe {

constexpr quint16 port = 5432;

// A PostgreSQL server program under `root` (Debian, Red Hat and source-built places).
bool projectServerInstalled(const QString& root = QStringLiteral("/"));
// The command that starts the installed server's service (systemd asks for the right to do so); empty when no
// PostgreSQL service is installed under `root`.
QStringList openServerCommand(const QString& root = QStringLiteral("/"));
// A process whose program is DaVinci Resolve's, under a /proc-like folder.
bool resolveRunning(const QString& procRoot = QStringLiteral("/proc"));

struct Interface {
  QString name;
  bool ipv4 = false;
  QString address;  // numeric text; empty when the conversion failed
};
struct Address {
  QString link;  // what the user reads: the kind of link
  QString ip;
  friend bool operator==(const Address&, const Address&) = default;
};
// The IPv4 entries worth typing on another computer, in the system's order, with their link's label; loopback and
// VPN tunnels are left out, equal entries are kept.
QList<Address> addresses(const QList<Interface>& interfaces);
// The same, from this computer's interface list; empty when the list cannot be read.
QList<Address> addresses();

// Whether a TCP connection to host:port opens within the time; nothing is sent. A host that is not a valid host
// name or address is not tried. Blocking: call it off the main thread.
bool probe(const QString& host, quint16 port, int timeoutMs = 3000);

}  // namespace ResolveServerProbe
