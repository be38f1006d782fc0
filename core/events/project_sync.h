#pragma once

#include "core/copy/verified_copier.h"
#include "core/events/mirror_sync.h"
#include "core/ingest/ingest_plan.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <stop_token>

// Brings a project folder to a destination in one direction: new files copied with verification, a file changed
// on the source copied beside its older copy, verified, then swapped in with the older copy set aside in the
// destination's "_SUPPRIMES/<stamp>/"; nothing at the destination is deleted, and a destination file of another
// size that is newer than the source's by more than 2 seconds is a conflict, left alone. Files are compared by
// size and date; content is proven by the verified copy of each file. Stateless; every function blocks its worker
// thread.
namespace ProjectSync {

struct Pending {
  QList<MirrorSync::Entry> newFiles;  // source entries the destination lacks
  QList<MirrorSync::Entry> modified;  // source entries whose destination copy is replaced
  QStringList conflicts;

  qsizetype count() const { return newFiles.size() + modified.size(); }
  qint64 bytes() const;
  friend bool operator==(const Pending&, const Pending&) = default;
};

struct Status {
  enum class Kind { waiting, notArchived, upToDate };
  Kind kind = Kind::notArchived;
  qsizetype count = 0;  // files waiting, for `waiting`

  // "3 fichiers en attente", "pas archivé", "archivé à jour".
  QString text() const;
  friend bool operator==(const Status& a, const Status& b) {
    return a.kind == b.kind && (a.kind != Kind::waiting || a.count == b.count);
  }
};

struct Result {
  qint64 copied = 0;
  QStringList failed;          // could not be copied, verified or swapped in
  QMap<QString, QString> why;  // per failed path, the French sentence for what stopped it
  QStringList copiedPaths;     // in the order they were done
  QStringList conflicts;
  friend bool operator==(const Result&, const Result&) = default;
};

// What a run would do. Throws ListingError when the source cannot be read whole, or when something stands at the
// destination that cannot be read; a destination where nothing stands compares as empty.
Pending pending(const QString& source, const QString& dest, const MirrorSync::PathFilter& only = {});

// The files changed at the source whose copy at the destination a run must leave in place: their source copy is
// not the card's (or a check found it bad, `damaged`) and the destination's is (CardHashCheck::keptFromReplacing).
// `known` holds the card digests per path below both folders. Throws as pending() does, and CancellationError.
QStringList keptFromReplacing(const QString& source, const QString& dest, const QHash<QString, QString>& known,
                              const QSet<QString>& damaged, const std::stop_token& stop = {});

// The filter of a run that leaves `held` (paths below both folders) as they stand at the destination; none when
// nothing is held. The source's folders are made at the destination first: a filtered run makes none.
MirrorSync::PathFilter leaving(const QStringList& held, const QString& source, const QString& dest);

// The destination's state; nothing when it cannot be known (a tree that cannot be read), never a guess.
std::optional<Status> status(const QString& source, const QString& dest);

// How long a run waits for the source to settle, twice. Tests shorten it.
inline std::chrono::milliseconds settle{1000};

// Runs the sync into dest.rootPath / destFolder (a safe folder path below the disk's root, such as the project's
// name or year/name). Without a filter the source's folders are made first (when the folder holding the
// destination exists). New files whose size still changes during the wait are left for a later run. Throws
// UnsafePathError for an unsafe folder, ListingError as pending() does, the copy error that stops the batch of
// new files, and CancellationError when stopped before a changed file.
Result run(const QString& source, const Destination& dest, const QString& destFolder,
           const MirrorSync::PathFilter& only = {}, const VerifiedCopier::Progress& progress = {},
           const std::stop_token& stop = {});

}  // namespace ProjectSync
