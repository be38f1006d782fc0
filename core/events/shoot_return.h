#pragma once

#include "core/events/event_closing.h"

#include <QString>
#include <QStringList>

// Bringing a shooting SSD home: which of its folders are projects, and whether it may be emptied of one.
namespace ShootReturn {

struct Verdict {
  bool canEmpty = false;
  qint64 copies = 1;  // verified copies counted: the SSD and home, and the backup when complete
  QString text;
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The project folders ("P-…" or "P_…") at the SSD's root and one level below a folder that is no project, sorted by
// name in file-browser order. Hidden entries and links are passed over. Throws ListingError when the root or one
// of the folders searched cannot be read: a disk read in part never shows fewer projects than it holds.
QStringList projects(const QString& on);

// From the check of the SSD's project against its copy at home. The SSD may be emptied only when that check found
// every file identical and read at least one, and none of the SSD's files (`unlikeTheirCard`, the first few named)
// was found unlike the digest its card gave: identical copies of such a file are no verified copies of the card.
Verdict verdict(const EventClosing::Check& home, bool backupComplete, const QStringList& unlikeTheirCard = {});

}  // namespace ShootReturn
