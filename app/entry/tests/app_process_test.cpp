#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <SQLiteCpp/Database.h>

#include <csignal>
#include <memory>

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
