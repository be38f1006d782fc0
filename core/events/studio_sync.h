#pragma once

#include "core/ingest/copy_progress.h"
#include "core/copy/verified_copier.h"
#include "core/events/mirror_sync.h"
#include "core/ingest/ingest_plan.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

// Bringing the copies of one project level (the central computer's work disk, its backup disk, each editing
// station's disk) by copying what a copy lacks, and only that: nothing is ever deleted, moved or overwritten. A
// station receives what its filter wants; the backup copy receives everything. Copies are named by their index in
// the caller's list of project folders; the same order serves the destinations. Stateless.
namespace StudioSync {

// One file to copy from the copy that has it to one that lacks it.
struct Transfer {
  qint64 from = 0;
  qint64 to = 0;
  MirrorSync::Entry entry;  // as listed on the source copy
  friend bool operator==(const Transfer&, const Transfer&) = default;
};

inline size_t qHash(const Transfer& t, size_t seed = 0) { return qHashMulti(seed, t.from, t.to, t.entry); }

struct Plan {
  QList<Transfer> transfers;  // by relative path, then destination index
  QStringList conflicts;      // shared paths whose copies differ in size (see plan): nothing planned for them

  qint64 bytes() const;
  friend bool operator==(const Plan&, const Plan&) = default;
};

// Folder names whose content stays on the copy that made it (editing caches, proxies, renders).
const QSet<QString>& localOnly();
// Project-relative prefixes of the media folders handed to the editing application, in order.
const QStringList& mediaFolders();
// Project folders in which every editor keeps a folder of their own, in order.
const QStringList& perEditorFolders();

// Whether the file at `part`, `length` bytes long and shorter than `whole`, holds exactly the first bytes of
// `whole`: a copy cut short (its disk pulled out or out of power mid-write), whose bytes the whole file still has.
// A file that cannot be read is not one. Reads at most `length` bytes of each, and stops at the first difference.
bool cutShortOf(const QString& part, qint64 length, const QString& whole);

// What plans found of copies that may be cut short, kept for one sync pass and the status shown around it: the same
// two files, at the same sizes and dates, are read once. Any thread. The run never asks it: just before it writes,
// it reads again.
class PrefixReads {
 public:
  bool cutShortOf(const QString& part, qint64 length, const QString& whole);
  qint64 reads() const;  // how many times files were read rather than taken from what was found

 private:
  mutable std::mutex mutex_;
  QHash<QString, bool> found_;
  qint64 reads_ = 0;
};

// Whether a project-relative path goes from copy to copy: no component of it is a local-only folder.
bool isShared(const QString& relativePath);

// Whether copy `index` is to receive the shared path.
using Wanted = std::function<bool(qint64 index, const QString& relativePath)>;

// What each copy lacks and from which copy it comes (the lowest index holding the path; the backup copy is never a
// source). A copy where nothing stands yet lists as empty; one that cannot be read throws ListingError, so that a
// copy read in part never decides anything. A shared path held in different sizes is a conflict, except when every
// shorter file is on a copy reached over the network (`network`) and holds exactly the first bytes of the longest:
// those copies were cut short, and receive the longest (from the lowest index holding it) over theirs. The backup
// copy's file of a path is looked at the same way: only the first bytes of the source's, it receives the source's
// over it; of any other size it is left as it is.
// `reads`, when given, keeps what was read of those files for the next plans of the same pass.
Plan plan(const QStringList& projects, std::optional<qint64> backupIndex, const Wanted& wanted,
          const QSet<qint64>& network = {}, PrefixReads* reads = nullptr);

// The plan without the transfers to the protected copies.
Plan sparing(const Plan& plan, const QSet<qint64>& protectedCopies);

// Whether a network share (SMB) can carry the path under its own name: no component holds " < > \ : | ? * or a
// control character, nor ends with a dot or a space. Such names are legal on the disks of this system, not over
// the share, so a station reached over the network never gets them.
bool carriedOverNetwork(const QString& relativePath);
// The plan without the transfers to copies reached over the network (`network` holds their indices) of paths
// they cannot carry; those paths, ascending and each once, go to `left` when it is given.
Plan carriedOnly(const Plan& plan, const QSet<qint64>& network, QStringList* left = nullptr);

// Copies the plan, one verified copier run per (source, destination) pair, pairs in the text order of
// "<from>><to>"; each file lands at its destination's rootPath / project / relative path. The first failing run
// ends it with its error (CopyError, CancellationError, UnsafePathError). An index outside the lists throws
// std::out_of_range before anything is copied. `standing`: the destinations whose project folder was there when the
// sync began; one gone since gets nothing more (see MirrorSync::copyPlan). A file still cut short at the target
// (see plan: a station's over the network, or the backup copy's) is replaced after the pairs' copies, as
// MirrorDecision::replace does (set aside once its successor is verified); on a destination reached over the network
// (`network`), any other file found there is left alone.
QList<CopyResult> run(const Plan& plan, const QStringList& projects, const QList<Destination>& dests,
                      const QString& project, const VerifiedCopier::Progress& progress = {},
                      const std::stop_token& stop = {}, const QSet<qint64>& standing = {},
                      const QSet<qint64>& network = {});

}  // namespace StudioSync
