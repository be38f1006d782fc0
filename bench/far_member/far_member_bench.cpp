// The directory in a process of its own, idle connections that reconnect as soon as they are dropped from every
// address of one network, and a member 100 ms away (its handshake and its request each start 100 ms late) pulling
// 20 times during each flood: its answers. Usage: bench_far_member [ipv6]; with ipv6, run it as
// `unshare -rn bench_far_member ipv6`: the flood then comes from random addresses of one IPv6 /64.

#include "core/team/tests/team_home_listener_client.h"
#include "tests/support/loopback_flood.h"
#include "tools/annuaire/tests/daemon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

bool run(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("ip"), args);
  return p.waitForFinished(5000) && p.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool ipv6 = argc > 1 && std::strcmp(argv[1], "ipv6") == 0;
  QHostAddress server = QHostAddress::LocalHost, member(QStringLiteral("127.0.0.2"));
  if (ipv6) {
    // A namespace of its own: every address of the two /64 belongs to this computer.
    if (!run({"link", "set", "lo", "up"}) || !run({"-6", "addr", "add", "2001:db8:7:7::1/64", "dev", "lo", "nodad"}) ||
        !run({"-6", "route", "add", "local", "2001:db8:7:7::/64", "dev", "lo"}) ||
        !run({"-6", "route", "add", "local", "2001:db8:9:9::/64", "dev", "lo"}) || !run({"link", "set", "lo", "up"})) {
      std::fprintf(stderr, "réseau IPv6 impossible : lancer avec unshare -rn\n");
      return 2;
    }
    // Addresses of a local route are this computer's, bound without being put on the interface one by one.
    QFile nonlocal(QStringLiteral("/proc/sys/net/ipv6/ip_nonlocal_bind"));
    if (!nonlocal.open(QIODevice::WriteOnly) || nonlocal.write("1") != 1) {
      std::fprintf(stderr, "net.ipv6.ip_nonlocal_bind impossible à régler\n");
      return 2;
    }
    nonlocal.close();
    server = QHostAddress(QStringLiteral("2001:db8:7:7::1"));
    member = QHostAddress(QStringLiteral("2001:db8:9:9::2"));
  }
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("annuaire"));
  const QString code = annuaire_test::installCode(folder);
  annuaire_test::Daemon daemon;
  if (!daemon.start(folder)) return 1;
  using namespace listener_client;
  const QByteArray team =
      QJsonDocument(QJsonObject{{"code", code}, {"ordinateur", "ADMIN-0001"}, {"jeton", QString(44, QLatin1Char('a'))}})
          .toJson(QJsonDocument::Compact);
  farExchange(daemon.port, daemon.pin, request("POST", "/v1/equipes", team), 0, member, server);
  const QByteArray pull =
      request("GET", "/v1/changements?depuis=0", {}, "authorization: Bearer " + QByteArray(44, 'a') + "\r\n");
  for (const int count : {66, 200, 1000}) {
    std::function<QHostAddress(int)> from = [](int i) { return loopback_flood::spread(1, i); };
    if (ipv6)
      from = [](int) {
        Q_IPV6ADDR a = QHostAddress(QStringLiteral("2001:db8:7:7::")).toIPv6Address();
        for (int b = 8; b < 16; ++b) a[b] = quint8(QRandomGenerator::global()->bounded(256));
        return QHostAddress(a);
      };
    loopback_flood::Reconnecting flood(server, daemon.port, count, from);
    QThread::msleep(3000);
    const int before = flood.opened();
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    qint64 slowest = 0;
    for (int i = 0; i < 20; ++i) {
      QElapsedTimer one;
      one.start();
      if (farExchange(daemon.port, daemon.pin, pull, 100, member, server).status == 200) ++answered;
      slowest = std::max(slowest, one.elapsed());
    }
    std::printf(
        "%d connexions %s qui se reconnectent (%d ouvertes en %.1f s) : le membre à 100 ms a eu %d réponses "
        "sur 20, la plus lente en %lld ms\n",
        count, ipv6 ? "d'un /64 IPv6" : "d'un /16 IPv4", flood.opened() - before, double(clock.elapsed()) / 1000.0,
        answered, slowest);
  }
  return daemon.stop() ? 0 : 1;
}
