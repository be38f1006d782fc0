#include "app/status_page/tunnel.h"

#include "app/root/tests/model_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Stand-ins for tailscale and cloudflared, printing what the real tools print; each call is noted in a log.
class TunnelTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    log_ = tools_.filePath(QStringLiteral("calls.log"));
  }

  QString tool(const QString& name, const QString& body) {
    QString path = tools_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\necho \"" + name + " $*\" >> '" + log_ + "'\n" + body + "\n").toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
  }

  QStringList calls() {
    QFile f(log_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  Tunnel& tunnel(AppModel& m) {
    Tunnel::Services s;
    s.findTool = [this](const QString& name) -> std::optional<QString> {
      if (!present_.contains(name)) return std::nullopt;
      return tools_.filePath(name);
    };
    s.notify = [this](const QString& title, const QString&) { notices_ << title; };
    s.retryStep = 0.2;
    s.commandLimit = 1;
    s.addressLimit = 1.5;
    s.funnelLeftOn = [this] { return leftOn_; };
    s.setFunnelLeftOn = [this](bool on) { leftOn_ = on; };
    tunnel_ = std::make_unique<Tunnel>(Tunnel::Parts{m.settingsModel(), m.libraryModel()}, std::move(s));
    return *tunnel_;
  }

  void publicEvent(AppModel& m) {
    m.settingsModel().changeSettings([](AppSettings& st) {
      st.statusPagePublic = true;
      st.statusPagePort = 8766;
    });
    runningEvent(m);
  }

  template <class F>
  bool waitFor(F done, int ms = 8000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
      settle();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
  }

  QTemporaryDir tools_;
  QString log_;
  QStringList present_;
  QStringList notices_;
  bool leftOn_ = false;
  std::unique_ptr<Tunnel> tunnel_;
};

const QString statusJson = QStringLiteral(R"(echo '{"Self":{"DNSName":"regie.tail1234.ts.net."}}')");

TEST_F(TunnelTest, FunnelFirstThenOffWhenStopped) {
  AppModel& m = start();
  publicEvent(m);
  tool(QStringLiteral("tailscale"), QStringLiteral("case \"$1\" in status) ") + statusJson + QStringLiteral(";; esac"));
  tool(QStringLiteral("cloudflared"), QStringLiteral("sleep 30"));
  present_ = {QStringLiteral("tailscale"), QStringLiteral("cloudflared")};
  Tunnel& t = tunnel(m);
  t.apply();
  ASSERT_TRUE(waitFor([&] { return t.publicURL().has_value(); }));
  EXPECT_EQ(*t.publicURL(), QStringLiteral("https://regie.tail1234.ts.net"));
  EXPECT_TRUE(t.fixed());
  EXPECT_TRUE(leftOn_);
  EXPECT_EQ(calls().mid(0, 2), (QStringList{QStringLiteral("tailscale funnel --bg --yes 8766"),
                                            QStringLiteral("tailscale status --json")}));
  m.settingsModel().changeSettings([](AppSettings& st) { st.statusPagePublic = false; });
  t.apply();
  EXPECT_FALSE(t.publicURL());
  ASSERT_TRUE(waitFor([&] { return !leftOn_; }));
  EXPECT_TRUE(calls().contains(QStringLiteral("tailscale funnel --bg 8766 off")));
  EXPECT_FALSE(calls().join(u'\n').contains(QStringLiteral("cloudflared")));
}

TEST_F(TunnelTest, AFailedOrHangingFunnelFallsBackOrSaysWhy) {
  AppModel& m = start();
  publicEvent(m);
  tool(QStringLiteral("tailscale"), QStringLiteral("echo '  refusé par le serveur  '; exit 1"));
  present_ = {QStringLiteral("tailscale")};
  Tunnel& t = tunnel(m);
  t.apply();
  ASSERT_TRUE(waitFor([&] { return t.problem().has_value(); }));
  EXPECT_EQ(*t.problem(), QStringLiteral("Tailscale Funnel n'a pas démarré : refusé par le serveur"));

  // A tailscale that never answers is stopped at the limit, and cloudflared takes over.
  t.stop();
  tool(QStringLiteral("tailscale"), QStringLiteral("sleep 60"));
  tool(QStringLiteral("cloudflared"),
       QStringLiteral("echo 'INF |  https://calm-river.trycloudflare.com  |'; sleep 30"));
  present_ = {QStringLiteral("tailscale"), QStringLiteral("cloudflared")};
  QElapsedTimer clock;
  clock.start();
  t.apply();
  ASSERT_TRUE(waitFor([&] { return t.publicURL().has_value(); }));
  EXPECT_LT(clock.elapsed(), 6000);
  EXPECT_EQ(*t.publicURL(), QStringLiteral("https://calm-river.trycloudflare.com"));
  EXPECT_FALSE(t.fixed());

  t.stop();
  present_.clear();
  t.apply();
  EXPECT_EQ(t.problem(), QStringLiteral("Outil de tunnel (cloudflared) absent de cette version de Vantel."));
}

TEST_F(TunnelTest, QuickTunnelAddressAcrossReadsRetriesAndNotices) {
  AppModel& m = start();
  publicEvent(m);
  // The address comes in two pieces; the process then ends on its own.
  const QString counter = tools_.filePath(QStringLiteral("n"));
  tool(QStringLiteral("cloudflared"),
       QStringLiteral(
           "n=$(cat '%1' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '%1'\n"
           "printf 'INF Your quick Tunnel: https://calm-'; sleep 0.3; printf \"river$n.trycloudflare.com\\n\"; "
           "sleep 0.5; exit 1")
           .arg(counter));
  present_ = {QStringLiteral("cloudflared")};
  Tunnel& t = tunnel(m);
  t.apply();
  ASSERT_TRUE(waitFor([&] { return t.publicURL().has_value(); }));
  EXPECT_EQ(*t.publicURL(), QStringLiteral("https://calm-river1.trycloudflare.com"));
  EXPECT_TRUE(notices_.isEmpty());  // the first address only publishes
  // The process ends: cut, retried, a new address that is told.
  ASSERT_TRUE(waitFor([&] { return t.problem().has_value(); }));
  EXPECT_EQ(*t.problem(), QStringLiteral("Tunnel coupé (Internet ou Cloudflare) : nouvel essai automatique…"));
  EXPECT_EQ(t.failures(), 1);
  ASSERT_TRUE(waitFor([&] { return t.publicURL() == QStringLiteral("https://calm-river2.trycloudflare.com"); }));
  EXPECT_EQ(t.failures(), 0);
  EXPECT_TRUE(t.addressChanged());
  EXPECT_EQ(notices_, QStringList{QStringLiteral("Suivi sur téléphone : nouvelle adresse")});
  // Stopping never retries.
  t.stop();
  const int runs = QString::fromUtf8([&] {
                     QFile f(counter);
                     f.open(QIODevice::ReadOnly);
                     return f.readAll();
                   }())
                       .trimmed()
                       .toInt();
  settle();
  QThread::msleep(1500);
  settle();
  QFile f(counter);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().trimmed().toInt(), runs);
  EXPECT_FALSE(t.publicURL());
}

