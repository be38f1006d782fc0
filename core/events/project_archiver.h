#pragma once

#include "core/copy/verified_copier.h"
#include "core/events/event_closing.h"
#include "core/ingest/ingest_plan.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

class AppDatabase;

// Archiving a project: the whole project folder copied into "<year>/<project>" on an archive disk with the project
// sync, then every file re-read on both sides and compared. Stateless; run() blocks its worker thread.
namespace ProjectArchiver {

struct Result {
  QString target;  // the project's folder on the archive disk
  EventClosing::Check check;
  qint64 copied = 0;  // files this run copied (new ones and replaced ones)
  // Files whose bytes on the work disk are no longer those recorded from their card: the archive holds them as
  // they are now.
  QStringList notAsOnTheCard;
  // Changed files whose older copy on the archive was kept instead of set aside: the work disk's is no longer the
  // card's, or a disk check found it bad (ProjectSync::keptFromReplacing).
  QStringList heldBack;

  // Every file of the project is identical on the archive and to its card where the card's is known, and the
  // project had files: only then may the archive be marked as made.
  bool verified() const { return check.isComplete() && notAsOnTheCard.isEmpty() && heldBack.isEmpty(); }
};

// "2024/P-Mariage".
QString relativeFolder(const QString& project, int year);

// Copies the project folder to the archive disk, creates its empty folders there and verifies the whole folder.
// `verifying` receives (index, total) of the verification. `cardHashes` (project-relative path to the XXH64 text
// recorded from the card) are compared with the hashes the verification reads on the work disk; with `damaged` (the
// project-relative paths a disk check found bad on the work disk) they keep a changed file from setting aside an
// archived copy that is still the card's (`heldBack`). Throws UnsafePathError
// for a folder name no project may have, the sync's errors (a copy error, ListingError for a source that cannot be read
// whole) and the verification's (FileError for a file that cannot be read, CancellationError); nothing partial is
// returned.
Result run(const QString& projectDir, const Destination& archive, int year,
           const VerifiedCopier::Progress& progress = {}, const EventClosing::Progress& verifying = {},
           const std::stop_token& stop = {}, const QHash<QString, QString>& cardHashes = {},
           const QSet<QString>& damaged = {});

// The Gregorian year, in this computer's time zone, of the earliest capture date (else modification date) of the
// library's files of the project with that folder name; nothing when it has none. Throws the library's errors.
std::optional<int> projectYear(AppDatabase& db, const QString& folderName);

}  // namespace ProjectArchiver
