#pragma once

#include "core/ingest/copy_progress.h"
#include "core/copy/verified_copier.h"
#include "core/ingest/ingest_plan.h"

#include <QDateTime>
#include <QHash>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

// Listing, comparing and copying a project tree between two folders, usually on two disks: a work disk and its
// mirror, a project and its backup, the central computer's project and a station's copy. It decides nothing: the
// callers choose what to copy and what to set aside (MirrorDecision). Stateless; every function blocks its thread
// and may run on any worker thread at the same time as the others.
namespace MirrorSync {

// One regular file of a listing.
struct Entry {
  QString relativePath;  // below the listed root, "/"-separated, no leading "/"
  qint64 size = 0;
  QDateTime modified;  // distantPast() when it cannot be read

  friend bool operator==(const Entry&, const Entry&) = default;
};

inline size_t qHash(const Entry& e, size_t seed = 0) {
  return qHashMulti(seed, e.relativePath, e.size, e.modified.toMSecsSinceEpoch());
}

// Relative path → entry; each key is its entry's relativePath.
using Listing = QHash<QString, Entry>;
// A test on a relative path; an empty function accepts everything. Callable from any thread.
using PathFilter = std::function<bool(const QString& relativePath)>;

// A source tree compared with a destination tree. A path stands in at most one of newFiles, modified and
// deletedOnSource; the two ends of a move are in none of them.
struct Diff {
  // A file found on the destination under an older path. Kept between runs as {"from": …, "to": …}.
  struct Move {
    QString from;  // its path on the destination
    QString to;    // its path on the source

    QJsonObject toJson() const;
    // Exactly the strings "from" and "to", both safe relative paths (PathCheck::isSafe); otherwise nothing.
    static std::optional<Move> fromJson(const QJsonValue& value);

    friend bool operator==(const Move&, const Move&) = default;
  };

  QList<Entry> newFiles;        // source only, the source's entries, ascending by path
  QStringList modified;         // on both sides and different, ascending
  QStringList deletedOnSource;  // destination only, ascending
  QList<Move> moved;            // ascending by `to`

  // Only what the filter accepts (a move by its `to`); each list keeps its order. No filter: unchanged.
  Diff only(const PathFilter& accept) const;
  // Bytes of the new files (moves and modified files are not counted).
  qint64 newBytes() const;

  friend bool operator==(const Diff&, const Diff&) = default;
};

inline size_t qHash(const Diff::Move& m, size_t seed = 0) { return qHashMulti(seed, m.from, m.to); }

// Moves as a JSON array, and back: an element that is not a well-made move with safe paths is left out.
QJsonArray toJson(const QList<Diff::Move>& moves);
QList<Diff::Move> movesFromJson(const QJsonArray& array);

// The date of a file whose date cannot be read: earlier than any real one.
QDateTime distantPast();

// Whether a relative path stays out of every listing: a component that is the systems' clutter (the names the card
// walk leaves out), one of this application's own hidden names (".vantel-…", ".<name>.tmp-…") or "_SUPPRIMES"
// (empty components dropped), or the whole path ending with ".part". Case-sensitive.
bool ignored(const QString& relativePath);

// Paths are equal when canonically equivalent: the composed form, and the order of its Unicode scalar values.
QString canonical(const QString& path);
bool canonicalLess(const QString& a, const QString& b);

// Every regular file below the root (symbolic links are neither followed nor listed; ignored folders are not
// entered). Throws ListingError when the root is missing or not a folder, or when a folder below it cannot be
// read: a tree read in part is never taken for the whole tree.
Listing list(const QString& root);
// The same, except that a root where nothing stands (a copy not made yet) lists as empty.
Listing listOrEmpty(const QString& root);

// The one file at root/relativePath, not following a link; absent when it is not a regular file, cannot be read,
// or the path is not well formed. The ignore rule is not applied.
std::optional<Entry> entry(const QString& relativePath, const QString& root);

// Compares the source tree with the destination tree: new and modified files (a different size, or a source more
// than 2 seconds newer), files the source no longer has, and moves (a file name and size found exactly once among
// the new files and once among the vanished ones). A destination where nothing stands compares as empty; a source
// that cannot be listed throws ListingError.
Diff diff(const QString& source, const QString& dest);

// After waiting (a stop request ends the wait at once), the entries whose file at root still has the listed size,
// in the given order.
QList<Entry> stable(const QList<Entry>& entries, const QString& root, std::chrono::milliseconds wait,
                    const std::stop_token& stop = {});

// Creates below `to` every folder of the tree below `from` that is missing there (not ignored, not a
// ".cosessiondb" package or inside one, accepted by `only`); nothing when the folder holding `to` is missing.
// The number created; a folder that cannot be made is passed over.
int copyFolders(const QString& from, const QString& to, const PathFilter& only = {});

// Replays moves inside root, each only when its old place holds something, its new place is free and both paths
// are safe; nothing is overwritten or deleted. The number of files moved.
int applyMoves(const QList<Diff::Move>& moves, const QString& root);

// Copies the entries from the `from` folder to `to`, each to rootPath / projectFolder / its relative path, with
// verification (one CopyResult per file; the copier's rules for occupied targets apply: nothing is replaced).
// Throws UnsafePathError before copying anything when a path or the folder is not safe, and the copier's errors.
// An empty list returns at once.
QList<CopyResult> copy(const QList<Entry>& entries, const QString& from, const Destination& to,
                       const QString& projectFolder, const VerifiedCopier::Progress& progress = {},
                       const std::stop_token& stop = {});

// The plan copy() runs: each entry from from/relativePath to the same relative target.
IngestPlan planOf(const QList<Entry>& entries, const QString& from);
// Runs a plan through a verified copier made for the one destination (8 MiB chunks, source dates kept, no
// renaming of same-size files, resume from 256 MiB, no second read of the source), which stops writing when the
// destination's disk is no longer the one mounted at the start. Targets must be well formed and the folder safe.
// `folderStands`: the project folder was there when the copy began, so one gone since is the disk pulled out behind
// a share that stays (the copier then writes nothing more there, rather than make the folder again on what the
// share serves in its place).
QList<CopyResult> copyPlan(const IngestPlan& plan, const Destination& to, const QString& projectFolder,
                           const VerifiedCopier::Progress& progress = {}, const std::stop_token& stop = {},
                           bool folderStands = false);

}  // namespace MirrorSync
