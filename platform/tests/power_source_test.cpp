#include "platform/power_source.h"
#include "platform/tests/own_bus.h"
#include "tests/support/own_process.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

namespace {

// UPower's one property this application reads, served on a bus of the test's own.
class FakeUPower : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
  Q_PROPERTY(bool OnBattery READ onBattery)

 public:
  explicit FakeUPower(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  bool onBattery() const { return battery; }
  bool battery = false;
};

// Asks on another thread while this one serves the fake: the question blocks, the answer comes from this loop.
std::optional<PowerSource::Kind> ask() {
  auto answer = std::async(std::launch::async, [] { return PowerSource::current(); });
  while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return answer.get();
}

// Qt makes the process's system-bus connection once, at the first use of a bus of either kind, from the address of
// that moment: each case sets its address in a process of its own, as the application does at its start.
TEST(PowerSource, TheSourceIsReadFromUPowerAndUnknownWithoutIt) {
  if (ranInItsOwnProcess()) return;
  const OwnBus bus;
  if (!bus.installed()) GTEST_SKIP() << "dbus-daemon is not installed";
  const QByteArray address = bus.address();
  ASSERT_FALSE(address.isEmpty());
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

  EXPECT_EQ(ask(), std::nullopt) << "a bus without UPower says nothing";

  QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fake-upower"));
  ASSERT_TRUE(service.isConnected());
  QObject root;
  auto* upower = new FakeUPower(&root);
  ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/UPower"), &root));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.UPower")));
  EXPECT_EQ(ask(), PowerSource::Kind::mains);
  upower->battery = true;
  EXPECT_EQ(ask(), PowerSource::Kind::battery);

  QDBusConnection::disconnectFromBus(QStringLiteral("fake-upower"));
}

TEST(PowerSource, NoSystemBusIsUnknownAtOnce) {
  if (ranInItsOwnProcess()) return;
  QTemporaryDir dir;
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.filePath("none").toUtf8());
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(ask(), std::nullopt);
  EXPECT_LT(clock.elapsed(), 3000);
}

}  // namespace

#include "power_source_test.moc"
