#include "platform/dns_sd_fake.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

// The fake stands in for the network in the linking tests, so it must behave as the daemon does where they rely
// on it: a browser sees only its type, an update replaces the record, a gone endpoint drops out.
TEST(FakeDnsSd, EndpointsSeeEachOthersAnnouncementsAsADaemonWouldTellThem) {
  FakeDnsSdNetwork network;
  FakeDnsSd a(network);
  auto b = std::make_unique<FakeDnsSd>(network);
  a.browse("_x._tcp");
  QSignalSpy changed(&a, &DnsSd::servicesChanged);
  ASSERT_TRUE(b->announce(QStringLiteral("Poste B"), "_x._tcp", "\x03k=1"));
  network.put(QStringLiteral("Autre type"), "_y._tcp", "\x03k=2");
  EXPECT_TRUE(changed.isEmpty()) << "answers come through the event loop";
  settle();
  EXPECT_GE(changed.size(), 1);
  EXPECT_EQ(a.services(), (QList<DnsSd::Service>{{QStringLiteral("Poste B"), "\x03k=1"}}));

  ASSERT_TRUE(b->announce(QStringLiteral("Poste B"), "_x._tcp", "\x03k=3"));
  settle();
  EXPECT_EQ(a.services(), (QList<DnsSd::Service>{{QStringLiteral("Poste B"), "\x03k=3"}}));
  EXPECT_EQ(b->announcedName(), QStringLiteral("Poste B"));

  b->setDown(true);
  EXPECT_FALSE(b->announce(QStringLiteral("Poste C"), "_x._tcp", "\x03k=4"));
  b.reset();
  settle();
  EXPECT_TRUE(a.services().isEmpty());
}

namespace {

// A system bus and an avahi-daemon of the test's own, on one end of a veth pair of the private host's network.
class OwnAvahi {
 public:
  explicit OwnAvahi(const QString& dir) : dir_(dir) {}
  ~OwnAvahi() {
    for (QProcess* p : {&avahi_, &bus_}) {
      if (p->state() == QProcess::NotRunning) continue;
      ::kill(pid_t(p->processId()), SIGCONT);
      p->terminate();
      if (!p->waitForFinished(5000)) p->kill();
      p->waitForFinished(5000);
    }
  }

