#include "platform/physical_disk.h"

#include "platform/fs_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// The whole drives under a block device of /sys: a partition's parent, and through device-mapper layers (LUKS, LVM)
// the drives their slaves lie on.
QStringList drivesOf(const QString& device, int depth = 0) {
  QString sys = QFileInfo(device).canonicalFilePath();
  if (sys.isEmpty() || !QFileInfo::exists(sys + QStringLiteral("/dev"))) return {};
  if (QFileInfo::exists(sys + QStringLiteral("/partition"))) sys = QFileInfo(sys).path();
  const QStringList slaves = QDir(sys + QStringLiteral("/slaves")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  if (slaves.isEmpty() || depth >= 8) return {sys};
  QStringList drives;
  for (const QString& slave : slaves)
    for (const QString& drive : drivesOf(sys + QStringLiteral("/slaves/") + slave, depth + 1))
      if (!drives.contains(drive)) drives.append(drive);
  drives.sort();
  return drives;
}

// The source device of the mount whose device number is id ("major:minor" of the mount table), when it names a
// block device. Btrfs and some other file systems give their mounts a device number of their own.
std::optional<QString> mountSource(const QByteArray& id) {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : table.readAll().split('\n')) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 3 || fields[2] != id) continue;
    const qsizetype dash = fields.indexOf("-");
    if (dash < 0 || dash + 2 >= fields.size() || !fields[dash + 2].startsWith("/dev/")) continue;
    return QFile::decodeName(fields[dash + 2]);
  }
  return std::nullopt;
}

}  // namespace

namespace PhysicalDisk {

std::optional<QString> of(const QString& path) {
  struct stat st;
  if (::stat(FsName::encode(path).constData(), &st) != 0) return std::nullopt;
  const QByteArray id = QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev));
  QStringList drives = drivesOf(QStringLiteral("/sys/dev/block/") + QString::fromLatin1(id));
  if (drives.isEmpty())
    if (const auto source = mountSource(id)) {
      const QString node = QFileInfo(QFileInfo(*source).canonicalFilePath()).fileName();
      if (!node.isEmpty()) drives = drivesOf(QStringLiteral("/sys/class/block/") + node);
    }
  if (drives.isEmpty()) return QStringLiteral("fs:") + QString::fromLatin1(id);
  return drives.join(QLatin1Char('+'));
}

}  // namespace PhysicalDisk
