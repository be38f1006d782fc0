#include "core/volumes/volume_identity.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
QString unescapeMountField(const QByteArray& field) {
  QByteArray out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int value = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out.append(char(value));
        i += 3;
        continue;
      }
    }
    out.append(field[i]);
  }
  return QString::fromUtf8(out);
}

bool isUnder(const QString& path, const QStringList& roots) {
  for (const QString& root : roots) {
    const QString r = QDir::cleanPath(root);
    if (path.startsWith(r + QLatin1Char('/'))) return true;
  }
  return false;
}

// Device node → file-system UUID, from the links udev keeps.
QHash<QString, QString> uuidsByDevice() {
  QHash<QString, QString> map;
  const QDir dir(QStringLiteral("/dev/disk/by-uuid"));
  for (const QFileInfo& link : dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
    map.insert(link.canonicalFilePath(), link.fileName());
  return map;
}

// "//host/share" (SMB) or "host:/path" (NFS) → "net:" + host + path.
std::optional<QString> networkKey(const QString& fsType, const QString& source) {
  static const QSet<QString> network{QStringLiteral("cifs"), QStringLiteral("smb3"), QStringLiteral("smbfs"),
                                     QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("afpfs")};
  if (!network.contains(fsType)) return std::nullopt;
  if (source.startsWith(QLatin1String("//"))) {
    const qsizetype slash = source.indexOf(QLatin1Char('/'), 2);
    if (slash <= 2) return std::nullopt;
    return QStringLiteral("net:") + source.mid(2, slash - 2) + source.mid(slash);
  }
  const qsizetype colon = source.indexOf(QLatin1Char(':'));
  if (colon > 0 && source.mid(colon + 1).startsWith(QLatin1Char('/')))
    return QStringLiteral("net:") + source.left(colon) + source.mid(colon + 1);
  return std::nullopt;
}

}  // namespace

QSet<QString> VolumeIdentity::mountedUUIDs() {
  QSet<QString> result;
  QFile file(QStringLiteral("/proc/self/mountinfo"));
  if (!file.open(QIODevice::ReadOnly)) return result;
  const QStringList roots = AppPaths::mountRoots();
  const QHash<QString, QString> byDevice = uuidsByDevice();
  for (const QByteArray& line : file.readAll().split('\n')) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype dash = fields.indexOf("-");
    if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size()) continue;
    const QString mountPoint = unescapeMountField(fields[4]);
    if (!isUnder(mountPoint, roots)) continue;
    const QString fsType = QString::fromUtf8(fields[dash + 1]);
    const QString source = unescapeMountField(fields[dash + 2]);
    if (const auto net = networkKey(fsType, source)) {
      result.insert(*net);
      continue;
    }
    const QString device = QFileInfo(source).canonicalFilePath();
    if (const auto it = byDevice.constFind(device); it != byDevice.constEnd()) result.insert(*it);
  }
  return result;
}
