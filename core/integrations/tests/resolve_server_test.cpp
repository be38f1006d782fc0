// The project server as this computer sees it: which hosts from another computer's file are let through, the six
// link states and their texts, the addresses offered, where the server and Resolve are found, the probe.
#include "core/integrations/davinci_link.h"
#include "core/integrations/resolve_server_host.h"
#include "core/integrations/resolve_server_probe.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using vantel::test::makeTempDir;
using vantel::test::writeFile;

TEST(ResolveServerHost, OnlyHostNamesAndAddressesPass) {
  // Accepted forms are dotted IPv4, IPv6 with `::`, single labels and dotted names; capitals and
  // inner dashes are allowed.
  for (const char* good : {"169.254.12.34", "10.0.0.1", "127.0.0.1", "central", "central.local", "mac-mini.lan",
                           "fe80::1", "::1", "2001:db8::42", "A1"})
    EXPECT_TRUE(ResolveServerHost::isValid(QString::fromUtf8(good))) << good;
  const QStringList hostile{
      QString(),
      QStringLiteral(" 10.0.0.1"),
      QStringLiteral("10.0.0.1 "),
      QStringLiteral("10.0.0.1\nserverLibrary=x"),
      QStringLiteral("central\r"),
      QStringLiteral("-oProxyCommand=touch /tmp/x"),
      QStringLiteral("central;rm -rf ~"),
      QStringLiteral("$(reboot)"),
      QStringLiteral("`id`"),
      QStringLiteral("host name"),
      QStringLiteral("10.0.0.1:5432"),
      QStringLiteral("../../etc/passwd"),
      QStringLiteral("a\"b"),
      QStringLiteral("-central"),
      QStringLiteral("central-"),
      QStringLiteral("central..local"),
      QStringLiteral(".central"),
      QStringLiteral("256.1.1.1"),
      QStringLiteral("010.0.0.1"),  // octal to some readers
      QStringLiteral("10.0.1"),
      QStringLiteral("1.2.3.4.5"),
      QStringLiteral("centrál"),
      QString(QStringLiteral("central")) + QChar(0) + QStringLiteral("evil"),
      QString(300, QLatin1Char('a')),
      QString(64, QLatin1Char('b')) + QStringLiteral(".lan"),
  };
  // The last three entries test the whole length of the string: a zero character in the middle,
  // where a C string would end after "central", then 300 characters, then a label of 64 where DNS
  // allows 63.
  for (const QString& h : hostile) EXPECT_FALSE(ResolveServerHost::isValid(h)) << h.toStdString();
}

