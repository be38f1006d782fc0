// Two computers on networks of their own, each with its own avahi-daemon: the system's DNS-SD carries one
// computer's team beacon to the other, and its withdrawal too. Runs as root only; this program is also each
// computer's process (VANTEL_BEACON_CHILD).
#include "app/linking/tests/link_network.h"
#include "app/team/team_beacon.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cstdio>

#include <unistd.h>

namespace {

const QString kPin = QString(64, u'c');

// Returns in silence when the time runs out, so callers test the condition again afterwards. With
// a condition that is always false it is a pause during which Qt events are still handled.
void waitFor(const std::function<bool()>& condition, int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired() && !condition()) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

// "annonce": announce, stay, withdraw, stay. "cherche": print what is found, until it has gone again.
int runComputer(const QString& role) {
  // The result becomes the process's exit code: 2 when the announcement did not start, 3 when
  // nothing was found in 25 s, 4 when what was found never went, 0 on success.
  TeamBeacon beacon;
  if (role == QLatin1String("annonce")) {
    beacon.announce(QUrl(QStringLiteral("https://10.77.0.1:8791")), kPin, QStringLiteral("Léa (régie)"));
    if (!beacon.announcing()) return 2;
    // The announcement stays up 12 s for the seeker to find it, then the process lives 6 s more so
    // that the withdrawal can travel before it exits.
    waitFor([] { return false; }, 12'000);
    beacon.withdraw();
    waitFor([] { return false; }, 6'000);
    return 0;
  }
  QObject::connect(&beacon, &TeamBeacon::foundChanged, &beacon, [&] {
    const QString line = beacon.found() ? QStringLiteral("vu: %1|%2|%3\n")
                                              .arg(beacon.found()->name, beacon.found()->server.toString(),
                                                   beacon.found()->pin.value_or(QString()))
                                        : QStringLiteral("parti\n");
    std::fputs(line.toUtf8().constData(), stdout);
    // Standard output is a pipe here and would be buffered; flushing hands over each line as it
    // happens.
    std::fflush(stdout);
  });
  beacon.search(true);
  waitFor([&] { return beacon.found().has_value(); }, 25'000);
  if (!beacon.found()) return 3;
  waitFor([&] { return !beacon.found().has_value(); }, 25'000);
  return beacon.found() ? 4 : 0;
}

}  // namespace

TEST(TeamBeaconNetwork, AnotherComputerFindsTheDirectoryAndSeesItGo) {
  // Must come before the skips and the network set-up: a child runs this same test through the
  // filter, and without this branch it would build a network and start children of its own.
  if (const QByteArray child = qgetenv("VANTEL_BEACON_CHILD"); !child.isEmpty()) {
    const int rc = runComputer(QString::fromUtf8(child));
    // _exit() does not flush stdio, and it also ends the process before the test framework can
    // replace the exit code with its own.
    std::fflush(stdout);
    ::_exit(rc);
  }
  if (!vantel::test::isRoot()) GTEST_SKIP() << "network namespaces need root";
  if (!QFile::exists(QStringLiteral("/usr/sbin/avahi-daemon"))) GTEST_SKIP() << "avahi-daemon is not installed";

  vantel::test::LinkNetwork network(vantel::test::makeTempDir());
  ASSERT_TRUE(network.up());
  const QString self = QCoreApplication::applicationFilePath();
  // Runs this same program inside one side's network namespace, with that side's system bus and
  // the role passed through env.
  const auto computer = [&](char side, const QString& role) {
    return network.start(vantel::test::kIp,
                         {"netns", "exec", network.ns(side), "/usr/bin/env",
                          "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + network.bus(side), "VANTEL_BEACON_CHILD=" + role, self,
                          "--gtest_filter=TeamBeaconNetwork.*"});
  };
  QProcess* seeker = computer('b', QStringLiteral("cherche"));
  QProcess* announcer = computer('a', QStringLiteral("annonce"));
  ASSERT_TRUE(seeker && announcer);
  // The announcer needs about 18 s of its 40. The seeker, already running by then, gets up to 20 s
  // more to notice the departure.
  ASSERT_TRUE(announcer->waitForFinished(40'000));
  ASSERT_TRUE(seeker->waitForFinished(20'000));
  // The child's own lines, without the test framework's.
  QStringList seen;
  for (const QString& line : QString::fromUtf8(seeker->readAllStandardOutput()).split(u'\n'))
    if (line.startsWith(QLatin1String("vu: ")) || line == QLatin1String("parti")) seen << line;
  EXPECT_EQ(announcer->exitCode(), 0) << announcer->readAllStandardError().toStdString();
  EXPECT_EQ(seeker->exitCode(), 0) << seen.join(u'\n').toStdString() << seeker->readAllStandardError().toStdString();
  // The whole list is compared, so a second sighting, a missing departure or a name whose accents
  // were damaged on the way fails the test.
  EXPECT_EQ(seen,
            (QStringList{QStringLiteral("vu: Léa (régie)|https://10.77.0.1:8791|") + kPin, QStringLiteral("parti")}))
      << seen.join(u'\n').toStdString();
}
