#include "platform/volume_info.h"

#include "platform/app_paths.h"
#include "platform/fs_name.h"
#include "platform/mount_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <cerrno>

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// A mountinfo field as text; file-system bytes that are not UTF-8 keep their identity.
QString unescapeMountField(const QByteArray& field) { return FsName::decode(MountTable::unescapeField(field)); }

bool isNetworkType(const QString& fsType) {
  // "network" is a share found inside a GVfs mount.
  static const QSet<QString> types{QStringLiteral("network"), QStringLiteral("cifs"),      QStringLiteral("smb3"),
                                   QStringLiteral("smbfs"),   QStringLiteral("nfs"),       QStringLiteral("nfs4"),
                                   QStringLiteral("afpfs"),   QStringLiteral("fuse.sshfs")};
  return types.contains(fsType);
}

const QString kGvfsType = QStringLiteral("fuse.gvfsd-fuse");

// The user's runtime folder, where GVfs puts its FUSE mount.
QString runtimeFolder() {
  const QByteArray set = qgetenv("XDG_RUNTIME_DIR");
  if (!set.isEmpty()) return QDir::cleanPath(QFile::decodeName(set));
  return QStringLiteral("/run/user/") + QString::number(::geteuid());
}

// The kernel's removable flag of a block device (a partition reads it from its disk).
bool isRemovableDevice(const QString& device) {
  const QString node = QFileInfo(device).canonicalFilePath();
  if (!node.startsWith(QLatin1String("/dev/"))) return false;
  QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(node).fileName()).canonicalFilePath();
  if (sys.isEmpty()) return false;
  if (QFileInfo::exists(sys + QStringLiteral("/partition"))) sys = QFileInfo(sys).absolutePath();
  QFile flag(sys + QStringLiteral("/removable"));
  return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

// Mount points that belong to the system even when their disk is removable.
bool isSystemPlace(const QString& mountPoint) {
  static const QStringList prefixes{QStringLiteral("/boot"), QStringLiteral("/efi"), QStringLiteral("/proc"),
                                    QStringLiteral("/sys"),  QStringLiteral("/dev"), QStringLiteral("/usr"),
                                    QStringLiteral("/var"),  QStringLiteral("/etc")};
  if (mountPoint == QLatin1String("/")) return true;
  for (const QString& p : prefixes)
    if (mountPoint == p || mountPoint.startsWith(p + QLatin1Char('/'))) return true;
  return false;
}

// udev's links ("/dev/disk/by-uuid/<uuid>" → device) need no read access to the device itself.
std::optional<QString> udevLinkName(const QString& folder, const QString& device) {
  const QString node = QFileInfo(device).canonicalFilePath();
  const QDir dir(folder);
  for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    if (link.canonicalFilePath() != node) continue;
    // udev writes unsafe characters of labels as \xNN.
    const QByteArray raw = QFile::encodeName(link.fileName());
    QByteArray out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
        bool ok = false;
        const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
        if (ok) {
          out.append(char(value));
          i += 3;
          continue;
        }
      }
      out.append(raw[i]);
    }
    return QString::fromUtf8(out);
  }
  return std::nullopt;
}

std::optional<QString> probeValue(blkid_probe probe, const char* name) {
  const char* data = nullptr;
  size_t length = 0;
  if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || !data) return std::nullopt;
  const QString value = QString::fromUtf8(data).trimmed();
  if (value.isEmpty()) return std::nullopt;
  return value;
}

void probeDevice(VolumeInfo& mount) {
  blkid_probe probe = blkid_new_probe_from_filename(QFile::encodeName(mount.source).constData());
  if (!probe) return;  // no read access: the udev links below may still know it
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL);
  blkid_probe_enable_partitions(probe, 1);
  blkid_probe_set_partitions_flags(probe, BLKID_PARTS_ENTRY_DETAILS);
  if (blkid_do_safeprobe(probe) == 0) {
    // A file system without UUID is still known by its partition's UUID, stable across mounts.
    mount.uuid = probeValue(probe, "UUID");
    if (!mount.uuid) mount.uuid = probeValue(probe, "PART_ENTRY_UUID");
    mount.label = probeValue(probe, "LABEL");
  }
  blkid_free_probe(probe);
}

}  // namespace

QList<VolumeInfo> VolumeInfo::parseMountTable(const QByteArray& mountinfo) {
  QList<VolumeInfo> result;
  for (const QByteArray& line : mountinfo.split('\n')) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype dash = fields.indexOf("-");
    if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size()) continue;
    // A bind mount of a sub-folder is not a volume of its own.
    if (fields[3] != "/") continue;
    VolumeInfo info;
    info.mountPoint = QDir::cleanPath(unescapeMountField(fields[4]));
    info.fsType = unescapeMountField(fields[dash + 1]);
    info.source = unescapeMountField(fields[dash + 2]);
    result.append(info);
  }
  return result;
}

