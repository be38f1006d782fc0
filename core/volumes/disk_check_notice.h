#pragma once

#include "core/volumes/disk_verifier.h"

#include <QString>
#include <QStringList>

// What the user is told when a disk check ends: the notification's title and body, and the error-log lines of the
// files to take again from another copy. Only a passed check says "aucun problème"; a check that did not reach
// every file says how many it read and how many it could not check.
struct DiskCheckNotice {
  QString title;
  QString body;

  static DiskCheckNotice of(const DiskVerifier::Report& report, const QString& diskName);
  // "Vérification <disk> : <path>", the damaged files first, then the unreadable ones.
  static QStringList logLines(const DiskVerifier::Report& report, const QString& diskName);

  friend bool operator==(const DiskCheckNotice&, const DiskCheckNotice&) = default;
};
