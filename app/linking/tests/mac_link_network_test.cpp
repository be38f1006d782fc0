// Two computers, each in a network namespace of its own joined by a veth pair, each with its own avahi-daemon (on
// a D-Bus of its own, its runtime folder on a private tmpfs): the real DNS-SD backend must carry one link's
// announcement to the other. Runs as root only; this program is also the computer's process (VANTEL_LINK_CHILD).
#include "app/linking/mac_link.h"
#include "app/linking/tests/link_network.h"

#include "core/schedule/heartbeat.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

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

using Network = vantel::test::LinkNetwork;
using vantel::test::kIp;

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
