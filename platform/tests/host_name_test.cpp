#include "platform/host_name.h"
#include "platform/tests/own_bus.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <future>

namespace {

// A hostnamed that has taken its name and answers nothing, not even a request to describe itself.
class SilentObject : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

// First in this file: the name is asked once a process. A hung hostnamed costs the one call its deadline.
TEST(HostName, AHostnamedThatNeverAnswersIsGivenUpWithinItsDeadline) {
  const OwnBus bus;
  if (!bus.installed()) GTEST_SKIP() << "dbus-daemon is not installed";
  const QByteArray address = bus.address();
  ASSERT_FALSE(address.isEmpty());
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
  {
    QDBusConnection service =
        QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("silent-hostnamed"));
    ASSERT_TRUE(service.isConnected());
    SilentObject silent;
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/hostname1"), &silent));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.hostname1")));

    QElapsedTimer clock;
    clock.start();
    auto name = std::async(std::launch::async, [] { return HostName::pretty(); });
    while (name.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && clock.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(name.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(name.get().isEmpty()) << "the machine's own name stands in";
    EXPECT_LT(clock.elapsed(), 5000);
    service.unregisterObject(QStringLiteral("/org/freedesktop/hostname1"));
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("silent-hostnamed"));
}

// Without hostnamed (no system bus in a test) the name still comes from somewhere, and stays the same.
TEST(HostName, AlwaysANameAndAStableId) {
  EXPECT_FALSE(HostName::pretty().isEmpty());
  EXPECT_EQ(HostName::pretty(), HostName::pretty());
  EXPECT_FALSE(HostName::machineId().isEmpty());
  EXPECT_EQ(HostName::machineId(), HostName::machineId());
}

}  // namespace
