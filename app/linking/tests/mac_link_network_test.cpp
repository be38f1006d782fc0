// Two computers, each in a network namespace of its own joined by a veth pair, each with its own avahi-daemon (on
// a D-Bus of its own, its runtime folder on a private tmpfs): the real DNS-SD backend must carry one link's
// announcement to the other. Runs as root only; this program is also the computer's process (VANTEL_LINK_CHILD).
#include "app/linking/mac_link.h"

#include "core/copy/heartbeat.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

const QString kIp = QStringLiteral("/usr/sbin/ip");

// The computer's side: announce, wait until the other one is seen (with a given share, when one is named), then
// offer one more share and stay a while so that the other sees the change; each state seen is printed. Each side
// changes only after the other has shown it saw the first state, so both changes travel as updates.
int runComputer(const QStringList& plan) {
  // name; host; central or poste; share; the name expected; a share offered once it is seen; a share it shows
  MacLink link(DnsSd::system(), plan.at(1));
  MacLink::Situation s;
  s.editorName = plan.at(0);
  s.studioMode = plan.at(2) == QLatin1String("central");
  s.appShares = {plan.at(3)};
  link.setSituation(s);
  Heartbeat heartbeat;
  link.start(heartbeat, QDateTime::currentDateTimeUtc());
  QTimer again;
  QObject::connect(&again, &QTimer::timeout, &link, [&] { link.refresh(); });
  again.start(500);
  QStringList printed;
  QObject::connect(&link, &MacLink::bonjourPeersChanged, &link, [&] {
    for (const MacLink::Peer& p : link.bonjourPeers()) {
      const QString line = QStringLiteral("vu: %1|%2|%3|%4\n").arg(p.name, p.role, p.host, p.shares.join(','));
      if (printed.contains(line)) continue;
      printed << line;
      std::fputs(line.toUtf8().constData(), stdout);
      std::fflush(stdout);
    }
  });
  const auto seen = [&] {
    return std::any_of(link.bonjourPeers().cbegin(), link.bonjourPeers().cend(), [&](const MacLink::Peer& p) {
      return p.name == plan.at(4) && (plan.size() < 7 || p.shares.contains(plan.at(6)));
    });
  };
  QDeadlineTimer deadline(25'000);
  while (!deadline.hasExpired() && !seen()) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  if (!seen()) return 3;
  if (plan.size() > 5) {
    s.appShares << plan.at(5);
    link.setSituation(s);
    link.refresh();
  }
  QDeadlineTimer linger(8'000);
  while (!linger.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  return 0;
}

// The two namespaces, their buses and daemons; everything started here is ended here.
class Network {
 public:
  explicit Network(QString dir) : dir_(std::move(dir)), tag_(QStringLiteral("vtl%1").arg(::getpid() % 100000)) {}
  ~Network() {
    for (QProcess* p : processes_) {
      p->terminate();
      if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(3000);
      }
      delete p;
    }
    for (const QString& ns : namespaces_) vantel::test::runProgram(kIp, {"netns", "del", ns}, nullptr, 10'000);
  }
  QString ns(char side) const { return tag_ + QLatin1Char(side); }
  QString bus(char side) const { return dir_ + QStringLiteral("/%1/bus").arg(side); }

  bool up() {
    for (char side : {'a', 'b'}) {
      if (vantel::test::runProgram(kIp, {"netns", "add", ns(side)}, nullptr, 10'000) != 0) return false;
      namespaces_ << ns(side);
    }
    const QList<QStringList> steps = {
        {"link", "add", ns('a'), "type", "veth", "peer", "name", ns('b')},
        {"link", "set", ns('a'), "netns", ns('a')},
        {"link", "set", ns('b'), "netns", ns('b')},
        {"-n", ns('a'), "addr", "add", "10.77.0.1/24", "dev", ns('a')},
        {"-n", ns('b'), "addr", "add", "10.77.0.2/24", "dev", ns('b')},
        {"-n", ns('a'), "link", "set", ns('a'), "up"},
        {"-n", ns('b'), "link", "set", ns('b'), "up"},
        {"-n", ns('a'), "link", "set", "lo", "up"},
        {"-n", ns('b'), "link", "set", "lo", "up"},
    };
    for (const QStringList& step : steps)
      if (vantel::test::runProgram(kIp, step, nullptr, 10'000) != 0) return false;
    for (char side : {'a', 'b'})
      if (!daemons(side)) return false;
    return true;
  }

  QProcess* start(const QString& program, const QStringList& args) {
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(program, args);
    processes_ << p;
    return p->waitForStarted(5000) ? p : nullptr;
  }

 private:
  bool daemons(char side) {
    const QString here = dir_ + QLatin1Char('/') + QLatin1Char(side);
    const QByteArray busConfig =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>system</type><listen>unix:"
        "path=" +
        bus(side).toUtf8() +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
        "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    const QByteArray avahiConfig = "[server]\nhost-name=" + ns(side).toUtf8() +
                                   "\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=" + ns(side).toUtf8() +
                                   "\nenable-dbus=yes\n[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    if (!vantel::test::writeFile(here + QStringLiteral("/bus.conf"), busConfig) ||
        !vantel::test::writeFile(here + QStringLiteral("/avahi.conf"), avahiConfig))
      return false;
    if (!start(QStringLiteral("/usr/bin/dbus-daemon"), {"--nofork", "--config-file=" + here + "/bus.conf"}))
      return false;
    if (!vantel::test::waitUntil([&] { return QFile::exists(bus(side)); }, 5000)) return false;
    const QString line = QStringLiteral(
                             "mount -t tmpfs none /run && mkdir -p /run/avahi-daemon && "
                             "DBUS_SYSTEM_BUS_ADDRESS=unix:path=%1 exec /usr/sbin/avahi-daemon -f %2 --no-drop-root "
                             "--no-chroot --no-rlimits")
                             .arg(bus(side), here + QStringLiteral("/avahi.conf"));
    QProcess* avahi = start(kIp, {"netns", "exec", ns(side), "/usr/bin/unshare", "-m", "/bin/sh", "-c", line});
    if (!avahi) return false;
    // Ready once it owns its name on the bus.
    return vantel::test::waitUntil(
        [&] {
          QByteArray out;
          vantel::test::runProgram(QStringLiteral("/usr/bin/env"),
                                   {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus(side), "/usr/bin/avahi-browse", "-at"},
                                   &out, 3000);
          return avahi->state() == QProcess::Running && !out.contains("Failed");
        },
        10'000);
  }

  QString dir_;
  QString tag_;
  QStringList namespaces_;
  QList<QProcess*> processes_;
};

}  // namespace

TEST(MacLinkNetwork, TwoComputersOnTheirOwnNetworksSeeEachOthersAnnouncement) {
  if (const QByteArray child = qgetenv("VANTEL_LINK_CHILD"); !child.isEmpty()) {
    const int rc = runComputer(QString::fromUtf8(child).split(QLatin1Char(';')));
    std::fflush(stdout);
    ::_exit(rc);
  }
  if (!vantel::test::isRoot()) GTEST_SKIP() << "network namespaces need root";
  if (!QFile::exists(QStringLiteral("/usr/sbin/avahi-daemon"))) GTEST_SKIP() << "avahi-daemon is not installed";

  Network network(vantel::test::makeTempDir());
  ASSERT_TRUE(network.up());
  const QString self = QCoreApplication::applicationFilePath();
  const auto computer = [&](char side, const QString& plan) {
    return network.start(kIp, {"netns", "exec", network.ns(side), "/usr/bin/env",
                               "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + network.bus(side), "VANTEL_LINK_CHILD=" + plan,
                               self, "--gtest_filter=MacLinkNetwork.*"});
  };
  QProcess* central =
      computer('a', QStringLiteral("Régie;regie.local;central;Vantel-Reseau;Camille;SSD Bleu;Régie vue"));
  QProcess* poste = computer('b', QStringLiteral("Camille;poste-1.local;poste;SSD A|B;Régie;Régie vue"));
  ASSERT_TRUE(central && poste);
  ASSERT_TRUE(central->waitForFinished(50'000));
  ASSERT_TRUE(poste->waitForFinished(15'000));
  const QString seenByCentral = QString::fromUtf8(central->readAllStandardOutput());
  const QString seenByPoste = QString::fromUtf8(poste->readAllStandardOutput());
  EXPECT_EQ(central->exitCode(), 0) << central->readAllStandardError().toStdString();
  EXPECT_EQ(poste->exitCode(), 0) << poste->readAllStandardError().toStdString();
  EXPECT_TRUE(seenByCentral.contains(QStringLiteral("vu: Camille|poste|poste-1.local|SSD A|B,Régie vue\n")))
      << seenByCentral.toStdString();
  // The change of the central's shares reaches the poste as an update of the same announcement.
  const qsizetype before = seenByPoste.indexOf(QStringLiteral("vu: Régie|central|regie.local|Vantel-Reseau\n"));
  const qsizetype after = seenByPoste.indexOf(QStringLiteral("vu: Régie|central|regie.local|Vantel-Reseau,SSD Bleu\n"));
  EXPECT_GE(before, 0) << seenByPoste.toStdString();
  EXPECT_GT(after, before) << seenByPoste.toStdString();
}
