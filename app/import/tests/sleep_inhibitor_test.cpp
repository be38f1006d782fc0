#include "platform/sleep_inhibitor.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <future>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Stands for logind on a private bus: hands out the write end of a pipe as the lock.
class FakeLogind : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  QStringList asked;
  int lockReadEnd = -1;

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
    asked = {what, who, why, mode};
    int p[2];
    if (::pipe(p) != 0) return {};
    lockReadEnd = p[0];
    QDBusUnixFileDescriptor fd(p[1]);  // Qt keeps its own copy
    ::close(p[1]);
    return fd;
  }
};

template <typename F>
auto onWorker(F f) {
  auto result = std::async(std::launch::async, f);
  while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
  return result.get();
}

bool writersGone(int readEnd) {
  pollfd p{readEnd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

TEST(SleepInhibitor, HoldsALogindLockForItsLifetime) {
  // The system bus is opened once a process and kept: an import run earlier in this program opened the machine's.
  // The test runs alone in a new process of this program, where the bus it names is the first one opened.
  constexpr const char* inside = "VANTEL_SLEEP_INHIBITOR_ALONE";
  if (!qEnvironmentVariableIsSet(inside)) {
    qputenv(inside, "1");
    QByteArray out;
    const int code =
        vantel::test::runProgram(QCoreApplication::applicationFilePath(),
                                 {QStringLiteral("--gtest_filter=SleepInhibitor.HoldsALogindLockForItsLifetime")},
                                 &out);
    qunsetenv(inside);
    ASSERT_EQ(code, 0) << out.toStdString();
    if (out.contains("[  SKIPPED ] 1 test")) GTEST_SKIP() << "dbus-daemon not available";
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();  // it did run inside
    return;
  }

  QProcess daemon;
  daemon.start(QStringLiteral("dbus-daemon"), vantel::test::sessionBusArgs()
                                                  << QStringLiteral("--nofork") << QStringLiteral("--print-address"));
  if (!daemon.waitForStarted(60000) || !daemon.waitForReadyRead(60000)) GTEST_SKIP() << "dbus-daemon not available";
  const QByteArray address = daemon.readLine().trimmed();
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

  // A bus without logind: nothing is held, nothing fails.
  EXPECT_FALSE(onWorker([] { return SleepInhibitor(QStringLiteral("Copie d'une carte")).active(); }));

  QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("logind"));
  ASSERT_TRUE(service.isConnected());
  FakeLogind logind;
  ASSERT_TRUE(
      service.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));

  auto inhibitor = onWorker([] { return std::make_unique<SleepInhibitor>(QStringLiteral("Copie d'une carte")); });
  EXPECT_TRUE(inhibitor->active());
  EXPECT_EQ(logind.asked, (QStringList{"sleep:idle", "Vantel Studio", "Copie d'une carte", "block"}));
  ASSERT_GE(logind.lockReadEnd, 0);
  EXPECT_FALSE(writersGone(logind.lockReadEnd));
  inhibitor.reset();
  EXPECT_TRUE(vantel::test::waitUntil([&] { return writersGone(logind.lockReadEnd); }, 60000));

  ::close(logind.lockReadEnd);
  QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
  daemon.kill();
  daemon.waitForFinished();
}

}  // namespace

#include "sleep_inhibitor_test.moc"
