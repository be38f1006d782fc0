// The two-computer fixture ends everything left in its namespaces; a computer's test home must still go when it
// could not go before that end. Root only; this program is also the
// computer (VANTEL_LINK_HOME_FILE).
#include "app/linking/tests/link_network.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

using namespace vantel::test;

namespace {

const char* const kHomeFile = "VANTEL_LINK_HOME_FILE";

}  // namespace

TEST(LinkNetworkEnd, AComputersHomeGoesWhenItsNamespaceIsSweptWhileSomethingStillHoldsIt) {
  if (!isRoot() || !QFile::exists(kIp)) GTEST_SKIP() << "network namespaces need root and ip";
  {
    // The computer holds its home with a file marked immutable: the file system must allow it.
    const QString probe = makeTempDir(QStringLiteral("attr")) + QStringLiteral("/f");
    writeFile(probe, "1");
    const bool immutable = runProgram(QStringLiteral("chattr"), {"+i", probe}) == 0;
    runProgram(QStringLiteral("chattr"), {"-i", probe});
    if (!immutable) GTEST_SKIP() << "this file system has no immutable files";
  }
  const QString base = makeTempDir(QStringLiteral("fin-reseau"));
  const QString homeFile = base + QStringLiteral("/home");
  qputenv(kHomeFile, homeFile.toUtf8());
  auto net = std::make_unique<LinkNetwork>(base + QStringLiteral("/net"));
  ASSERT_TRUE(net->up(false));
  QProcess* computer =
      net->start(kIp, {"netns", "exec", net->ns('a'), QCoreApplication::applicationFilePath(),
                       "--gtest_also_run_disabled_tests", "--gtest_filter=LinkNetworkEnd.DISABLED_Computer"});
  qunsetenv(kHomeFile);
  ASSERT_NE(computer, nullptr);
  ASSERT_TRUE(computer->waitForFinished(30000));
  EXPECT_EQ(computer->exitCode(), 0) << computer->readAll().toStdString();
  const QString home = QString::fromUtf8(readFile(homeFile)).trimmed();
  ASSERT_TRUE(home.startsWith(u'/')) << home.toStdString();
  ASSERT_TRUE(QFileInfo::exists(home + QStringLiteral("/verrou")));

  net.reset();  // whatever is left in the namespaces ends here
  // Only now may the home go.
  EXPECT_EQ(runProgram(QStringLiteral("chattr"), {"-i", home + QStringLiteral("/verrou")}), 0);
  const bool gone = waitUntil([&] { return !QFileInfo::exists(home); }, 15000);
  EXPECT_TRUE(gone) << home.toStdString() << " stayed";
  if (!gone) QDir(home).removeRecursively();
}

// The computer: leaves its home held by a file no one may delete, for the test to free once the namespace is swept.
TEST(LinkNetworkEnd, DISABLED_Computer) {
  ASSERT_TRUE(writeFile(qEnvironmentVariable(kHomeFile), QDir::homePath().toUtf8()));
  ASSERT_EQ(runProgram(QStringLiteral("/bin/sh"), {"-c", "touch \"$HOME/verrou\" && chattr +i \"$HOME/verrou\""}), 0);
}
