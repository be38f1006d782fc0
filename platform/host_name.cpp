#include "platform/host_name.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QSysInfo>
#include <QMutex>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace {

// PRETTY_HOSTNAME="…" of a machine-info file (shell quoting: double or single quotes, or none).
QString machineInfoPretty(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QByteArray line = raw.trimmed();
    if (!line.startsWith("PRETTY_HOSTNAME=")) continue;
    QByteArray value = line.mid(16);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value).trimmed();
  }
  return {};
}

QString hostnamedPretty() {
  // A connection of its own, closed after the one question: the shared system-bus connection stays untouched.
  const QString name = QStringLiteral("vantel-host-name");
  struct Close {
    QString name;
    ~Close() { QDBusConnection::disconnectFromBus(name); }
  } close{name};
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
  if (!bus.isConnected()) return {};
  // A bare message rather than an interface object, whose making asks the service to describe itself with no
  // deadline of ours: a hostnamed that hangs would hold the caller for the bus's own 25 s.
  QDBusMessage get =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.hostname1"),
                                     QStringLiteral("/org/freedesktop/hostname1"),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
  const QDBusReply<QVariant> reply = bus.call(get, QDBus::Block, 1000);
  return reply.isValid() ? reply.value().toString().trimmed() : QString();
}

}  // namespace

QString HostName::given() {
  static QMutex lock;
  static std::optional<QString> name;
  const QMutexLocker guard(&lock);
  if (!name) {
    QString found = hostnamedPretty();
    if (found.isEmpty()) found = machineInfoPretty(QStringLiteral("/etc/machine-info"));
    name = found;
  }
  return *name;
}

QString HostName::pretty() {
  const QString given = HostName::given();
  return given.isEmpty() ? QSysInfo::machineHostName() : given;
}

QString HostName::machineId() {
  static const QString id = [] {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      QFile f(QString::fromLatin1(path));
      if (f.open(QIODevice::ReadOnly)) {
        QString value = QString::fromLatin1(f.readAll().trimmed());
        if (!value.isEmpty()) return value;
      }
    }
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
  }();
  return id;
}
