// The keychain over a real Secret Service: gnome-keyring on a session bus of the test's own, its login keyring
// unlocked with a known password.
#include "platform/file_secret_store.h"
#include "platform/keychain.h"
#include "platform/secret_service_store.h"

#include "tests/support/silent_bus_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

const char* const kInside = "VANTEL_IN_KEYRING_SESSION";
const QString kTest = QStringLiteral("SecretService.StoresReadsAndRemovesItemsInAnUnlockedKeyring");

}  // namespace

TEST(SecretService, StoresReadsAndRemovesItemsInAnUnlockedKeyring) {
  if (!qEnvironmentVariableIsSet(kInside)) {
    // Outside: the same test again, inside a session bus where the keyring daemon runs.
    QStringList missing;
    for (const char* program : {"dbus-run-session", "gnome-keyring-daemon"})
      if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) missing << QLatin1String(program);
    if (!missing.isEmpty()) {
      if (qEnvironmentVariable("CI") == QLatin1String("true"))
        FAIL() << "missing in CI: " << missing.join(QStringLiteral(", ")).toStdString();
      GTEST_SKIP() << "needs " << missing.join(QStringLiteral(", ")).toStdString() << " (scripts/install-deps)";
    }
    const QString runtime = vantel::test::makeTempDir(QStringLiteral("runtime"));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv(kInside, "1");
    qputenv("VANTEL_KEYRING_PASSWORD", "mot de passe connu");
    QByteArray out;
    const int code =
        vantel::test::runProgram(QStringLiteral("dbus-run-session"),
                                 vantel::test::runSessionArgs()
                                     << QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                    QStringLiteral("printf %s \"$VANTEL_KEYRING_PASSWORD\" | "
                                                                   "gnome-keyring-daemon --unlock --components=secrets "
                                                                   ">/dev/null && exec \"$0\" --gtest_filter=\"$1\""),
                                                    QCoreApplication::applicationFilePath(), kTest},
                                 &out, 120000);
    qunsetenv(kInside);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();  // it did run inside
    return;
  }

  ASSERT_TRUE(SecretServiceStore::answers());
  ASSERT_FALSE(std::dynamic_pointer_cast<FileSecretStore>(Keychain::systemStore()));
  QStringList log;
  Keychain::setLog([&log](const QString& line) { log << line; });
  const QString service = Keychain::identifier() + QStringLiteral(".equipe");
  Keychain::useStore(std::make_shared<SecretServiceStore>());
  EXPECT_EQ(Keychain::get(service), std::nullopt);
  Keychain::set(service, QStringLiteral(" 4821-ABCD\n"));
  Keychain::set(Keychain::pageService(), QStringLiteral("clé de la page"));
  Keychain::waitUntilIdle();

  // A new run: nothing cached, everything from the keyring.
  Keychain::useStore(std::make_shared<SecretServiceStore>());
  EXPECT_EQ(Keychain::get(service), QStringLiteral("4821-ABCD"));
  EXPECT_EQ(Keychain::pageKey(), QStringLiteral("clé de la page"));
  Keychain::set(service, std::nullopt);
  Keychain::waitUntilIdle();
  Keychain::useStore(std::make_shared<SecretServiceStore>());
  EXPECT_EQ(Keychain::get(service), std::nullopt);
  EXPECT_EQ(Keychain::pageKey(), QStringLiteral("clé de la page"));
  Keychain::waitUntilIdle();
  Keychain::setLog({});
  EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
  // Nothing was kept in the file that stands in for a keyring.
  EXPECT_FALSE(QFile::exists(Keychain::fallbackFile()));
}

namespace {

const char* const kState = "VANTEL_KEYRING_STATE";

// The test again, inside a session bus of its own where gnome-keyring runs in the state `script` leaves it in
// (the daemon's process id in "$VANTEL_KEYRING_PID_FILE").
void runInsideKeyring(const QString& test, const QString& state, const QString& script) {
  for (const char* program : {"dbus-run-session", "gnome-keyring-daemon", "gdbus"})
    if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
      if (qEnvironmentVariable("CI") == QLatin1String("true")) FAIL() << "missing in CI: " << program;
      GTEST_SKIP() << "needs " << program << " (scripts/install-deps)";
    }
  const QString runtime = vantel::test::makeTempDir(QStringLiteral("runtime"));
  ::chmod(QFile::encodeName(runtime).constData(), 0700);
  qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  qputenv(kState, state.toUtf8());
  qputenv("VANTEL_KEYRING_PID_FILE", (runtime + QStringLiteral("/keyring.pid")).toUtf8());
  qputenv("VANTEL_KEYRING_PASSWORD", "mot de passe connu");
  // No display: nothing can show the keyring's prompt, as on a machine nobody watches.
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  QByteArray out;
  const int code =
      vantel::test::runProgram(QStringLiteral("dbus-run-session"),
                               vantel::test::runSessionArgs()
                                   << QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                  script + QStringLiteral("\nexec \"$0\" --gtest_filter=\"$1\""),
                                                  QCoreApplication::applicationFilePath(), test},
                               &out, 120000);
  qunsetenv(kState);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();
}

