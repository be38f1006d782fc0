#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

namespace vantel::test {

// Owns `name` on the session bus, takes every call made to it and never answers any (a keyring stuck on a prompt),
// until the bus goes. Run as a test program's helper on a private bus.
inline void ownSilently(const QString& name) {
  struct Silent : QDBusVirtualObject {
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }  // and no reply
  } silent;
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath));
  ASSERT_TRUE(bus.registerService(name));
  while (bus.isConnected()) QTest::qWait(100);
}

// Owns `name` on the session bus and answers every call made to it with an access-denied error (a keyring that
// refuses every request), until the bus goes.
inline void refuseEverything(const QString& name) {
  struct Refusing : QDBusVirtualObject {
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
      connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("refusé")));
      return true;
    }
  } refusing;
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/"), &refusing, QDBusConnection::SubPath));
  ASSERT_TRUE(bus.registerService(name));
  while (bus.isConnected()) QTest::qWait(100);
}

}  // namespace vantel::test
