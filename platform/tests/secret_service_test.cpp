// The keychain over a real Secret Service: gnome-keyring on a session bus of the test's own, its login keyring
// unlocked with a known password.
#include "platform/keychain.h"
#include "platform/secret_service_store.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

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
    const int code = vantel::test::runProgram(
        QStringLiteral("dbus-run-session"),
        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("printf %s \"$VANTEL_KEYRING_PASSWORD\" | gnome-keyring-daemon --unlock --components=secrets "
                        ">/dev/null && exec \"$0\" --gtest_filter=\"$1\""),
         QCoreApplication::applicationFilePath(), kTest},
        &out, 120000);
    qunsetenv(kInside);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();  // it did run inside
    return;
  }

  ASSERT_TRUE(SecretServiceStore::answers());
  ASSERT_TRUE(std::dynamic_pointer_cast<SecretServiceStore>(Keychain::systemStore()));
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