TEST_F(TunnelTest, ACloudflaredWithoutAddressIsRestartedAndAnEarlierFunnelTurnedOff) {
  AppModel& m = start();
  publicEvent(m);
  tool(QStringLiteral("cloudflared"), QStringLiteral("echo 'INF Requesting new quick Tunnel...'; sleep 30"));
  present_ = {QStringLiteral("cloudflared")};
  Tunnel& t = tunnel(m);
  t.apply();
  ASSERT_TRUE(waitFor([&] { return t.problem().has_value(); }));
  EXPECT_TRUE(t.problem()->endsWith(QStringLiteral("nouvel essai automatique…")));
  EXPECT_EQ(t.failures(), 1);
  t.stop();

  // Funnel left on by a run that did not end well is turned off at the next start, before the page listens again:
  // on the port the page is set to, not on none.
  leftOn_ = true;
  tool(QStringLiteral("tailscale"), QString());
  present_ = {QStringLiteral("tailscale")};
  Tunnel& next = tunnel(m);
  next.services().servedPort = [] { return std::optional<quint16>(); };
  next.cleanUpEarlierRun();
  ASSERT_TRUE(waitFor([&] { return !leftOn_; }));
  EXPECT_TRUE(calls().contains(QStringLiteral("tailscale funnel --bg 8766 off")));
}

