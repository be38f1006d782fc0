#include "app/disks/diskutil_controller.h"

#include "core/ingest/run_tool.h"
#include "core/ingest/tool_error.h"
#include "platform/tool_launch_error.h"
#include "core/ingest/tool_paths.h"
#include "core/volumes/open_file_holders.h"
#include "core/volumes/volume_identity.h"

#include <QFileInfo>

#include <cerrno>
#include <exception>

namespace {

QString deviceOf(const QString& uuid) { return QStringLiteral("/dev/disk/by-uuid/") + uuid; }

// A UUID that names one entry of the device folder and nothing else.
bool plainUUID(const QString& uuid) {
  return !uuid.isEmpty() && !uuid.contains(QLatin1Char('/')) && uuid != QLatin1String(".") &&
         uuid != QLatin1String("..") && !uuid.contains(QChar(0));
}

std::optional<QString> mountPointOf(const QString& uuid) {
  for (const VolumeIdentity& v : VolumeIdentity::mounted())
    if (v.uuid == uuid && v.rootPath) return v.rootPath;
  return std::nullopt;
}

}  // namespace

DiskutilController::Tools DiskutilController::Tools::installed() {
  return {ToolPaths::find(QStringLiteral("udisksctl")), ToolPaths::find(QStringLiteral("umount")),
          ToolPaths::find(QStringLiteral("mount")), OpenFileHolders::lsof()};
}

DiskutilController::DiskutilController() : tools_(Tools::installed()) {}
DiskutilController::DiskutilController(Tools tools) : tools_(std::move(tools)) {}

bool DiskutilController::isMounted(const QString& uuid) { return mountPointOf(uuid).has_value(); }

void DiskutilController::unmount(const QString& uuid) { run({QStringLiteral("unmount"), uuid}); }
void DiskutilController::mount(const QString& uuid) { run({QStringLiteral("mount"), uuid}); }

bool DiskutilController::isAttached(const QString& uuid) {
  return plainUUID(uuid) && QFileInfo::exists(deviceOf(uuid));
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
  const QString device = deviceOf(uuid);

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
    if (!QFileInfo::exists(device)) throw ToolError::exited(QStringLiteral("blkid"), ENOENT);
    return;
  }
  if (verb == QLatin1String("unmount")) {
    const auto point = mountPointOf(uuid);
    if (!point) {
      if (failure) std::rethrow_exception(failure);
      throw ToolError::exited(QStringLiteral("umount"), EINVAL);
    }
    if (!tools_.umount) throw ToolLaunchError(QStringLiteral("umount"), ENOENT);
    runTool(*tools_.umount, {QStringLiteral("--"), *point}, timeout);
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