  bool start() {
    using vantel::test::runProgram;
    for (const QStringList& step : QList<QStringList>{{"link", "add", "vtl0", "type", "veth", "peer", "name", "vtl1"},
                                                      {"addr", "add", "10.78.0.1/24", "dev", "vtl0"},
                                                      {"link", "set", "vtl1", "up"},
                                                      {"link", "set", "vtl0", "up"}})
      if (runProgram(QStringLiteral("/usr/sbin/ip"), step, nullptr, 10'000) != 0) return false;
    const QString socket = dir_ + QStringLiteral("/bus");
    if (!vantel::test::writeFile(
            dir_ + QStringLiteral("/bus.conf"),
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>system</type>"
            "<listen>unix:path=" +
                socket.toUtf8() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n") ||
        !vantel::test::writeFile(dir_ + QStringLiteral("/avahi.conf"),
                                 "[server]\nhost-name=vtl-test\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=vtl0\n"
                                 "enable-dbus=yes\n[publish]\npublish-hinfo=no\npublish-workstation=no\n"))
      return false;
    bus_.start(QStringLiteral("/usr/bin/dbus-daemon"), {"--nofork", "--config-file=" + dir_ + "/bus.conf"});
    if (!bus_.waitForStarted(5000) || !vantel::test::waitUntil([&] { return QFile::exists(socket); }, 10'000))
      return false;
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).toUtf8());
    QDir().mkpath(QStringLiteral("/run/avahi-daemon"));
    avahi_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    avahi_.start(QStringLiteral("/usr/sbin/avahi-daemon"),
                 {"-f", dir_ + "/avahi.conf", "--no-drop-root", "--no-chroot", "--no-rlimits"});
    return avahi_.waitForStarted(5000);
  }
  // The daemon stops answering, as one that hangs or is swamped does; its requests wait on the bus.
  void hang() { ::kill(pid_t(avahi_.processId()), SIGSTOP); }
  void wake() { ::kill(pid_t(avahi_.processId()), SIGCONT); }

 private:
  QString dir_;
  QProcess bus_;
  QProcess avahi_;
};

bool seen(const DnsSd& d, const QString& name, const QByteArray& txt) {
  const QList<DnsSd::Service> services = d.services();
  return std::any_of(services.cbegin(), services.cend(),
                     [&](const DnsSd::Service& s) { return s.name == name && s.txt == txt; });
}

// Our own daemon, « Poste A » announced by `a` (asked again until the daemon has it, as the linking does at each
// refresh) and seen by `b`'s browse.
struct AnnouncedPair {
  explicit AnnouncedPair(const QString& dir) : daemon(dir) {}
  bool start() {
    if (!daemon.start()) return false;
    a = DnsSd::system();
    b = DnsSd::system();
    if (!vantel::test::waitUntil(
            [&] {
              a->announce(QStringLiteral("Poste A"), type, "\x03k=1");
              return a->announcedName() == QStringLiteral("Poste A");
            },
            20'000))
      return false;
    b->browse(type);
    return vantel::test::waitUntil([&] { return seen(*b, QStringLiteral("Poste A"), "\x03k=1"); }, 30'000);
  }
  const QByteArray type = "_vtltest._tcp";
  OwnAvahi daemon;
  std::unique_ptr<DnsSd> a, b;
};

}  // namespace

// Every request to avahi-daemon is a round trip on the bus, which waits up to 25 s for a daemon that hangs: none of
// them may hold the window. What was asked meanwhile is done once the daemon answers again.
TEST(AvahiDnsSd, ADaemonThatHangsNeverHoldsTheMainThreadAndItsAnswersComeAfter) {
  using namespace vantel::test;
  if (!isRoot()) GTEST_SKIP() << "the daemon runs in a network of its own";
  for (const char* tool : {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/sbin/ip"})
    if (!QFileInfo(QString::fromLatin1(tool)).isExecutable()) GTEST_SKIP() << tool << " is missing";
  if (!insidePrivateHost()) {
    ASSERT_EQ(runInPrivateHost(240'000), 0);
    return;
  }
  AnnouncedPair pair(makeTempDir(QStringLiteral("avahi")));
  ASSERT_TRUE(pair.start());
  OwnAvahi& daemon = pair.daemon;
  const QByteArray& type = pair.type;
  auto& a = pair.a;
  auto& b = pair.b;

  daemon.hang();
  // Each step is timed on the main thread: the daemon's silence must cost it nothing.
  QElapsedTimer held;
  const auto quick = [&](const char* step, const std::function<void()>& call) {
    held.start();
    call();
    QCoreApplication::processEvents();
    EXPECT_LT(held.elapsed(), 2000) << step;
  };
  auto c = DnsSd::system();
  quick("a new browse", [&] { c->browse(type); });
  quick("a changed announcement", [&] { a->announce(QStringLiteral("Poste A"), type, "\x03k=2"); });
  auto d = DnsSd::system();
  quick("a new announcement", [&] { d->announce(QStringLiteral("Poste D"), type, "\x03k=4"); });
  auto e = DnsSd::system();
  quick("an announcement and a browse", [&] {
    e->browse(type);
    e->announce(QStringLiteral("Poste E"), type, "\x03k=5");
  });
  quick("an end", [&] { e.reset(); });
  QElapsedTimer loop;
  loop.start();
  int turns = 0;
  while (loop.elapsed() < 1500) {
    held.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_LT(held.elapsed(), 1000) << "the event loop at turn " << turns;
    ++turns;
  }

  daemon.wake();
  EXPECT_TRUE(waitUntil([&] { return seen(*c, QStringLiteral("Poste A"), "\x03k=2"); }, 60'000));
  EXPECT_TRUE(waitUntil([&] { return seen(*b, QStringLiteral("Poste D"), "\x03k=4"); }, 60'000));
  EXPECT_TRUE(seen(*b, QStringLiteral("Poste A"), "\x03k=2"));
  EXPECT_EQ(d->announcedName(), QStringLiteral("Poste D"));
}

// The library holds a request's lock through each of its round trips. A change of the announced record waits on
// a daemon that hangs; any message on the bus meanwhile (another program joining it) makes that announcement's
// socket readable: reading it then would hold the main thread on the lock until the daemon answers.
TEST(AvahiDnsSd, AChangedRecordWaitingOnAHungDaemonNeverHoldsTheMainThread) {
  using namespace vantel::test;
  if (!isRoot()) GTEST_SKIP() << "the daemon runs in a network of its own";
  for (const char* tool : {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/sbin/ip", "/usr/bin/dbus-send"})
    if (!QFileInfo(QString::fromLatin1(tool)).isExecutable()) GTEST_SKIP() << tool << " is missing";
  if (!insidePrivateHost()) {
    ASSERT_EQ(runInPrivateHost(240'000), 0);
    return;
  }
  AnnouncedPair pair(makeTempDir(QStringLiteral("avahi")));
  ASSERT_TRUE(pair.start());
  OwnAvahi& daemon = pair.daemon;
  const QByteArray& type = pair.type;
  auto& a = pair.a;
  auto& b = pair.b;

  daemon.hang();
  // The bus tells every client of a program that comes and goes; the main thread reads nothing meanwhile, so the
  // announcement's socket is still readable when the change is asked, and the change has its lock when the event
  // loop turns. The pauses only set that order: however they fall, the event loop must stay free.
  ASSERT_EQ(runProgram(QStringLiteral("/usr/bin/dbus-send"),
                       {QStringLiteral("--system"), QStringLiteral("--dest=org.freedesktop.DBus"),
                        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.GetId")},
                       nullptr, 10'000),
            0);
  QThread::msleep(300);
  a->announce(QStringLiteral("Poste A"), type, "\x03k=2");
  QThread::msleep(300);
  QElapsedTimer loop;
  loop.start();
  while (loop.elapsed() < 1500) {
    QElapsedTimer held;
    held.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_LT(held.elapsed(), 1000) << "the event loop waited on the daemon";
  }

  daemon.wake();
  EXPECT_TRUE(waitUntil([&] { return seen(*b, QStringLiteral("Poste A"), "\x03k=2"); }, 60'000));
}
