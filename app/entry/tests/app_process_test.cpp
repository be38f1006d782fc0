#include "app/screens/shell/quit_guard.h"
#include "tests/support/silent_bus_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <SQLiteCpp/Database.h>

#include <csignal>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QProcessEnvironment isolatedEnvironment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  return env;
}

// Until the application handles the signal, sending it would only show how fast it starts. False when it ended
// first or never did (a busy machine takes seconds to start it, not minutes).
bool waitUntilItCatches(QProcess& app, int sig) {
  const qint64 pid = app.processId();
  return vantel::test::waitUntil(
             [&] { return app.state() != QProcess::Running || vantel::test::catchesSignal(pid, sig); }, 120000) &&
         app.state() == QProcess::Running;
}

}  // namespace

TEST(ApplicationProcess, StaysUpHeadlessAndExitsZeroOnTermination) {
  for (int sig : {SIGTERM, SIGINT}) {
    const QString home = vantel::test::makeTempDir(QStringLiteral("home"));
    QProcess app;
    app.setProcessEnvironment(isolatedEnvironment(home));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(vantel::test::binDir() + QStringLiteral("/vantel-studio"), {});
    ASSERT_TRUE(app.waitForStarted(60000));
    ASSERT_TRUE(waitUntilItCatches(app, sig)) << "the application never handled the signal, or stopped by itself";
    EXPECT_FALSE(app.waitForFinished(2000)) << "the application stopped by itself";
    ::kill(static_cast<pid_t>(app.processId()), sig);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
  }
}

TEST(ApplicationProcess, ATerminationRequestDuringStartUpEndsTheRunCleanly) {
  const QString home = vantel::test::makeTempDir(QStringLiteral("home"));
  const QString folder = home + QStringLiteral("/.local/share/Vantel Studio");
  QDir().mkpath(folder);
  // Another program holds the library locked: start-up waits on it while the request comes.
  auto holder = std::make_unique<SQLite::Database>((folder + QStringLiteral("/vantel.sqlite")).toStdString(),
                                                   SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  holder->exec("CREATE TABLE vantelMigration (identifier TEXT NOT NULL PRIMARY KEY)");
  holder->exec("BEGIN EXCLUSIVE");
  QProcess app;
  app.setProcessEnvironment(isolatedEnvironment(home));
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(vantel::test::binDir() + QStringLiteral("/vantel-studio"), {});
  ASSERT_TRUE(app.waitForStarted(60000));
  ASSERT_TRUE(waitUntilItCatches(app, SIGTERM)) << "no handler while the start-up waits for the library";
  ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
  holder.reset();
  ASSERT_TRUE(app.waitForFinished(60000));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  // The library opened once freed, and nothing went wrong.
  EXPECT_EQ(vantel::test::readFile(folder + QStringLiteral("/erreurs.log")).toStdString(), "");
}

namespace {

// The processes whose parent is `parent` now, with their command lines.
QList<std::pair<qint64, QByteArray>> childrenOf(qint64 parent) {
  QList<std::pair<qint64, QByteArray>> out;
  for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 pid = name.toLongLong(&number);
    if (!number) continue;
    const QByteArray stat = vantel::test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields[1].toLongLong() != parent) continue;
    out.append({pid, vantel::test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace('\0', ' ')});
  }
  return out;
}

// Gone, or a zombie waiting for its new parent.
bool ended(qint64 pid) {
  const QByteArray stat = vantel::test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
  return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// The processes of this user whose environment has `home` as HOME.
QList<qint64> runningWithHome(const QString& home) {
  QList<qint64> out;
  const QByteArray wanted = "HOME=" + QFile::encodeName(home);
  for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const qint64 pid = name.toLongLong(&number);
    if (number && !ended(pid) &&
        vantel::test::readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(wanted))
      out << pid;
  }
  return out;
}