TEST(ResolveServerHost, AStatusHandsOverOnlyWhatPassesTheChecks) {
  struct Case {
    QJsonObject status;
    ResolveServerHost::Published expected;
  };
  // Each field is judged alone: a host with a line break is dropped while its library is kept. A
  // number or null counts as absent, and a library name that is blank, contains a line break or
  // has 121 characters is dropped too.
  const QList<Case> cases{
      {{{"resolveHost", "169.254.1.2"}, {"resolveLibrary", "Tournage"}},
       {QStringLiteral("169.254.1.2"), QStringLiteral("Tournage")}},
      {{{"resolveHost", "1.2.3.4\nx"}, {"resolveLibrary", "Tournage"}}, {std::nullopt, QStringLiteral("Tournage")}},
      {{{"resolveHost", 12}, {"resolveLibrary", "Lib\nserverHost: evil"}}, {}},
      {{{"resolveLibrary", "   "}}, {}},
      {{{"resolveLibrary", QString(121, QLatin1Char('x'))}}, {}},
      {{{"resolveHost", QJsonValue::Null}}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveServerHost::fromStatus(c.status), c.expected);
}

TEST(DaVinciLink, SixStatesFromTheRoleAndTheProbe) {
  using K = DaVinciLink::Kind;
  using R = DaVinciLink::Role;
  const QString lib = QStringLiteral("Vantel");
  struct Case {
    R role;
    bool installed;
    // Three values: true and false are probe results, and empty means no probe has answered yet.
    std::optional<bool> reachable;
    std::optional<QString> published;
    K kind;
    QString host;
  };
  // For `alone` the role settles it, even with a server reachable and a host published. A
  // `monteur` depends on the published host, which stays in the result when unreachable so the
  // text can name it. A `central` uses its own loopback address, and a successful probe outweighs
  // a program that was not found: `installed` false with `reachable` true is still connected.
  const QList<Case> cases{
      {R::alone, true, true, QStringLiteral("10.0.0.2"), K::alone, {}},
      {R::monteur, false, true, std::nullopt, K::noServer, {}},
      {R::monteur, false, true, QString(), K::noServer, {}},  // empty counts as none
      {R::monteur, false, true, QStringLiteral("10.0.0.2"), K::connected, QStringLiteral("10.0.0.2")},
      {R::monteur, false, std::nullopt, QStringLiteral("10.0.0.2"), K::unreachable, QStringLiteral("10.0.0.2")},
      {R::monteur, true, false, QStringLiteral("10.0.0.2"), K::unreachable, QStringLiteral("10.0.0.2")},
      {R::central, false, true, std::nullopt, K::connected, QStringLiteral("127.0.0.1")},
      {R::central, true, std::nullopt, std::nullopt, K::notRunning, {}},  // never connected before a probe
      {R::central, false, std::nullopt, std::nullopt, K::notInstalled, {}},
      {R::central, true, false, std::nullopt, K::notRunning, {}},
  };
  for (const Case& c : cases) {
    const DaVinciLink link = DaVinciLink::state(c.role, c.installed, c.reachable, c.published, lib);
    EXPECT_EQ(link.kind, c.kind) << int(c.role);
    EXPECT_EQ(link.host, c.host);
    EXPECT_EQ(link.isConnected(), c.kind == K::connected);
    // The library name is promised only for a connected link, so the other states are not checked
    // for it.
    if (link.isConnected()) {
      EXPECT_EQ(link.library, lib);
    }
  }
}

TEST(DaVinciLink, EachStateHasItsLightTitleLineAndButtons) {
  using K = DaVinciLink::Kind;
  using L = DaVinciLink::Light;
  using B = DaVinciLink::Button;
  struct Case {
    // Built directly in the order kind, host, library, so the texts are tested apart from the
    // rules that choose a state.
    DaVinciLink link;
    L light;
    QString title;
    QString line;
    QList<B> buttons;
    // Empty means there is no shared server to judge, which goes with the `off` light; false goes
    // with `warn` and true with `ok`.
    std::optional<bool> linkOk;
  };
  // The buttons follow from what can be done: a missing server can be downloaded, a closed one
  // opened, and the states other than connected and alone offer a new check.
  const QList<Case> cases{
      {{K::connected, QStringLiteral("127.0.0.1"), QStringLiteral("Plateau")},
       L::ok,
       QStringLiteral("DaVinci connecté : une bibliothèque pour tous"),
       QStringLiteral("Bibliothèque « Plateau ». Rien ne sort du réseau local."),
       {},
       true},
      {{K::unreachable, QStringLiteral("10.1.2.3"), {}},
       L::warn,
       QStringLiteral("Serveur DaVinci injoignable"),
       QStringLiteral("Annoncé (10.1.2.3) mais injoignable : même réseau ? serveur ouvert ?"),
       {B::check},
       false},
      {{K::notInstalled, {}, {}},
       L::warn,
       QStringLiteral("Serveur DaVinci pas installé"),
       QStringLiteral("App gratuite de Blackmagic, à installer une fois sur cet ordinateur."),
       {B::download, B::check},
       false},
      {{K::notRunning, {}, {}},
       L::warn,
       QStringLiteral("Serveur DaVinci fermé"),
       QStringLiteral("Ouvre-le et laisse-le ouvert : les postes le trouvent tout seuls."),
       {B::openServer, B::check},
       false},
      {{K::noServer, {}, {}},
       L::off,
       QStringLiteral("Pas de serveur DaVinci : chacun sa bibliothèque"),
       QStringLiteral("Pour partager un montage : exporte la timeline (.drt) ou le projet (.drp)."),
       {B::check},
       std::nullopt},
      {{K::alone, {}, {}},
       L::off,
       QStringLiteral("Cet ordinateur seul : sa bibliothèque"),
       QStringLiteral("Une bibliothèque à plusieurs : choisis « ordinateur central » ou « poste » au démarrage."),
       {},
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.link.light(), c.light) << c.title.toStdString();
    EXPECT_EQ(c.link.title(), c.title);
    EXPECT_EQ(c.link.line(), c.line);
    EXPECT_EQ(c.link.buttons(), c.buttons) << c.title.toStdString();
    EXPECT_EQ(c.link.linkOk(), c.linkOk) << c.title.toStdString();
  }
}

TEST(ResolveServerProbe, AddressesKeepIPv4OfRealLinksInOrder) {
  using I = ResolveServerProbe::Interface;
  // Each entry is a name, whether the address is IPv4, and the address. Loopback and the tunnel
  // names `utun3`, `tun0` and `wg0` are left out, as are IPv6 and empty addresses. An interface
  // such as `en7`, whose kind is not recognised, is still offered under its own name.
  const QList<I> interfaces{
      {QStringLiteral("lo"), true, QStringLiteral("127.0.0.1")},
      {QStringLiteral("lo0"), true, QStringLiteral("127.0.0.1")},
      {QStringLiteral("enp3s0"), true, QStringLiteral("192.168.1.20")},
      {QStringLiteral("enp3s0"), false, QStringLiteral("fe80::1")},
      {QStringLiteral("thunderbolt0"), true, QStringLiteral("169.254.3.4")},
      {QStringLiteral("bridge0"), true, QStringLiteral("169.254.5.6")},
      {QStringLiteral("utun3"), true, QStringLiteral("10.8.0.1")},
      {QStringLiteral("tun0"), true, QStringLiteral("10.9.0.1")},
      {QStringLiteral("wg0"), true, QStringLiteral("10.10.0.1")},
      {QStringLiteral("en7"), true, QStringLiteral("10.0.0.7")},
      {QStringLiteral("en7"), true, QStringLiteral("10.0.0.7")},     // equal entries are not merged
      {QStringLiteral("eth1"), true, QString()},                     // conversion failed
      {QStringLiteral("wlp2s0"), false, QStringLiteral("fe80::2")},  // IPv6 only
      {QStringLiteral("en0"), true, QStringLiteral("192.168.1.30")},
  };
  const QList<ResolveServerProbe::Address> expected{
      {QStringLiteral("Ethernet ou Wi-Fi"), QStringLiteral("192.168.1.20")},
      {QStringLiteral("Câble Thunderbolt"), QStringLiteral("169.254.3.4")},
      {QStringLiteral("Câble Thunderbolt"), QStringLiteral("169.254.5.6")},
      {QStringLiteral("Réseau (en7)"), QStringLiteral("10.0.0.7")},
      {QStringLiteral("Réseau (en7)"), QStringLiteral("10.0.0.7")},
      {QStringLiteral("Ethernet ou Wi-Fi"), QStringLiteral("192.168.1.30")},
  };
  // List equality also checks the order, which must follow the input without sorting.
  EXPECT_EQ(ResolveServerProbe::addresses(interfaces), expected);
  // Without an argument the real interfaces of the machine are read, so nothing can be expected
  // beyond the absence of loopback; an empty list passes too.
  for (const auto& a : ResolveServerProbe::addresses()) EXPECT_NE(a.ip, QStringLiteral("127.0.0.1"));
}

TEST(ResolveServerProbe, TheServerIsFoundOnlyAsAnExecutableProgram) {
  struct Case {
    QString path;
    bool executable;
    bool found;
  };
  // The paths are relative because they are placed under a temporary root that stands in for `/`.
  const QList<Case> cases{
      {QString(), false, false},
      {QStringLiteral("usr/lib/postgresql/15/bin/postgres"), true, true},
      {QStringLiteral("usr/lib/postgresql/15/bin/postgres"), false, false},  // not a program
      {QStringLiteral("usr/lib/postgresql/15/bin/psql"), true, false},       // the client alone
      {QStringLiteral("usr/pgsql-16/bin/postgres"), true, true},
      {QStringLiteral("usr/local/pgsql/bin/postgres"), true, true},
      {QStringLiteral("usr/bin/postgres"), true, true},
  };
  for (const Case& c : cases) {
    // A new root per case keeps a `postgres` created for one case from being found in the next.
    const QString root = makeTempDir(QStringLiteral("pgroot"));
    if (!c.path.isEmpty()) {
      const QString file = root + QLatin1Char('/') + c.path;
      ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
      ASSERT_TRUE(writeFile(file, "#!/bin/sh\n"));
      // Permissions are set in both cases, so the result does not depend on the mode `writeFile`
      // leaves.
      QFile(file).setPermissions(c.executable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                              : QFileDevice::ReadOwner);
    }
    EXPECT_EQ(ResolveServerProbe::projectServerInstalled(root), c.found) << c.path.toStdString();
  }
}

TEST(ResolveServerProbe, TheServerIsStartedThroughItsServiceWhenThereIsOne) {
  struct Case {
    QStringList files;
    // An empty command means the server cannot be started from here.
    QStringList command;
  };
  const QString start = QStringLiteral("start");
  // Both `systemctl` and a unit file are needed; either one alone gives no command. With units for
  // 15 and 16 present, 16 is started. The program is returned as an absolute path without the test
  // root, and as `/bin/systemctl` when it exists only there.
  const QList<Case> cases{
      {{}, {}},
      {{QStringLiteral("usr/bin/systemctl")}, {}},                      // no unit
      {{QStringLiteral("lib/systemd/system/postgresql.service")}, {}},  // no systemctl
      {{QStringLiteral("usr/bin/systemctl"), QStringLiteral("lib/systemd/system/postgresql.service")},
       {QStringLiteral("/usr/bin/systemctl"), start, QStringLiteral("postgresql.service")}},
      {{QStringLiteral("bin/systemctl"), QStringLiteral("usr/lib/systemd/system/postgresql-15.service"),
        QStringLiteral("usr/lib/systemd/system/postgresql-16.service")},
       {QStringLiteral("/bin/systemctl"), start, QStringLiteral("postgresql-16.service")}},
  };
  for (const Case& c : cases) {
    const QString root = makeTempDir(QStringLiteral("units"));
    for (const QString& f : c.files) {
      // The same steps prepare `systemctl` and the unit files; the execute bit matters for the
      // former.
      const QString file = root + QLatin1Char('/') + f;
      ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
      ASSERT_TRUE(writeFile(file, "x"));
      QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(ResolveServerProbe::openServerCommand(root), c.command) << c.files.join(u' ').toStdString();
  }
}

TEST(ResolveServerProbe, ResolveRunsWhenAProcessIsItsProgram) {
  const auto proc = [](const QList<QPair<QString, QByteArray>>& processes) {
    QString root = makeTempDir(QStringLiteral("proc"));
    for (const auto& [pid, cmdline] : processes) {
      QDir().mkpath(root + QLatin1Char('/') + pid);
      writeFile(root + QLatin1Char('/') + pid + QStringLiteral("/cmdline"), cmdline);
    }
    return root;
  };
  EXPECT_FALSE(ResolveServerProbe::resolveRunning(proc({})));
  // Only the first argument names the program, so vim opened on Resolve's path does not count, and
  // `resolvectl` merely begins with the same letters. The byte counts are explicit because
  // `QByteArray` would otherwise stop at the first zero byte.
  EXPECT_FALSE(ResolveServerProbe::resolveRunning(
      proc({{QStringLiteral("12"), QByteArray("/usr/bin/vim\0/opt/resolve/bin/resolve", 38)},
            {QStringLiteral("self"), QByteArray("/opt/resolve/bin/resolve\0", 25)},  // not a process number
            {QStringLiteral("13"), QByteArray("/usr/bin/resolvectl\0", 20)}})));
  // One matching process among others is enough, and arguments after the program path do not
  // matter.
  EXPECT_TRUE(ResolveServerProbe::resolveRunning(
      proc({{QStringLiteral("12"), QByteArray("/usr/bin/vim\0", 13)},
            {QStringLiteral("40"), QByteArray("/opt/resolve/bin/resolve\0-nogui", 31)}})));
}

TEST(ResolveServerProbe, AListeningPortAnswersAClosedOneDoesNotAndABadHostIsNotTried) {
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  // Zero initialisation leaves the port at 0, which asks the system for any free port, so the test
  // cannot collide with a real server.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(server, 4), 0);
  socklen_t size = sizeof at;
  // Reads back the port the system chose; it arrives in network byte order, hence `ntohs` below.
  getsockname(server, reinterpret_cast<sockaddr*>(&at), &size);
  const quint16 open = ntohs(at.sin_port);
  // No `accept` is needed: the system completes the connection for a listening socket by itself.
  EXPECT_TRUE(ResolveServerProbe::probe(QStringLiteral("127.0.0.1"), open));
  // Must come before the next probe, which reuses this port precisely because nothing listens on
  // it any more.
  close(server);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ResolveServerProbe::probe(QStringLiteral("127.0.0.1"), open));  // refused at once
  EXPECT_FALSE(ResolveServerProbe::probe(QStringLiteral("127.0.0.1;touch /tmp/x"), open));
  // The limit covers both calls together: neither the refused port nor the invalid host may wait
  // for a network timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
