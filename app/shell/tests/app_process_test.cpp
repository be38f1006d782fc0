/*
 * Runs the built application as a separate process without a display and checks that SIGTERM and
 * SIGINT each end it with exit code 0. Each signal gets a new process and a new temporary home, so
 * no settings pass from one run to the next. The signal is sent only after its handler is seen in
 * place and the process has stayed up two more seconds.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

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

}  // namespace

TEST(ApplicationProcess, StaysUpHeadlessAndExitsZeroOnTermination) {
  for (int sig : {SIGTERM, SIGINT}) {
    const QString home = vantel::test::makeTempDir(QStringLiteral("home"));
    QProcess app;
    app.setProcessEnvironment(isolatedEnvironment(home));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(vantel::test::binDir() + QStringLiteral("/vantel-studio"), {});
    ASSERT_TRUE(app.waitForStarted(60000));
    // The signal is sent once the application handles it; before that it would only show how fast it starts.
    const qint64 pid = app.processId();
    // The wait also ends when the process stops, so an early crash is reported at once by the next
    // assertion and not after two minutes.
    ASSERT_TRUE(vantel::test::waitUntil(
        [&] { return app.state() != QProcess::Running || vantel::test::catchesSignal(pid, sig); }, 120000))
        << "the application never handled the signal";
    ASSERT_EQ(app.state(), QProcess::Running) << "the application stopped by itself";
    EXPECT_FALSE(app.waitForFinished(2000)) << "the application stopped by itself";
    ::kill(static_cast<pid_t>(pid), sig);
    ASSERT_TRUE(app.waitForFinished(60000));
    // QProcess reports a process killed by an unhandled signal as CrashExit, so NormalExit shows
    // that the handler ran.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
  }
}