// A home whose card queue holds a folder import cut short: the start takes it up and probes the folder's files, with
// an exiftool kept running for them.
QString homeWithAFolderToProbe() {
  QString home = vantel::test::makeTempDir(QStringLiteral("home"));
  const QString folder = vantel::test::makeTempDir(QStringLiteral("Rushs"));
  for (int i = 0; i < 300; ++i) {
    const QString name = QStringLiteral("/DCIM/100CANON/IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
    vantel::test::writeRandomFile(folder + name + QStringLiteral(".JPG"), 20'000, quint64(i) + 1);
    vantel::test::writeRandomFile(folder + name + QStringLiteral(".MOV"), 20'000, quint64(i) + 1001);
  }
  const QString appSupport = home + QStringLiteral("/.local/share/Vantel Studio");
  QDir().mkpath(appSupport);
  const QByteArray entry = R"([{"id":"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B","cardPath":")" +
                           folder.toUtf8().replace("/", "\\/") +
                           R"(","project":"P-Test","camera":"","operatorName":"","cardName":"",)"
                           R"("twoDisks":false,"rushFolder":"","note":""}])";
  vantel::test::writeFile(appSupport + QStringLiteral("/file-des-cartes.json"), entry);
  return home;
}

// The built program beside a tools folder of its own, where ffprobe stands for a probe stuck on a dead disk: it
// never answers and never reads or writes anything that would tell it the application went away. One that ignores a
// termination request stands for a helper whose read of a silent network share restarts after the signal.
QString programWithAStuckProbe(bool ignoresTermination = false) {
  const QString folder = vantel::test::makeTempDir(QStringLiteral("programme"));
  for (const char* name : {"vantel-studio", "vantel-media-check"}) {
    const QString from = vantel::test::binDir() + QLatin1Char('/') + QLatin1String(name);
    const QString to = folder + QLatin1Char('/') + QLatin1String(name);
    if (QFileInfo::exists(from) && ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
      QFile::copy(from, to);
  }
  const QString probe = folder + QStringLiteral("/tools/ffprobe");
  vantel::test::writeFile(probe, ignoresTermination ? "#!/bin/sh\ntrap '' TERM\nexec sleep 300\n"
                                                    : "#!/bin/sh\nexec sleep 300\n");
  QFile::setPermissions(probe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return folder + QStringLiteral("/vantel-studio");
}

// The application's helpers once exiftool and the stuck probe run; none after the time-out or when the application
// ended first.
QList<qint64> helpersOnceExifToolRuns(QProcess& app) {
  QList<qint64> helpers;
  vantel::test::waitUntil(
      [&] {
        if (app.state() != QProcess::Running) return true;
        helpers.clear();
        bool exiftool = false, probe = false;
        for (const auto& [pid, command] : childrenOf(app.processId())) {
          helpers << pid;
          exiftool = exiftool || command.contains("exiftool");
          probe = probe || command.startsWith("sleep 300");
        }
        return exiftool && probe;
      },
      120000);
  return app.state() == QProcess::Running ? helpers : QList<qint64>();
}

}  // namespace

// The helpers the application runs (exiftool kept running, probes) end with it, however it ends: killed outright,
// or asked to terminate, also one that ignores the request to end; and the termination request ends the application
// within the guard's limit.
TEST(ApplicationProcess, HelpersEndWithTheApplication) {
  struct Case {
    int sig;
    bool probeIgnoresTermination;
  };
  for (const auto& [sig, ignores] : {Case{SIGKILL, false}, Case{SIGTERM, false}, Case{SIGTERM, true}}) {
    SCOPED_TRACE(testing::Message() << sig << (ignores ? ", a probe that ignores SIGTERM" : ""));
    const QString home = homeWithAFolderToProbe();
    QProcess app;
    app.setProcessEnvironment(isolatedEnvironment(home));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(programWithAStuckProbe(ignores), {});
    ASSERT_TRUE(app.waitForStarted(60000));
    ASSERT_TRUE(waitUntilItCatches(app, SIGTERM));
    const QList<qint64> helpers = helpersOnceExifToolRuns(app);
    ASSERT_FALSE(helpers.isEmpty()) << "no exiftool and probe running together while the application ran";
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(app.processId()), sig);
    // The guard holds an unanswered question 10 s at most; the rest is the way out.
    ASSERT_TRUE(app.waitForFinished(40000)) << "still running after the termination request";
    if (sig == SIGTERM) {
      EXPECT_EQ(app.exitCode(), 0);
      // Nothing waits on the stuck probe: the end comes within the guard's limit, a margin for a busy machine.
      EXPECT_LT(clock.elapsed(), 20000);
    }
    for (qint64 pid : helpers)
      EXPECT_TRUE(vantel::test::waitUntil([&] { return ended(pid); }, 5000))
          << "helper " << pid << " outlived the application: "
          << vantel::test::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace('\0', ' ').toStdString();
    // Nothing of a failed run stays on the machine: whatever still runs with this run's home.
    for (qint64 pid : runningWithHome(home)) ::kill(pid_t(pid), SIGKILL);
  }
}

namespace {

const char* const kSilentName = "VANTEL_SILENT_NAME";

}  // namespace

// Not a test of its own: the owner of a bus name that takes every call and never answers, started by the test
// below on its private bus; it ends with that bus.
TEST(ApplicationProcess, SilentBusNameHelper) {
  const QString name = qEnvironmentVariable(kSilentName);
  if (name.isEmpty()) GTEST_SKIP() << "started by the keyring test only";
  vantel::test::ownSilently(name);
}

// A Secret Service that takes the start-up's reads and never answers them, as a keyring stuck on a prompt: a
// termination request still ends the application within the quit guard's limits, and cleanly.
TEST(ApplicationProcess, AKeyringThatNeverAnswersDoesNotHoldTheQuit) {
  for (const char* program : {"dbus-run-session", "gdbus"})
    if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
      if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "missing in CI: " << program;
      GTEST_SKIP() << "needs " << program << " (scripts/install-deps)";
    }
  const QString home = vantel::test::makeTempDir(QStringLiteral("home"));
  const QString runtime = vantel::test::makeTempDir(QStringLiteral("runtime"));
  ::chmod(QFile::encodeName(runtime).constData(), 0700);
  QProcessEnvironment env = isolatedEnvironment(home);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  env.insert(QLatin1String(kSilentName), QStringLiteral("org.freedesktop.secrets"));
  const QString pidFile = runtime + QStringLiteral("/app.pid");
  const QString script = QStringLiteral(
      "\"$0\" --gtest_filter=ApplicationProcess.SilentBusNameHelper >/dev/null 2>&1 &\n"
      "i=0; until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do "
      "i=$((i+1)); [ $i -gt 100 ] && exit 5; sleep 0.1; done\n"
      "unset VANTEL_SILENT_NAME\n"
      "echo $$ > \"$1\"\n"
      "exec \"$2\"\n");
  QProcess session;
  session.setProcessEnvironment(env);
  session.setProcessChannelMode(QProcess::ForwardedChannels);
  session.start(QStringLiteral("dbus-run-session"),
                vantel::test::runSessionArgs()
                    << QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                   QCoreApplication::applicationFilePath(), pidFile,
                                   vantel::test::binDir() + QStringLiteral("/vantel-studio")});
  ASSERT_TRUE(session.waitForStarted(60000));
  qint64 pid = 0;
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        pid = vantel::test::readFile(pidFile).trimmed().toLongLong();
        return session.state() != QProcess::Running || (pid > 0 && vantel::test::catchesSignal(pid, SIGTERM));
      },
      120000));
  ASSERT_EQ(session.state(), QProcess::Running) << "the application stopped by itself";
  QTest::qWait(1000);  // the keychain's warm-up is inside its first read by now
  QElapsedTimer clock;
  clock.start();
  ::kill(pid_t(pid), SIGTERM);
  const bool finished = session.waitForFinished(60000);
  if (!finished) ::kill(pid_t(pid), SIGKILL);
  ASSERT_TRUE(finished) << "still running a minute after the termination request";
  EXPECT_LT(clock.elapsed(), QuitGuard::answerLimitMs + 5000);
  EXPECT_EQ(session.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(session.exitCode(), 0);
  const QByteArray log = vantel::test::readFile(home + QStringLiteral("/.local/share/Vantel Studio/erreurs.log"));
  EXPECT_TRUE(log.contains("le service de secrets n'a pas répondu à temps")) << log.toStdString();
}

