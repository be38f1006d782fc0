/*
 * Reads UPower's OnBattery property in one blocking call. Each way of not getting a boolean back
 * (no bus, an error or timeout, an empty reply, another type) becomes nullopt, so that a caller
 * can tell "not known" from "mains".
 */
#include "platform/power_source.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace PowerSource {

std::optional<Kind> current() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UPower"),
                                     QStringLiteral("/org/freedesktop/UPower"),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << QStringLiteral("org.freedesktop.UPower") << QStringLiteral("OnBattery");
  // UPower answers at once when it runs; a bus without it must not hold the heartbeat long.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
  // Checked before toBool(), which turns an invalid variant into false and would pass for mains.
  if (value.typeId() != QMetaType::Bool) return std::nullopt;
  return value.toBool() ? Kind::battery : Kind::mains;
}

}  // namespace PowerSource
