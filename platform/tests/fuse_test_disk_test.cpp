#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <chrono>
#include <memory>

namespace {

QByteArray mountTableOf(qint64 pid) {
  QFile table(QStringLiteral("/proc/%1/mountinfo").arg(pid));
  return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

}  // namespace

// A test's FUSE disk ends while a mount namespace made beside it (a test that runs in namespaces of its own) still
// holds a copy of its mount: the end used to wait for as long as that namespace lived.
TEST(FuseTestDisk, EndsWhileAnotherNamespaceHoldsACopyOfItsMount) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString root = vantel::test::makeTempDir(QStringLiteral("disque")) + QStringLiteral("/monté");
  auto disk = std::make_unique<vantel::test::FaultyDisk>(root);
  ASSERT_TRUE(disk->mount());
  QProcess keeper;
  keeper.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("--propagation"),
                                           QStringLiteral("private"), QStringLiteral("sleep"), QStringLiteral("300")});
  ASSERT_TRUE(keeper.waitForStarted(20000)) << "unshare could not start";
  const QByteArray ours = mountTableOf(QCoreApplication::applicationPid());
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        const QByteArray theirs = mountTableOf(keeper.processId());
        return theirs != ours && theirs.contains(QFile::encodeName(root).replace(' ', "\\040"));
      },
      60000))
      << "the other namespace was not made";

  // The other namespace lives 300 s: an end that waits for it takes that long.
  const auto began = std::chrono::steady_clock::now();
  disk.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(150))
      << "the disk's end waited for the other namespace to go";
  keeper.kill();
  keeper.waitForFinished(20000);
}