// tailscale keeps one Funnel for the computer and "off" takes it down whatever port it is given: a Funnel turned off
// and at once on again is on only if the two commands ran in that order, the second after the first had ended.
TEST_F(TunnelTest, AFunnelTurnedOffThenOnAgainEndsOnWithTheAddressShown) {
  const QString state = tools_.filePath(QStringLiteral("funnel"));
  tool(QStringLiteral("tailscale"), QStringLiteral("case \"$*\" in status*) ") + statusJson +
                                        QStringLiteral(";; *off) sleep 0.3; rm -f '%1'; echo off-ended >> '%2';; "
                                                       "funnel*) echo \"$4\" > '%1';; esac")
                                            .arg(state, log_));
  present_ = {QStringLiteral("tailscale")};
  const auto funnel = [&] {
    QFile f(state);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().trimmed()) : QString();
  };
  const auto offEnded = [&] { return calls().contains(QStringLiteral("off-ended")); };

  AppModel& m = start();
  publicEvent(m);
  Tunnel& t = tunnel(m);
  {
    SCOPED_TRACE("an earlier run's Funnel turned off as the next one starts");
    leftOn_ = true;
    vantel::test::writeFile(state, "8766\n");
    t.cleanUpEarlierRun();
    t.apply();
    ASSERT_TRUE(waitFor([&] { return t.publicURL().has_value() && offEnded(); }));
    EXPECT_EQ(funnel(), QStringLiteral("8766")) << calls().join(u'|').toStdString();
  }
  SCOPED_TRACE("the page moved to another port");
  QFile::remove(log_);
  std::optional<quint16> serving = 9123;
  t.services().servedPort = [&serving] { return serving; };
  t.apply();
  ASSERT_TRUE(waitFor([&] { return funnel() == QStringLiteral("9123") && t.publicURL().has_value(); }));
  QFile::remove(log_);
  serving = 9124;
  t.apply();
  ASSERT_TRUE(waitFor([&] { return t.publicURL().has_value() && offEnded(); }));
  EXPECT_EQ(funnel(), QStringLiteral("9124")) << calls().join(u'|').toStdString();
  t.stop();
}

qint64 residentBytes() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  return f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// A cloudflared that pours out one endless line: what it says is held within a bound while the tunnel waits for its
// address, and an address that follows the garbage is still found.
TEST_F(TunnelTest, AnEndlessLineFromCloudflaredIsNotHeldWhole) {
  AppModel& m = start();
  publicEvent(m);
  const QString poured = tools_.filePath(QStringLiteral("poured"));
  tool(QStringLiteral("cloudflared"),
       QStringLiteral("head -c 268435456 /dev/zero; touch '%1'; sleep 1.5\n"
                      "echo; echo 'INF |  https://calm-river.trycloudflare.com  |'; sleep 30")
           .arg(poured));
  present_ = {QStringLiteral("cloudflared")};
  Tunnel& t = tunnel(m);
  t.services().addressLimit = 20;
  const qint64 before = residentBytes();
  t.apply();
  ASSERT_TRUE(waitFor([&] { return QFile::exists(poured); }, 20000));
  QThread::msleep(300);
  EXPECT_LT(residentBytes() - before, 64LL << 20) << "256 MiB without a line break were kept";
  ASSERT_TRUE(waitFor([&] { return t.publicURL().has_value(); }));
  EXPECT_EQ(*t.publicURL(), QStringLiteral("https://calm-river.trycloudflare.com"));
  t.stop();
}

