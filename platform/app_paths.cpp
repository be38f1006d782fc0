#include "platform/app_paths.h"

#include "common/edition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {

QString userName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

QString appSupport() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + Edition::name;
}

QString crashReports() { return appSupport() + QStringLiteral("/DiagnosticReports"); }

QString crashReportsWhileAway() { return caches() + QStringLiteral("/DiagnosticReports"); }

QString config() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + Edition::name;
}

QString caches() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') + Edition::name;
}

QStringList mountRoots() {
  const QString fromEnv = qEnvironmentVariable("VANTEL_MOUNT_ROOTS");
  if (!fromEnv.isEmpty()) return fromEnv.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  const QString user = userName();
  QStringList roots;
  if (!user.isEmpty()) roots << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
  roots << QStringLiteral("/media") << QStringLiteral("/mnt");
  // The shares GVfs mounts for the user are folders of its FUSE mount there.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) roots << QDir::cleanPath(runtime) + QStringLiteral("/gvfs");
  return roots;
}

bool isUnderRoots(const QString& path, const QStringList& roots) {
  const QString clean = QDir::cleanPath(path);
  if (!QDir::isAbsolutePath(clean)) return false;
  for (const QString& root : roots) {
    const QString r = QDir::cleanPath(root);
    // An empty or "/" root would hold every path: no list means that.
    if (r.isEmpty() || r == QLatin1String("/") || !QDir::isAbsolutePath(r)) continue;
    if (clean.startsWith(r + QLatin1Char('/'))) return true;
  }
  return false;
}

bool underMountRoots(const QString& path) { return isUnderRoots(path, mountRoots()); }

namespace {

// The path with every link in it followed, also past its last existing folder; the part below that folder is kept
// as written. Empty after too many links (a loop).
QString followed(const QString& path) {
  QString rest;
  QString at = QDir::cleanPath(path);
  for (int links = 0; links < 40;) {
    const QFileInfo entry(at);
    if (entry.isSymLink()) {
      ++links;
      const QString target = entry.symLinkTarget();
      if (target.isEmpty()) return {};
      at = QDir::cleanPath(target + rest);
      rest.clear();
      continue;
    }
    if (entry.exists()) return QDir::cleanPath(entry.canonicalFilePath() + rest);
    if (at == QLatin1String("/") || at.isEmpty()) return QDir::cleanPath(at + rest);
    rest = QLatin1Char('/') + entry.fileName() + rest;
    at = entry.absolutePath();
  }
  return {};
}

std::optional<dev_t> deviceOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

}  // namespace

std::optional<QString> absentDisk(const QString& folder) {
  const QString path = followed(folder);
  if (path.isEmpty()) return std::nullopt;
  for (const QString& root : mountRoots()) {
    const QString r = followed(root);
    if (r.isEmpty() || !isUnderRoots(path, {r})) continue;
    const QString name = path.mid(r.size() + 1).section(QLatin1Char('/'), 0, 0);
    // A hidden folder there is no disk's mount point, as in the list of disks.
    if (name.startsWith(QLatin1Char('.'))) return std::nullopt;
    const QString disk = r + QLatin1Char('/') + name;
    const QString home = followed(QDir::homePath());
    if (home == disk || home.startsWith(disk + QLatin1Char('/'))) return std::nullopt;
    const std::optional<dev_t> rootDevice = deviceOf(r);
    const std::optional<dev_t> diskDevice = deviceOf(disk);
    if (!diskDevice || (rootDevice && *diskDevice == *rootDevice)) return name;
    return std::nullopt;
  }
  return std::nullopt;
}

bool mayWriteIn(const QString& folder) { return !absentDisk(folder); }

QString sharedFolder() {
  const QString fromEnv = qEnvironmentVariable("VANTEL_SHARED_FOLDER");
  if (!fromEnv.isEmpty()) return fromEnv;
  // A folder every user writes lets the first user to make the links' folder there lock the others out: the
  // session's own runtime folder is the user's alone, and /run/user/<uid> is the same path wherever the uid is.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.startsWith(QLatin1Char('/')) && QFileInfo(runtime).isDir()) return QDir::cleanPath(runtime);
  return appSupport();
}

}  // namespace AppPaths
