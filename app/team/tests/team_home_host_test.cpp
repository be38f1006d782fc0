#include "app/team/team_home_host.h"

#include "core/team/team_client.h"
#include "core/team/team_home_listener.h"
#include "core/team/team_invitation.h"
#include "tests/support/absent_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>

#include <utility>

using namespace Qt::StringLiterals;
using vantel::test::waitUntil;

namespace {

const QString kHost = u"montage-2.local"_s;

quint16 freePort() { return vantel::test::freeListenPort(); }

struct Fixture {
  QString folder = vantel::test::makeTempDir(u"hote"_s);
  QStringList logged;
  std::optional<QString> tailscale;
  quint16 port = freePort();

  TeamHomeHost::Hooks hooks() {
    TeamHomeHost::Hooks h;
    h.appFolder = folder;
    h.port = port;
    h.localHost = [] { return kHost; };
    h.tailscale = [this] { return tailscale; };
    h.log = [this](const QString& line) { logged << line; };
    return h;
  }
  void seed(const TeamHomeHost::Saved& saved) {
    ASSERT_TRUE(vantel::test::writeFile(QDir(folder).filePath(TeamHomeHost::file()), saved.toJson()));
  }
  QString link(TeamHomeHost& host, const QString& publicAddress) {
    std::optional<QString> got;
    std::exception_ptr failed;
    host.enable(publicAddress, [&](const QString& l, std::exception_ptr e) {
      got = l;
      failed = std::move(e);
    });
    EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(failed) << TeamHomeHost::describe(failed).toStdString();
    return got.value_or(QString());
  }
  TeamHomeListener* listener(TeamHomeHost& host) {
    TeamHomeListener* l = nullptr;
    bool done = false;
    host.start([&](TeamHomeListener* got, const std::exception_ptr&) {
      l = got;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return l;
  }
  void run(const std::function<void(TeamHomeHost::Done)>& op) {
    bool done = false;
    op([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
};

QString portText(quint16 port) { return QString::number(port); }

}  // namespace

// Which address the others get, and which second one on the local network, from what was typed and the VPN name.
TEST(TeamHomeHost, AddressesFromTheTypedAddressAndTheVpnName) {
  struct Case {
    QString typed;
    std::optional<QString> vpn;
    QString address;
    std::optional<QString> fallback;
  } cases[] = {
      {u"  annuaire.example.fr\t"_s, {}, u"https://annuaire.example.fr:%1"_s, u"https://montage-2.local:%1"_s},
      {u"https://annuaire.example.fr:9443"_s,
       {},
       u"https://annuaire.example.fr:9443"_s,
       u"https://montage-2.local:%1"_s},
      {u"annuaire.example.fr:9443"_s, {}, u"https://annuaire.example.fr:9443"_s, u"https://montage-2.local:%1"_s},
      {{}, u"montage-2.tail1234.ts.net"_s, u"https://montage-2.tail1234.ts.net:%1"_s, u"https://montage-2.local:%1"_s},
      {{}, {}, u"https://montage-2.local:%1"_s, {}},
      {u"montage-2.local"_s, {}, u"https://montage-2.local:%1"_s, {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.tailscale = c.vpn;
    f.seed({false, c.typed});
    TeamHomeHost host(f.hooks());
    EXPECT_EQ(host.saved().publicAddress, c.typed);  // kept untrimmed
    f.run([&](auto done) { host.refreshTailscale(done); });
    const QString port = portText(f.port);
    ASSERT_TRUE(host.address()) << c.typed.toStdString();
    EXPECT_EQ(host.address()->toString(), c.address.arg(port)) << c.typed.toStdString();
    const auto fallback = host.fallbackAddress();
    EXPECT_EQ(fallback ? std::optional(fallback->toString()) : std::nullopt,
              c.fallback ? std::optional(c.fallback->arg(port)) : std::nullopt)
        << c.typed.toStdString();
    EXPECT_FALSE(host.localAddress());  // not running
  }
}

// The application folder on a disk that is not plugged in: turning hosting on fails naming the disk, and neither the
// hosting settings nor an empty directory are made in the disk's empty folder.
TEST(TeamHomeHost, HostingFailsWhileTheApplicationFoldersDiskIsNotPluggedIn) {
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  Fixture f;
  f.folder = AppPaths::appSupport();
  {
    TeamHomeHost host(f.hooks());
    std::optional<QString> got;
    std::exception_ptr failed;
    host.enable({}, [&](const QString& l, std::exception_ptr e) {
      got = l;
      failed = std::move(e);
    });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(TeamHomeHost::describe(failed), u"le disque « LIB » de la mémoire de l'app n'est pas branché"_s);
    EXPECT_FALSE(host.running());
  }
  EXPECT_EQ(disk.written(), QStringList());
}

// Hosting turned on gives a link this computer joins with; its own client reaches the directory over loopback,
// through TLS with the pin the link carries.
TEST(TeamHomeHost, HostsADirectoryItsOwnClientReaches) {
  Fixture f;
  f.tailscale = u"montage-2.tail1234.ts.net"_s;
  TeamHomeHost host(f.hooks());
  QSignalSpy running(&host, &TeamHomeHost::runningChanged);
  const QString link = f.link(host, {});
  const auto connection = TeamInvitation::parseConnection(link);
  ASSERT_TRUE(connection) << link.toStdString();
  EXPECT_EQ(connection->server.toString(), u"https://montage-2.tail1234.ts.net:"_s + portText(f.port));
  EXPECT_EQ(connection->pin, host.pin());
  EXPECT_TRUE(connection->installCode.startsWith(u"VS-"_s));
  EXPECT_TRUE(host.running());
  EXPECT_EQ(running.count(), 1);
  ASSERT_TRUE(host.localAddress());
  EXPECT_EQ(host.localAddress()->toString(), u"https://localhost:"_s + portText(f.port));

  const QString token = TeamClient::newToken();
  TeamClient client(*host.localAddress(), std::nullopt, connection->pin);
  const auto [team, role] = client.createTeam(connection->installCode, u"ordinateur-a"_s, token);
  EXPECT_FALSE(team.isEmpty());
  TeamClient member(*host.localAddress(), token, connection->pin);
  EXPECT_EQ(member.computers().size(), 1);

  // A second link keeps the same listener, with a new install code each time.
  TeamHomeListener* first = f.listener(host);
  const auto again = TeamInvitation::parseConnection(f.link(host, u"annuaire.example.fr"_s));
  ASSERT_TRUE(again);
  EXPECT_NE(again->installCode, connection->installCode);
  EXPECT_EQ(again->server.toString(), u"https://annuaire.example.fr:"_s + portText(f.port));
  EXPECT_EQ(f.listener(host), first);

  // The choice is in the state file for the next launch.
  const auto saved =
      TeamHomeHost::Saved::fromJson(vantel::test::readFile(QDir(f.folder).filePath(TeamHomeHost::file())));
  EXPECT_EQ(saved, (TeamHomeHost::Saved{true, u"annuaire.example.fr"_s}));

  // Turned off and on again: the same directory, its team and its identity.
  host.disable();
  EXPECT_FALSE(host.running());
  EXPECT_FALSE(host.localAddress());
  EXPECT_FALSE(host.saved().on);
  std::optional<std::exception_ptr> restarted;
  host.restart([&](const std::exception_ptr& e) { restarted = e; });
  ASSERT_TRUE(waitUntil([&] { return restarted.has_value(); }));
  EXPECT_FALSE(*restarted) << TeamHomeHost::describe(*restarted).toStdString();
  EXPECT_EQ(host.saved(), (TeamHomeHost::Saved{true, u"annuaire.example.fr"_s}));
  EXPECT_EQ(host.pin(), connection->pin);
  EXPECT_EQ(member.computers().size(), 1);
}

// The watchdog: a stopped listener is logged and replaced; a port held by someone else keeps the problem text up
// at every round until the port is free again.
TEST(TeamHomeHost, WatchRestartsADeadDirectoryAndReportsATakenPort) {
  Fixture f;
  f.seed({true, {}});
  {
    TeamHomeHost host(f.hooks());
    f.run([&](auto done) { host.resume(done); });
    ASSERT_TRUE(host.running());
    TeamHomeListener* dead = f.listener(host);
    f.run([&](auto done) { host.watch(done); });
    EXPECT_TRUE(f.logged.isEmpty()) << f.logged.join(u'\n').toStdString();  // alive and answering
    EXPECT_EQ(f.listener(host), dead);

    dead->stop();
    f.run([&](auto done) { host.watch(done); });
    EXPECT_EQ(f.logged, QStringList{u"Annuaire sur cet ordinateur : ne répondait plus, relancé"_s});
    EXPECT_TRUE(host.running());
    EXPECT_TRUE(TeamHomeListener::answers(f.port));
    host.disable();
  }
  // Stopped on the worker: wait for the port to be free before taking it.
  ASSERT_TRUE(waitUntil([&] { return !TeamHomeListener::answers(f.port); }));
  f.seed({true, {}});
  f.logged.clear();
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::Any, f.port));
  TeamHomeHost host(f.hooks());
  f.run([&](auto done) { host.resume(done); });
  const QString problem = u"L'annuaire de l'équipe n'a pas pu démarrer sur cet ordinateur (port "_s + portText(f.port) +
                          u" déjà pris ?). Les autres ordinateurs attendent."_s;
  EXPECT_FALSE(host.running());
  EXPECT_FALSE(host.localAddress()) << "hosting on, but down";
  EXPECT_EQ(host.problem(), problem);
  ASSERT_EQ(f.logged.size(), 1);
  EXPECT_TRUE(f.logged[0].startsWith(u"Annuaire sur cet ordinateur : démarrage impossible : "_s))
      << f.logged[0].toStdString();

  f.run([&](auto done) { host.watch(done); });
  ASSERT_EQ(f.logged.size(), 3);
  EXPECT_EQ(f.logged[1], u"Annuaire sur cet ordinateur : ne répondait plus, relancé"_s);
  EXPECT_TRUE(f.logged[2].startsWith(u"Annuaire sur cet ordinateur : démarrage impossible : "_s));
  EXPECT_EQ(host.problem(), problem);

  squatter.close();
  f.run([&](auto done) { host.watch(done); });
  EXPECT_TRUE(host.running());
  EXPECT_FALSE(host.problem());
  EXPECT_EQ(f.logged.size(), 4);
}

// Starts asked together share one listener rather than race for the port.
TEST(TeamHomeHost, StartsAskedTogetherShareOneListener) {
  Fixture f;
  TeamHomeHost host(f.hooks());
  QList<TeamHomeListener*> got;
  QList<bool> failed;
  for (int i = 0; i < 3; ++i)
    host.start([&](TeamHomeListener* l, const std::exception_ptr& e) {
      got << l;
      failed << bool(e);
    });
  ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
  EXPECT_EQ(failed, (QList<bool>{false, false, false}));
  EXPECT_NE(got[0], nullptr);
  EXPECT_EQ(got[1], got[0]);
  EXPECT_EQ(got[2], got[0]);
}

// A state file that does not read is set aside and the default taken; nothing starts.
TEST(TeamHomeHost, UnreadableStateFileIsSetAside) {
  Fixture f;
  const QString path = QDir(f.folder).filePath(TeamHomeHost::file());
  ASSERT_TRUE(vantel::test::writeFile(path, R"({"on": true})"));
  TeamHomeHost host(f.hooks());
  EXPECT_EQ(host.saved(), TeamHomeHost::Saved{});
  EXPECT_EQ(vantel::test::readFile(path + u".illisible"_s), QByteArray(R"({"on": true})"));
  ASSERT_EQ(f.logged.size(), 1);
  f.run([&](auto done) { host.resume(done); });
  EXPECT_FALSE(host.running());
}

// The VPN tool: the first executable one is asked; one that hangs is ended within its limit and gives nothing.
TEST(TeamHomeHost, TailscaleLookUp) {
  const QString dir = vantel::test::makeTempDir(u"outil"_s);
  auto tool = [&](const QString& name, const QByteArray& body) {
    QString path = QDir(dir).filePath(name);
    EXPECT_TRUE(vantel::test::writeFile(path, "#!/bin/sh\n" + body));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  };
  const QString running =
      tool(u"en-marche"_s,
           "echo '{\"BackendState\":\"Running\",\"Self\":{\"DNSName\":\"Montage-2.tail1234.ts.net.\"}}'\n");
  const QString stopped = tool(u"arrete"_s, "echo '{\"BackendState\":\"Stopped\",\"Self\":{}}'\n");
  const QString hanging = tool(u"bloque"_s, "exec sleep 60\n");
  const QString missing = QDir(dir).filePath(u"absent"_s);

  EXPECT_EQ(TeamHomeHost::lookUpTailscale({missing, running}), u"montage-2.tail1234.ts.net"_s);
  EXPECT_EQ(TeamHomeHost::lookUpTailscale({stopped, running}), std::nullopt);
  EXPECT_EQ(TeamHomeHost::lookUpTailscale({missing}), std::nullopt);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(TeamHomeHost::lookUpTailscale({hanging, running}), std::nullopt);
  EXPECT_LT(clock.elapsed(), 30000);
}

// Hosting turned off while the directory is still starting: it does not come up behind the user's back.
TEST(TeamHomeHost, TurnedOffWhileStartingStaysOff) {
  Fixture f;
  TeamHomeHost host(f.hooks());
  std::optional<std::exception_ptr> started;
  TeamHomeListener* listener = nullptr;
  host.start([&](TeamHomeListener* l, const std::exception_ptr& e) {
    listener = l;
    started = e;
  });
  host.disable();
  ASSERT_TRUE(waitUntil([&] { return started.has_value(); }));
  EXPECT_TRUE(*started);
  EXPECT_EQ(listener, nullptr);
  EXPECT_FALSE(host.running());
  EXPECT_FALSE(host.pin());
  EXPECT_TRUE(waitUntil([&] { return !TeamHomeListener::answers(f.port); }));
  // The next start is a start like any other.
  EXPECT_NE(f.listener(host), nullptr);
  EXPECT_TRUE(host.running());
}