// A program on the bus that owns `name` and takes every call without ever answering it, as a daemon stuck on a
// prompt does. It is this test program again, in the helper test below; it ends with the bus.
QString silentOwner(const QString& name) {
  return QStringLiteral(
             "VANTEL_SILENT_NAME=%1 \"$0\" --gtest_filter=SecretService.SilentHelper >/dev/null 2>&1 &\n"
             "i=0; until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
             "--method org.freedesktop.DBus.NameHasOwner %1 2>/dev/null | grep -q true; do "
             "i=$((i+1)); [ $i -gt 100 ] && exit 5; sleep 0.1; done\n")
      .arg(name);
}

// The daemon in the foreground, its id kept, and the test waits until it owns its name on the bus.
const QString kStartDaemon = QStringLiteral(
    "gnome-keyring-daemon --foreground --components=secrets %1 >/dev/null 2>&1 &\n"
    "echo $! > \"$VANTEL_KEYRING_PID_FILE\"\n"
    "i=0; until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
    "--method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do "
    "i=$((i+1)); [ $i -gt 100 ] && exit 3; sleep 0.1; done\n");

// Login keyring made with a known password and unlocked, then locked again: the default collection refuses
// writes until someone types the password in a prompt nobody sees.
const QString kLockedScript = QStringLiteral(
    "printf %s \"$VANTEL_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets "
    ">/dev/null 2>&1\n"
    "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
    "--method org.freedesktop.Secret.Service.Lock \"[objectpath '/org/freedesktop/secrets/collection/"
    "login']\" >/dev/null || exit 4\n");

qint64 daemonPid() {
  return vantel::test::readFile(qEnvironmentVariable("VANTEL_KEYRING_PID_FILE")).trimmed().toLongLong();
}

struct Told {
  QMutex lock;
  QStringList log;
  QStringList told;
  void listen() {
    Keychain::setLog(
        [this](const QString& line) {
          QMutexLocker guard(&lock);
          log << line;
        },
        [this](const QString& line) {
          QMutexLocker guard(&lock);
          told << line;
        });
  }
  QStringList toldNow() {
    QMutexLocker guard(&lock);
    return told;
  }
};

// What every keyring that will not keep a write must give: the caller never waits past the deadline, the secrets
// go to the owner-only file, the user is told once where they are, and the next run finds them.
void expectKeptInTheFile(Told& told) {
  const QString code = Keychain::identifier() + QStringLiteral(".equipe");
  QElapsedTimer clock;
  clock.start();
  Keychain::set(code, QStringLiteral("4821-ABCD"));
  Keychain::set(Keychain::pageService(), QStringLiteral("clé de la page"));
  EXPECT_TRUE(Keychain::waitUntilIdle(SecretServiceStore::deadlineMs + 3000));
  EXPECT_LT(clock.elapsed(), SecretServiceStore::deadlineMs + 3000);
  const QString file = Keychain::fallbackFile();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << "nothing kept";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const QByteArray kept = vantel::test::readFile(file);
  EXPECT_TRUE(kept.contains("4821-ABCD")) << kept.toStdString();
  EXPECT_TRUE(kept.contains("clé de la page")) << kept.toStdString();
  ASSERT_EQ(told.toldNow().size(), 1);
  EXPECT_TRUE(told.toldNow().first().contains(file)) << told.toldNow().first().toStdString();

  // The next run: read from the file, the keyring never asked for these.
  Keychain::useStore(Keychain::systemStore());
  clock.restart();
  EXPECT_EQ(Keychain::get(code), QStringLiteral("4821-ABCD"));
  EXPECT_EQ(Keychain::pageKey(), QStringLiteral("clé de la page"));
  // What is in neither waits for the keyring, within its deadline.
  EXPECT_EQ(Keychain::get(Keychain::identifier() + QStringLiteral(".equipe-a-distance.jeton")), std::nullopt);
  EXPECT_LT(clock.elapsed(), Keychain::readLimitMs + 1000);
}