// A bus that takes every connection and never answers, as a desktop's bus process that is stuck, or the system's
// bus whose socket is held for a daemon that never came: the application still starts, says why it goes without the
// bus, and ends on a termination request.
TEST(ApplicationProcess, ABusThatNeverAnswersHoldsNeitherTheStartNorTheQuit) {
  struct Case {
    const char* variable;
    QByteArray said;
  };
  for (const Case& c : {Case{"DBUS_SESSION_BUS_ADDRESS", "le bus de session (D-Bus) ne répond pas"},
                        Case{"DBUS_SYSTEM_BUS_ADDRESS", "le bus système (D-Bus) ne répond pas"}}) {
    SCOPED_TRACE(c.variable);
    const QString home = vantel::test::makeTempDir(QStringLiteral("home"));
    const QString runtime = vantel::test::makeTempDir(QStringLiteral("runtime"));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    const QByteArray path = QFile::encodeName(runtime + QStringLiteral("/bus"));
    const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(bus, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof where.sun_path);
    std::memcpy(where.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(bus, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(bus, 16), 0);  // connections wait in the queue, never accepted nor answered

    QProcessEnvironment env = isolatedEnvironment(home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QLatin1String(c.variable), QStringLiteral("unix:path=") + QFile::decodeName(path));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(vantel::test::binDir() + QStringLiteral("/vantel-studio"), {});
    ASSERT_TRUE(app.waitForStarted(60000));
    const qint64 pid = app.processId();
    const bool started = vantel::test::waitUntil(
        [&] { return app.state() != QProcess::Running || vantel::test::catchesSignal(pid, SIGTERM); }, 60000);
    if (!started || app.state() != QProcess::Running) {
      ::kill(pid_t(pid), SIGKILL);
      app.waitForFinished(10000);
      ::close(bus);
      FAIL() << "the start never got past the bus: " << app.readAll().toStdString();
    }
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(pid), SIGTERM);
    const bool finished = app.waitForFinished(60000);
    if (!finished) ::kill(pid_t(pid), SIGKILL);
    if (!finished) app.waitForFinished(10000);
    ::close(bus);
    ASSERT_TRUE(finished) << "still running a minute after the termination request";
    EXPECT_LT(clock.elapsed(), QuitGuard::answerLimitMs + 5000);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(app.readAll().contains(c.said));
  }
}
