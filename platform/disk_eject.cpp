#include "platform/disk_eject.h"

#include "platform/child_process.h"
#include "platform/volume_info.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

const QString udisks = QStringLiteral("org.freedesktop.UDisks2");
constexpr int busTimeoutMs = 30000;

std::optional<VolumeInfo> mountAt(const QString& mountPoint) {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
  std::optional<VolumeInfo> found;
  for (const VolumeInfo& m : VolumeInfo::parseMountTable(table.readAll()))
    if (m.mountPoint == mountPoint) found = m;  // the last one is the one on top
  return found;
}

// udisks2 names a block device's object after the device node, every character but [A-Za-z0-9_] as _xx.
QString blockObject(const QString& device) {
  const QString node = QFileInfo(device).canonicalFilePath();
  if (!node.startsWith(QLatin1String("/dev/"))) return {};
  QString name;
  for (const char c : QFileInfo(node).fileName().toUtf8()) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      name += QLatin1Char(c);
    else
      name += QStringLiteral("_%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
  }
  return QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + name;
}

QDBusMessage udisksCall(const QString& object, const QString& interface, const QString& method,
                        const QVariantList& arguments) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected())
    return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoServer"), bus.lastError().message());
  QDBusMessage call = QDBusMessage::createMethodCall(udisks, object, interface, method);
  call.setArguments(arguments);
  return bus.call(call, QDBus::Block, busTimeoutMs);
}

QVariant udisksProperty(const QString& object, const QString& interface, const QString& name) {
  const QDBusMessage reply =
      udisksCall(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

bool answered(const QDBusMessage& reply) {
  const QString e = reply.errorName();
  return reply.type() == QDBusMessage::ReplyMessage ||
         (e != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") &&
          e != QLatin1String("org.freedesktop.DBus.Error.NoServer") &&
          e != QLatin1String("org.freedesktop.DBus.Error.NoReply") &&
          e != QLatin1String("org.freedesktop.DBus.Error.UnknownObject"));
}

// Unmounting through the service: true when it answered and unmounted; throws when it answered with a refusal.
bool udisksUnmount(const QString& device) {
  const QString object = blockObject(device);
  if (object.isEmpty()) return false;
  const QDBusMessage reply = udisksCall(object, QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
                                        QStringLiteral("Unmount"), {QVariantMap()});
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  if (!answered(reply)) return false;
  if (reply.errorName() == QLatin1String("org.freedesktop.UDisks2.Error.DeviceBusy"))
    throw DiskEject::Error(DiskEject::Error::Reason::busy, DiskEject::describe(EBUSY));
  if (reply.errorName() == QLatin1String("org.freedesktop.UDisks2.Error.NotMounted"))
    throw DiskEject::Error(DiskEject::Error::Reason::notMounted, DiskEject::describe(EINVAL));
  throw DiskEject::Error(DiskEject::Error::Reason::other, reply.errorMessage());
}

// The setuid tool undoes the mounts that the system lets users undo.
bool toolUnmount(const QString& mountPoint) {
  const QString umount = QStandardPaths::findExecutable(QStringLiteral("umount"));
  if (umount.isEmpty()) return false;
  try {
    const auto out = ChildProcess::run(umount, {QStringLiteral("--"), mountPoint},
                                       {ChildProcess::ErrorOutput::merged, false, std::nullopt}, 60, 3);
    return !out.timedOut && out.exit == ChildProcess::Exit{false, 0};
  } catch (const std::exception&) {
    return false;
  }
}

void powerOff(const QString& device) {
  const QString object = blockObject(device);
  if (object.isEmpty()) return;
  const auto drive = udisksProperty(object, QStringLiteral("org.freedesktop.UDisks2.Block"), QStringLiteral("Drive"))
                         .value<QDBusObjectPath>()
                         .path();
  if (drive.isEmpty() || drive == QLatin1String("/")) return;  // no drive behind it (a loop device, a partition map)
  const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
  QString method;
  if (udisksProperty(drive, driveInterface, QStringLiteral("CanPowerOff")).toBool())
    method = QStringLiteral("PowerOff");
  else if (udisksProperty(drive, driveInterface, QStringLiteral("Ejectable")).toBool())
    method = QStringLiteral("Eject");
  else
    return;
  const QDBusMessage reply = udisksCall(drive, driveInterface, method, {QVariantMap()});
  if (reply.type() != QDBusMessage::ReplyMessage)
    qInfo().noquote() << "Éjection : le disque" << device << "est démonté mais reste alimenté (" << reply.errorMessage()
                      << ")";
}

}  // namespace

namespace DiskEject {

QString describe(int code) {
  switch (code) {
    case EBUSY: return QStringLiteral("le disque est encore utilisé par un programme");
    case EINVAL:
    case ENOENT: return QStringLiteral("le disque n'est plus monté");
    case EPERM:
    case EACCES: return QStringLiteral("ce compte n'a pas le droit de démonter ce disque");
    default: return QStringLiteral("erreur du système (%1)").arg(QString::fromLocal8Bit(std::strerror(code)));
  }
}

void eject(const QString& mountPoint) {
  const QString clean = QDir::cleanPath(mountPoint);
  const auto mount = mountAt(clean);
  if (!mount) throw Error(Error::Reason::notMounted, describe(EINVAL));
  const QByteArray native = QFile::encodeName(clean);
  if (::umount2(native.constData(), 0) != 0) {
    const int code = errno;
    if (code == EBUSY) throw Error(Error::Reason::busy, describe(code));
    if (code != EPERM && code != EACCES) throw Error(Error::Reason::other, describe(code));
    if (!udisksUnmount(mount->source) && !toolUnmount(clean)) throw Error(Error::Reason::notAllowed, describe(code));
  }
  powerOff(mount->source);
}

}  // namespace DiskEject