// tailscale's answer is read within a bound too: one that pours out more is stopped and counts as a failed start.
TEST_F(TunnelTest, ATailscaleThatPoursOutMoreThanAnAnswerIsStopped) {
  const QString tailscale = tool(QStringLiteral("tailscale"), QStringLiteral("head -c 100000000 /dev/zero; exit 0"));
  const Tunnel::Run r = Tunnel::run(tailscale, {QStringLiteral("status"), QStringLiteral("--json")}, 20);
  EXPECT_NE(r.code, 0);
  EXPECT_LE(r.out.size(), Tunnel::longestOutput);
}

// At quit Funnel is turned off without the quit waiting on it, yet within the tool's limit: a tailscale that hangs
// there is ended, not left running after the application.
TEST_F(TunnelTest, FunnelTurnedOffAtQuitIsEndedAtItsLimit) {
  AppModel& m = start();
  publicEvent(m);
  const QString pidFile = tools_.filePath(QStringLiteral("off.pid"));
  tool(QStringLiteral("tailscale"), QStringLiteral("case \"$*\" in status*) ") + statusJson +
                                        QStringLiteral(";; *off) echo $$ > '%1'; exec sleep 60;; esac").arg(pidFile));
  present_ = {QStringLiteral("tailscale")};
  Tunnel& t = tunnel(m);
  t.apply();
  ASSERT_TRUE(waitFor([&] { return t.publicURL().has_value(); }));
  QElapsedTimer clock;
  clock.start();
  t.quit();
  EXPECT_LT(clock.elapsed(), 500) << "the quit waited on tailscale";
  // The shell makes the file before it writes the pid into it: wait for the pid, not the file.
  pid_t off = 0;
  ASSERT_TRUE(waitFor([&] {
    QFile f(pidFile);
    if (f.open(QIODevice::ReadOnly)) off = pid_t(f.readAll().trimmed().toInt());
    return off > 0;
  }));
  const bool ended = waitFor([&] { return ::kill(off, 0) != 0; }, 6000);
  if (!ended) ::kill(off, SIGKILL);
  EXPECT_TRUE(ended) << "tailscale still runs after its limit";
}

}  // namespace

// The tunnel publishes the page only while the page server serves, on the port it is bound to: not the stored
// one, not before it listens, and moved with it when it is bound again elsewhere.
TEST_F(TunnelTest, TheTunnelForwardsThePortThePageServesOnOnlyWhileItServes) {
  AppModel& m = start();
  publicEvent(m);
  tool(QStringLiteral("tailscale"), QStringLiteral("case \"$1\" in status) ") + statusJson + QStringLiteral(";; esac"));
  present_ = {QStringLiteral("tailscale")};
  std::optional<quint16> serving;
  Tunnel& t = tunnel(m);
  t.services().servedPort = [&serving] { return serving; };
  t.apply();
  settle();
  EXPECT_TRUE(calls().isEmpty()) << "nothing serves yet: " << calls().join(u'|').toStdString();
  EXPECT_FALSE(t.publicURL());

  serving = 9123;
  t.apply();
  ASSERT_TRUE(waitFor([&] { return t.publicURL().has_value(); }));
  EXPECT_EQ(calls().value(0), QStringLiteral("tailscale funnel --bg --yes 9123"));

  serving = 9124;
  t.apply();
  ASSERT_TRUE(waitFor([&] { return calls().contains(QStringLiteral("tailscale funnel --bg --yes 9124")); }));
  EXPECT_TRUE(calls().contains(QStringLiteral("tailscale funnel --bg 9123 off")));

  serving.reset();
  t.apply();
  EXPECT_FALSE(t.publicURL());
  ASSERT_TRUE(waitFor([&] { return calls().contains(QStringLiteral("tailscale funnel --bg 9124 off")); }));
  EXPECT_FALSE(calls().join(u'\n').contains(QStringLiteral("8766"))) << "the stored port is never forwarded";
}
