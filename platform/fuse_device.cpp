#include "platform/fuse_device.h"

#include "platform/app_paths.h"
#include "platform/fs_name.h"
#include "platform/mount_table.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray linkTarget(const QByteArray& path) {
  char buffer[4096];
  const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer);
  return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

QByteArray readSmall(const QByteArray& path) {
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(65536);
}

// The connection number the kernel writes in a /dev/fuse descriptor's fdinfo (its own encoding of the device
// number); none where the kernel writes none.
std::optional<quint64> connectionOf(const QByteArray& fdinfo) {
  for (const QByteArray& line : fdinfo.split('\n')) {
    if (!line.startsWith("fuse_connection:")) continue;
    bool ok = false;
    const quint64 value = line.mid(16).trimmed().toULongLong(&ok);
    if (ok) return value;
  }
  return std::nullopt;
}

bool namesMountPoint(const QByteArray& process, const QString& mountPoint) {
  // A daemon may have left the folder it was started in: a relative argument is taken from where it is now.
  const QString cwd = FsName::decode(linkTarget(process + "/cwd"));
  for (const QByteArray& arg : readSmall(process + "/cmdline").split('\0')) {
    if (arg.isEmpty()) continue;
    const QString path = FsName::decode(arg);
    const QString full = path.startsWith(QLatin1Char('/')) ? path : cwd + QLatin1Char('/') + path;
    if (QDir::cleanPath(full) == mountPoint) return true;
  }
  return false;
}

}  // namespace

namespace FuseDevice {

std::optional<QString> serving(dev_t mount, const QString& mountPoint) {
  const quint64 connection = (quint64(major(mount)) << 20) | quint64(minor(mount));
  const QString point = QDir::cleanPath(mountPoint);
  DIR* proc = ::opendir("/proc");
  if (!proc) return std::nullopt;
  std::optional<QString> found;
  while (const dirent* p = ::readdir(proc)) {
    if (p->d_name[0] < '0' || p->d_name[0] > '9') continue;
    const QByteArray process = QByteArray("/proc/") + p->d_name;
    DIR* fds = ::opendir((process + "/fd").constData());
    if (!fds) continue;  // gone, or another user's
    bool serves = false;
    bool unsure = false;  // serves some FUSE mount, the kernel does not say which
    QStringList devices;
    while (const dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      const QByteArray fd = process + "/fd/" + f->d_name;
      const QByteArray target = linkTarget(fd);
      // Only what lies in /dev is looked at further: a stat of a file on a mount that hangs would hang too.
      if (!target.startsWith("/dev/")) continue;
      if (target == "/dev/fuse") {
        const std::optional<quint64> served = connectionOf(readSmall(process + "/fdinfo/" + f->d_name));
        if (!served)
          unsure = true;
        else if (*served == connection)
          serves = true;
        continue;
      }
      struct stat st {};
      if (::stat(fd.constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
        const QString device = FsName::decode(target);
        if (!devices.contains(device)) devices << device;
      }
    }
    ::closedir(fds);
    if (!serves && unsure) serves = namesMountPoint(process, point);
    if (!serves) continue;
    found = devices.size() == 1 ? std::optional<QString>(devices.first()) : std::nullopt;
    break;
  }
  ::closedir(proc);
  return found;
}

void fillSources(QList<VolumeInfo>& mounts, const QByteArray& mountinfo, const QStringList& mountRoots) {
  for (VolumeInfo& m : mounts) {
    const bool fuse = m.fsType == QLatin1String("fuse") || m.fsType.startsWith(QLatin1String("fuse."));
    if (!fuse || m.source.startsWith(QLatin1String("/dev/")) || !AppPaths::isUnderRoots(m.mountPoint, mountRoots))
      continue;
    const std::optional<dev_t> device = MountTable::deviceAt(mountinfo, FsName::encode(m.mountPoint));
    if (!device) continue;
    if (const std::optional<QString> served = serving(*device, m.mountPoint)) m.source = *served;
  }
}

}  // namespace FuseDevice