std::optional<VolumeInfo> VolumeInfo::gvfsShare(const QString& gvfsRoot, const QString& folderName) {
  static const QLatin1String prefix("smb-share:");
  if (!folderName.startsWith(prefix)) return std::nullopt;
  QString server;
  QString share;
  for (const QString& item : folderName.mid(prefix.size()).split(QLatin1Char(','))) {
    const qsizetype eq = item.indexOf(QLatin1Char('='));
    if (eq <= 0) return std::nullopt;
    // Escaped as a URI part, UTF-8 left as it is.
    const QString value = QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
    const QStringView key = QStringView(item).left(eq);
    if (key == QLatin1String("server"))
      server = value;
    else if (key == QLatin1String("share"))
      share = value;
  }
  if (server.isEmpty() || share.isEmpty() || share.contains(QLatin1Char('/'))) return std::nullopt;
  VolumeInfo info;
  info.mountPoint = QDir::cleanPath(gvfsRoot + QLatin1Char('/') + folderName);
  info.fsType = QStringLiteral("network");
  info.source = QStringLiteral("//") + server + QLatin1Char('/') + share;
  info.label = share;
  info.remountHost = server;
  info.remountPath = QLatin1Char('/') + share;
  return info;
}

QString VolumeInfo::diskName(const QString& mountPath, const std::optional<QString>& label) {
  const QFileInfo folder(QDir::cleanPath(mountPath));
  if (const std::optional<VolumeInfo> share = gvfsShare(folder.path(), folder.fileName()))
    return computerDiskName(*share->label, *share->remountHost);
  if (label && !label->isEmpty()) return *label;
  const QString name = folder.fileName();
  return name.isEmpty() ? mountPath : name;
}

QString VolumeInfo::computerDiskName(const QString& label, const QString& computer) {
  return label + QStringLiteral(" (") + computer + QLatin1Char(')');
}

bool VolumeInfo::isOwnGvfs(const VolumeInfo& mount) {
  return mount.fsType == kGvfsType && mount.mountPoint == runtimeFolder() + QStringLiteral("/gvfs");
}

QList<VolumeInfo> VolumeInfo::gvfsShares(const QList<VolumeInfo>& mounts) {
  QList<VolumeInfo> result;
  for (const VolumeInfo& m : mounts) {
    if (!isOwnGvfs(m)) continue;
    for (const QString& name : QDir(m.mountPoint).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
      if (std::optional<VolumeInfo> share = gvfsShare(m.mountPoint, name)) result.append(*share);
  }
  return result;
}

bool VolumeInfo::isExternal(const VolumeInfo& mount, const QStringList& mountRoots) {
  const bool network = isNetworkType(mount.fsType);
  const bool device = mount.source.startsWith(QLatin1String("/dev/"));
  if (!network && !device) return false;  // proc, tmpfs, overlay, cgroup…
  if (AppPaths::isUnderRoots(mount.mountPoint, mountRoots)) return true;
  return device && !isSystemPlace(mount.mountPoint) && isRemovableDevice(mount.source);
}

void VolumeInfo::identify(VolumeInfo& mount) {
  if (isNetworkType(mount.fsType)) {
    // "//host/share/path" (SMB) or "host:/path" (NFS, sshfs).
    const QString& s = mount.source;
    if (s.startsWith(QLatin1String("//"))) {
      const qsizetype slash = s.indexOf(QLatin1Char('/'), 2);
      if (slash > 2) {
        mount.remountHost = s.mid(2, slash - 2);
        mount.remountPath = s.mid(slash);
      }
    } else if (const qsizetype colon = s.indexOf(QLatin1Char(':')); colon > 0) {
      QString path = s.mid(colon + 1);
      if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
      QString host = s.left(colon);
      if (const qsizetype at = host.indexOf(QLatin1Char('@')); at >= 0) host = host.mid(at + 1);
      if (!host.isEmpty()) {
        mount.remountHost = host;
        mount.remountPath = path;
      }
    }
    return;
  }
  if (!mount.source.startsWith(QLatin1String("/dev/"))) return;
  probeDevice(mount);
  if (!mount.uuid) mount.uuid = udevLinkName(QStringLiteral("/dev/disk/by-uuid"), mount.source);
  if (!mount.label) mount.label = udevLinkName(QStringLiteral("/dev/disk/by-label"), mount.source);
}

VolumeInfo::Space VolumeInfo::space(const QString& path) {
  struct statvfs st {};
  if (::statvfs(QFile::encodeName(path).constData(), &st) != 0) return {};
  const qint64 unit = st.f_frsize ? qint64(st.f_frsize) : qint64(st.f_bsize);
  return {qint64(st.f_bavail) * unit, qint64(st.f_blocks) * unit,
          st.f_files > 0 ? std::optional<qint64>(qint64(st.f_favail)) : std::nullopt};
}

bool VolumeInfo::refusesWrites(const QString& folder, bool tryAFile) {
  const QByteArray path = FsName::encode(folder);
  if (::access(path.constData(), W_OK) != 0) return true;
  if (!tryAFile) return false;
  // A file without a name, gone when closed: nothing is left in the folder. File systems without them say so
  // (EOPNOTSUPP), and a full one (ENOSPC) is not a read-only one: access() had the last word there.
  const int fd = ::open(path.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EROFS;
}
