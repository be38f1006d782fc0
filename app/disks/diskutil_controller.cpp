#include "app/disks/diskutil_controller.h"

#include "core/ingest/run_tool.h"
#include "core/ingest/tool_error.h"
#include "platform/tool_launch_error.h"
#include "core/ingest/tool_paths.h"
#include "core/volumes/clone_words.h"
#include "core/volumes/open_file_holders.h"
#include "core/volumes/volume_identity.h"
#include "platform/volume_source.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <exception>

namespace {

// A UUID that names one entry of the device folder and nothing else.
bool plainUUID(const QString& uuid) {
  return !uuid.isEmpty() && !uuid.contains(QLatin1Char('/')) && uuid != QLatin1String(".") &&
         uuid != QLatin1String("..") && !uuid.contains(QChar(0));
}

// The mounts of the volumes with exactly this UUID, in mount-table order.
QList<VolumeInfo> mountsOf(const QString& uuid) {
  QList<VolumeInfo> mounts;
  for (const VolumeInfo& v : VolumeSource::current()->volumes())
    if (v.uuid == uuid) mounts.append(v);
  return mounts;
}

QString realDevice(const QString& path) {
  const QString node = QFileInfo(path).canonicalFilePath();
  return node.isEmpty() ? path : node;
}

// One device mounted at two points is one disk; two devices are a disk and its clone.
QStringList devicesOf(const QList<VolumeInfo>& mounts) {
  QStringList devices;
  for (const VolumeInfo& m : mounts)
    if (const QString d = realDevice(m.source); !devices.contains(d)) devices.append(d);
  return devices;
}

[[noreturn]] void refuseClone(const QList<VolumeInfo>& mounts, const QString& soThat) {
  QStringList points;
  for (const VolumeInfo& m : mounts) points.append(m.mountPoint);
  throw DiskController::Refusal(CloneWords::unplugOne(points, soThat));
}

// The devices plugged in that carry a file system of this UUID, as udev knows them (lsblk reads its database, no
// device itself); empty when lsblk cannot tell. A pool file system spans several devices by design: never a clone.
QStringList pluggedDevicesOf(const std::optional<QString>& lsblk, const QString& uuid, double timeout) {
  if (!lsblk) return {};
  QByteArray out;
  try {
    out = runTool(*lsblk,
                  {QStringLiteral("--pairs"), QStringLiteral("--paths"), QStringLiteral("--output"),
                   QStringLiteral("NAME,UUID,FSTYPE")},
                  timeout, kMetadataOutputLimit);
  } catch (const std::exception&) {
    return {};
  }
  static const QRegularExpression pair(QStringLiteral(R"re((\w+)="([^"]*)")re"));
  QStringList devices;
  for (const QByteArray& line : out.split('\n')) {
    QHash<QString, QString> fields;
    for (auto m = pair.globalMatch(QString::fromUtf8(line)); m.hasNext();) {
      const QRegularExpressionMatch field = m.next();
      fields.insert(field.captured(1), field.captured(2));
    }
    if (fields.value(QStringLiteral("UUID")) != uuid || fields.value(QStringLiteral("FSTYPE")) == u"btrfs") continue;
    if (const QString d = realDevice(fields.value(QStringLiteral("NAME"))); !d.isEmpty() && !devices.contains(d))
      devices.append(d);
  }
  return devices;
}

}  // namespace

DiskutilController::Tools DiskutilController::Tools::installed() {
  return {ToolPaths::find(QStringLiteral("udisksctl")), ToolPaths::find(QStringLiteral("umount")),
          ToolPaths::find(QStringLiteral("mount")), OpenFileHolders::lsof(), ToolPaths::find(QStringLiteral("lsblk"))};
}

DiskutilController::DiskutilController() : tools_(Tools::installed()) {}
DiskutilController::DiskutilController(Tools tools) : tools_(std::move(tools)) {}

bool DiskutilController::isMounted(const QString& uuid) {
  const QList<VolumeIdentity> volumes = VolumeIdentity::mounted();
  return std::any_of(volumes.cbegin(), volumes.cend(),
                     [&](const VolumeIdentity& v) { return v.uuid == uuid && v.rootPath; });
}

void DiskutilController::unmount(const QString& uuid) { run({QStringLiteral("unmount"), uuid}); }
void DiskutilController::mount(const QString& uuid) { run({QStringLiteral("mount"), uuid}); }

bool DiskutilController::isAttached(const QString& uuid) {
  return plainUUID(uuid) && QFileInfo::exists(tools_.uuidLinks + QLatin1Char('/') + uuid);
}

std::optional<QStringList> DiskutilController::openBy(const QString& folder) {
  if (!tools_.lsof) return std::nullopt;
  return OpenFileHolders::of(folder, tools_.lsof);
}

void DiskutilController::run(const QStringList& arguments) const {
  const QString verb = arguments.value(0);
  const QString uuid = arguments.value(1);
  if (!plainUUID(uuid) ||
      (verb != QLatin1String("mount") && verb != QLatin1String("unmount") && verb != QLatin1String("info")))
    throw ToolError::exited(QStringLiteral("udisksctl"), EINVAL);
  const QString link = tools_.uuidLinks + QLatin1Char('/') + uuid;

  // udev links a UUID to one device only, whichever came last: with a clone plugged in, the device to act on is the
  // one the mount table shows, and two of them mounted leave no way to tell which disk was meant.
  std::optional<VolumeInfo> mounted;
  QString device = link;
  if (verb == QLatin1String("unmount")) {
    const QList<VolumeInfo> mounts = mountsOf(uuid);
    const QStringList devices = devicesOf(mounts);
    if (devices.size() > 1) refuseClone(mounts, QStringLiteral("la mise en veille démonte le bon disque"));
    if (devices.isEmpty()) throw ToolError::exited(QStringLiteral("umount"), EINVAL);
    // The point the user sees, not one the system keeps hidden.
    const auto shown = std::find_if(mounts.cbegin(), mounts.cend(), [](const VolumeInfo& m) {
      return !QFileInfo(m.mountPoint).fileName().startsWith(QLatin1Char('.'));
    });
    mounted = shown != mounts.cend() ? *shown : mounts.first();
    device = devices.first();
  } else if (verb == QLatin1String("mount")) {
    const QList<VolumeInfo> mounts = mountsOf(uuid);
    const QString linked = QFileInfo(link).canonicalFilePath();
    if (!linked.isEmpty()) {
      if (!mounts.isEmpty() && !devicesOf(mounts).contains(linked))
        refuseClone(mounts, QStringLiteral("le réveil monte le bon disque"));
      device = linked;
    }
    // Both asleep, or the clone plugged in unmounted: the link names the one udev saw last, perhaps not this disk.
    if (mounts.isEmpty())
      if (const QStringList plugged = pluggedDevicesOf(tools_.lsblk, uuid, timeout); plugged.size() > 1)
        throw DiskController::Refusal(CloneWords::unplugOne(plugged, QStringLiteral("le réveil monte le bon disque")));
  }

  // udisks acts for the user where the plain tools would need root; without its service, the plain tools.
  std::exception_ptr failure;
  if (tools_.udisksctl) {
    try {
      runTool(*tools_.udisksctl, {verb, QStringLiteral("--no-user-interaction"), QStringLiteral("-b"), device},
              timeout);
      return;
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
  }
  if (verb == QLatin1String("info")) {
    // Nothing to ask without udisks: the disk answers when its device is there.
    if (failure) std::rethrow_exception(failure);
    if (!QFileInfo::exists(link)) throw ToolError::exited(QStringLiteral("blkid"), ENOENT);
    return;
  }
  if (verb == QLatin1String("unmount")) {
    if (!tools_.umount) throw ToolLaunchError(QStringLiteral("umount"), ENOENT);
    runTool(*tools_.umount, {QStringLiteral("--"), mounted->mountPoint}, timeout);
    return;
  }
  // mount: where the system's table names the disk.
  if (!tools_.mount) throw ToolLaunchError(QStringLiteral("mount"), ENOENT);
  runTool(*tools_.mount, {QStringLiteral("UUID=") + uuid}, timeout);
}

bool DiskutilController::hasOpenFiles(const QString& path) {
  const std::optional<QStringList> holders = openBy(path);
  return !holders || !holders->isEmpty();
}
