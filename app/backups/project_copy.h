#pragma once

#include "core/copy/copy_coordinator.h"
#include "core/ingest/ingest_plan.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

// The copy of a whole project folder from its work disk to a backup disk: the folders the backup lacks, then the
// files it lacks, verified; files that differ, that only the backup has or that moved are left as they are.
// Stateless; run() blocks its worker thread.
namespace ProjectCopy {

struct Outcome {
  bool declined = false;            // the same copy waits already: nothing ran
  int verified = 0;                 // files copied and verified on the backup
  int failed = 0;                   // files copied whose verification failed
  std::optional<QString> error;     // the user's sentence when the copy stopped
  std::optional<QString> errorLog;  // the error's own text, for the log
  // Files copied and verified whose bytes are no longer those their card gave: no backup of the card.
  QStringList notAsOnTheCard;
  // Files copied and verified whose bytes are those their card gave: a backup of the card.
  QStringList asOnTheCard;
  // Files copied from a work disk copy a check found bad, not read as their card's: the bad bytes, not counted as
  // verified.
  QStringList damagedCopied;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// `cardHashes`: the digests the project's cards gave, per project-relative path (AppDatabase::cardHashes);
// `damaged`: the project-relative paths a check found bad on the work disk. A stop ends the copy where it is, as an
// error.
Outcome run(const QString& source, const Destination& backup, const QString& project, CopyCoordinator& copies,
            const QHash<QString, QString>& cardHashes = {}, const std::stop_token& stop = {},
            const QSet<QString>& damaged = {});

// What the user reads at the end, with the backup disk's name: the success notice's body, or the message for a
// copy that did not run whole. Exactly one of the two is given.
struct Telling {
  std::optional<QString> noticeTitle;
  std::optional<QString> noticeBody;
  std::optional<QString> message;
};
Telling tell(const Outcome& outcome, const QString& project, const QString& diskName);

// The message for files of the project copied to that disk with bytes their card no longer matches (the first few
// named); the checked-project backups say it too.
QString notAsOnTheCard(const QString& project, const QStringList& files, const QString& diskName);

}  // namespace ProjectCopy
