#include "platform/app_paths.h"

#include "common/edition.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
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
