#pragma once

#include "core/updates/staged_install.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

// Where updates come from and go: fixed when building, never a setting.
struct UpdateConfig {
  QString announcementKey;  // Base64 of the 32-byte public key; empty: every check is refused
  QString updateHost;       // the only host announcements and packages are taken from
  QUrl announcementUrl;
  QList<QSslCertificate> extraAuthorities;  // trusted beside the system's (a test's own authority)
  StagedInstall::Layout layout;
  qint64 currentBuild = 0;
  // The announcement whole, and each MiB of the package, within this: a site that only trickles is given up.
  int stallSeconds = 60;
  // Far above any package; more is refused from the announced length on, before it fills the user's disk.
  qint64 maxPackageBytes = qint64(2) << 30;

  // The build's values; the installed tree is the folder above the program's.
  static UpdateConfig shipped();
  QByteArray publicKey() const { return QByteArray::fromBase64(announcementKey.toLatin1()); }
};
