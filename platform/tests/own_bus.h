#pragma once

#include "tests/support/test_support.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>

// A bus of the test's own, started for its length; empty address when dbus-daemon is missing or did not start.
class OwnBus {
 public:
  OwnBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    installed_ = !daemon.isEmpty();
    if (!installed_) return;
    process_.start(daemon, vantel::test::sessionBusArgs()
                               << QStringLiteral("--nofork") << QStringLiteral("--print-address"));
    if (process_.waitForStarted() && process_.waitForReadyRead(5000)) address_ = process_.readLine().trimmed();
  }
  ~OwnBus() {
    process_.kill();
    process_.waitForFinished();
  }
  OwnBus(const OwnBus&) = delete;
  OwnBus& operator=(const OwnBus&) = delete;

  bool installed() const { return installed_; }
  const QByteArray& address() const { return address_; }

 private:
  QProcess process_;
  bool installed_ = false;
  QByteArray address_;
};