const QString kSilentTest = QStringLiteral("SecretService.ASecretServiceThatNeverAnswersHoldsNoCallPastItsDeadline");
const QString kPromptTest = QStringLiteral("SecretService.APromptNobodyAnswersHoldsNoCallPastItsDeadline");
const QString kNoDefaultTest = QStringLiteral("SecretService.WithNoDefaultKeyringTheSecretsGoToTheFileInTime");
const QString kLockedTest = QStringLiteral("SecretService.ALockedKeyringNeverHoldsACallPastItsDeadline");
const QString kDiesTest = QStringLiteral("SecretService.AKeyringThatDiesDuringAWriteLeavesTheSecretInTheFile");

// Inside the keyring's session: the system store keeps what the keyring will not take, within its deadlines.
void expectTheSystemStoreToKeepItInTheFile(bool keyringAnswers) {
  Told told;
  told.listen();
  if (keyringAnswers) {
    ASSERT_TRUE(SecretServiceStore::answers());
  }
  Keychain::useStore(Keychain::systemStore());
  expectKeptInTheFile(told);
  Keychain::setLog({});
}

}  // namespace

// Not a test of its own: the silent owner of a bus name that the tests above start.
TEST(SecretService, SilentHelper) {
  const QString name = qEnvironmentVariable("VANTEL_SILENT_NAME");
  if (name.isEmpty()) GTEST_SKIP() << "started by the keyring tests only";
  vantel::test::ownSilently(name);
}

// A Secret Service that takes the calls and never answers any.
TEST(SecretService, ASecretServiceThatNeverAnswersHoldsNoCallPastItsDeadline) {
  if (!qEnvironmentVariableIsSet(kState))
    return runInsideKeyring(kSilentTest, QStringLiteral("muet"),
                            silentOwner(QStringLiteral("org.freedesktop.secrets")));
  expectTheSystemStoreToKeepItInTheFile(true);
}

// gnome-keyring with no keyring yet, and a prompter that shows its question where nobody answers: the write waits
// on the prompt.
TEST(SecretService, APromptNobodyAnswersHoldsNoCallPastItsDeadline) {
  if (!qEnvironmentVariableIsSet(kState))
    return runInsideKeyring(kPromptTest, QStringLiteral("question"),
                            silentOwner(QStringLiteral("org.gnome.keyring.SystemPrompter")) +
                                kStartDaemon.arg(QString()));
  expectTheSystemStoreToKeepItInTheFile(false);
}

// A keyring daemon as it first starts, before any keyring exists: a write asks for a new keyring's password.
TEST(SecretService, WithNoDefaultKeyringTheSecretsGoToTheFileInTime) {
  if (!qEnvironmentVariableIsSet(kState))
    return runInsideKeyring(kNoDefaultTest, QStringLiteral("vide"), kStartDaemon.arg(QString()));
  expectTheSystemStoreToKeepItInTheFile(true);
}

TEST(SecretService, ALockedKeyringNeverHoldsACallPastItsDeadline) {
  if (!qEnvironmentVariableIsSet(kState))
    return runInsideKeyring(kLockedTest, QStringLiteral("verrouillé"), kLockedScript);
  expectTheSystemStoreToKeepItInTheFile(true);
}

// The daemon ends while a write waits on it.
TEST(SecretService, AKeyringThatDiesDuringAWriteLeavesTheSecretInTheFile) {
  if (!qEnvironmentVariableIsSet(kState))
    return runInsideKeyring(kDiesTest, QStringLiteral("meurt"),
                            silentOwner(QStringLiteral("org.gnome.keyring.SystemPrompter")) +
                                kStartDaemon.arg(QString()));
  Told told;
  told.listen();
  Keychain::useStore(Keychain::systemStore());
  const qint64 pid = daemonPid();
  ASSERT_GT(pid, 0);
  const QString code = Keychain::identifier() + QStringLiteral(".equipe");
  QElapsedTimer clock;
  clock.start();
  Keychain::set(code, QStringLiteral("4821-ABCD"));
  QTest::qWait(1000);
  ::kill(pid_t(pid), SIGKILL);
  EXPECT_TRUE(Keychain::waitUntilIdle(SecretServiceStore::deadlineMs + 3000));
  EXPECT_LT(clock.elapsed(), SecretServiceStore::deadlineMs + 3000);
  EXPECT_TRUE(vantel::test::readFile(Keychain::fallbackFile()).contains("4821-ABCD"));
  EXPECT_EQ(told.toldNow().size(), 1);
  Keychain::setLog({});
}
