/*
 * Takes logind's lock in one blocking call and holds it as an open file descriptor, which the
 * destructor closes. When the bus or logind fails, fd_ stays at -1 and the object lives on without
 * a lock.
 */
#include "platform/sleep_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDebug>

#include <atomic>
#include <unistd.h>

namespace {

std::atomic<bool> absenceLogged{false};

void logAbsence(const QString& why) {
  // exchange returns the former value, so one caller alone logs, even when several threads fail
  // together.
  if (!absenceLogged.exchange(true))
    qInfo().noquote() << "Veille : logind ne répond pas, la machine n'est pas tenue éveillée pendant les copies ("
                      << why << ")";
}

}  // namespace

SleepInhibitor::SleepInhibitor(const QString& why) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    logAbsence(bus.lastError().message());
    return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                     QStringLiteral("/org/freedesktop/login1"),
                                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep:idle") << QStringLiteral("Vantel Studio") << why << QStringLiteral("block");
  const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    logAbsence(reply.errorMessage());
    return;
  }
  const auto lock = reply.arguments().first().value<QDBusUnixFileDescriptor>();
  // The reply's descriptor is closed with its QDBusUnixFileDescriptor at the end of this scope;
  // the duplicate keeps the lock open beyond it.
  if (lock.isValid()) fd_ = ::dup(lock.fileDescriptor());
}

SleepInhibitor::~SleepInhibitor() {
  if (fd_ >= 0) ::close(fd_);
}
