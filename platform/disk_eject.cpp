/*
 * Takes a mount point off the system and then cuts the power of the drive behind it. The mount
 * table gives the device first, then up to three ways of unmounting are tried in turn: the system
 * call, the udisks2 service over D-Bus, and the umount program. A later way is tried only when the
 * earlier one lacked the right or gave no answer; a definite refusal, such as a busy disk, ends
 * the attempt with an Error. Powering off comes last and is best effort: its failure never turns a
 * finished unmount into an error.
 */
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
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

const QString udisks = QStringLiteral("org.freedesktop.UDisks2");
// Applies to each call, not to a whole ejection: powerOff makes up to four, so it can block for
// about 4 x 30 s = 120 s.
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
  // Resolves symbolic links, since the service knows only the real node. A path that does not
  // exist gives an empty string, so a network source such as "server:/share" fails the next test
  // and has no object.
  const QString node = QFileInfo(device).canonicalFilePath();
  if (!node.startsWith(QLatin1String("/dev/"))) return {};
  QString name;
  for (const char c : QFileInfo(node).fileName().toUtf8()) {
    // For example "sda1" stays as it is, while "dm-0" becomes "dm_2d0" ('-' is 0x2d).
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
  // A local error under a name that answered() counts as silence, so an absent bus leads on to the
  // umount program instead of ending the ejection.
  if (!bus.isConnected())
    return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoServer"), bus.lastError().message());
  QDBusMessage call = QDBusMessage::createMethodCall(udisks, object, interface, method);
  call.setArguments(arguments);
  return bus.call(call, QDBus::Block, busTimeoutMs);
}

// Any failure gives an invalid QVariant, which reads as false or as an empty path: powerOff then
// takes the property as absent and does nothing more.
QVariant udisksProperty(const QString& object, const QString& interface, const QString& name) {
  const QDBusMessage reply =
      udisksCall(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

// These four errors mean that nobody dealt with the request, so another way may be tried. Any
// other error is the service's own verdict and counts as an answer.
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

// What the setuid tool said of an unmount.
enum class ToolAnswer { unmounted, busy, refused, missing, failed };
struct ToolUnmount {
  ToolAnswer answer;
  QString said;  // its own words, when it failed otherwise
};

// The setuid tool undoes the mounts that the system lets users undo (a "user" or "users" entry of /etc/fstab); its
// words are read in the C locale to tell a busy disk from a refusal, as its status is the same for both.
ToolUnmount toolUnmount(const QString& mountPoint) {
  const QString umount = QStandardPaths::findExecutable(QStringLiteral("umount"));
  if (umount.isEmpty()) return {ToolAnswer::missing, {}};
  // The map given to ChildProcess replaces the whole environment, so the current variables are
  // copied before the language is changed.
  QMap<QString, QString> environment;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  for (const QString& name : system.keys()) environment.insert(name, system.value(name));
  environment.remove(QStringLiteral("LANGUAGE"));
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  ChildProcess::Result out;
  try {
    // The tool's complaints go to standard error; without merging they would be discarded and
    // `said` would be empty. After 60 s it is asked to stop, and 3 s later killed.
    out = ChildProcess::run(umount, {QStringLiteral("--"), mountPoint},
                            {ChildProcess::ErrorOutput::merged, false, environment}, 60, 3);
  } catch (const std::exception&) {
    return {ToolAnswer::missing, {}};
  }
  if (out.timedOut) return {ToolAnswer::failed, QStringLiteral("umount n'a pas fini dans le temps donné")};
  // The comparison covers stoppedByUs too: a status 0 from a tool the application had asked to end
  // does not count as unmounted.
  if (out.exit == ChildProcess::Exit{false, 0}) return {ToolAnswer::unmounted, {}};
  const QString said = QString::fromLocal8Bit(out.output).trimmed();
  if (said.contains(QLatin1String("target is busy")) || said.contains(QLatin1String("device is busy")))
    return {ToolAnswer::busy, said};
  if (said.contains(QLatin1String("must be superuser")) || said.contains(QLatin1String("only root")) ||
      said.contains(QLatin1String("not permitted")) || said.contains(QLatin1String("Permission denied")) ||
      said.contains(QLatin1String("not mounted by you")))
    return {ToolAnswer::refused, said};
  return {ToolAnswer::failed, said.isEmpty() ? QStringLiteral("umount a échoué") : said};
}

// Called once the volume is unmounted, so each way out here just leaves the drive powered.
void powerOff(const QString& device) {
  const QString object = blockObject(device);
  if (object.isEmpty()) return;
  const auto drive = udisksProperty(object, QStringLiteral("org.freedesktop.UDisks2.Block"), QStringLiteral("Drive"))
                         .value<QDBusObjectPath>()
                         .path();
  if (drive.isEmpty() || drive == QLatin1String("/")) return;  // no drive behind it (a loop device, a partition map)
  const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
  QString method;
  // Cutting the power is preferred; ejecting the medium is for drives that offer only that.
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
  // mountAt compares exactly: "/media/usb/" must become "/media/usb" to match its entry in the
  // table.
  const QString clean = QDir::cleanPath(mountPoint);
  // Read before unmounting, because the entry is gone afterwards and powerOff still needs its
  // source.
  const auto mount = mountAt(clean);
  if (!mount) throw Error(Error::Reason::notMounted, describe(EINVAL));
  const QByteArray native = QFile::encodeName(clean);
  // Flags 0 mean neither a forced nor a lazy unmount: a volume in use gives EBUSY and stays
  // mounted.
  if (::umount2(native.constData(), 0) != 0) {
    // Kept at once, as later calls may overwrite errno; it also words the notAllowed error below.
    const int code = errno;
    if (code == EBUSY) throw Error(Error::Reason::busy, describe(code));
    if (code != EPERM && code != EACCES) throw Error(Error::Reason::other, describe(code));
    // False means that the service gave no verdict. Its refusals are thrown from inside, so they
    // skip the umount program.
    if (!udisksUnmount(mount->source)) {
      const ToolUnmount tool = toolUnmount(clean);
      switch (tool.answer) {
        case ToolAnswer::unmounted: break;
        case ToolAnswer::busy: throw Error(Error::Reason::busy, describe(EBUSY));
        case ToolAnswer::refused:
        case ToolAnswer::missing: throw Error(Error::Reason::notAllowed, describe(code));
        case ToolAnswer::failed:
          throw Error(Error::Reason::other,
                      QStringLiteral("le système n'a pas pu le démonter (") + tool.said + QLatin1Char(')'));
      }
    }
  }
  // Reached only when one of the three ways has unmounted the volume.
  powerOff(mount->source);
}

}  // namespace DiskEject
