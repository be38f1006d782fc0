/*
 * Builds the default configuration from constants fixed at build time and the folders of the
 * running program. The application object must exist first, since the installed tree is found from
 * the program's path.
 */
#include "app/updates/update_config.h"

#include "app/updates/update_build_config.h"
#include "common/build_version.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>

UpdateConfig UpdateConfig::shipped() {
  UpdateConfig c;
  c.announcementKey = QString::fromLatin1(UpdateBuildConfig::key);
  c.updateHost = QString::fromLatin1(UpdateBuildConfig::host);
  // Without a host the address stays empty and thus invalid, which updatesItself() reads as no
  // updates.
  if (!c.updateHost.isEmpty()) {
    c.announcementUrl.setScheme(QStringLiteral("https"));
    c.announcementUrl.setHost(c.updateHost);
    c.announcementUrl.setPath(QString::fromLatin1(UpdateBuildConfig::announcementPath));
  }
  // A program in /opt/app/bin gives /opt/app.
  c.layout.tree = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
  c.layout.appSupport = AppPaths::appSupport();
  // The user's own, not the shared temporary folder: the package and the swap script are written there.
  c.layout.tempDir = AppPaths::caches() + QStringLiteral("/mises-a-jour");
  bool ok = false;
  c.currentBuild = QString::fromLatin1(BuildVersion::build).toLongLong(&ok);
  if (!ok) c.currentBuild = 0;
  return c;
}
