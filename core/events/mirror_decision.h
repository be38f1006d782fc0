#pragma once

#include "core/copy/verified_copier.h"
#include "core/ingest/ingest_plan.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stop_token>

// Carrying out one decision about one file that differs between a work disk and its mirror: the mirror follows the
// work disk (accept) or gives its version back (refuse). A version that gets replaced is never deleted: it moves to
// "_SUPPRIMES/<stamp>/<its path>" inside the same project folder, and only once its successor is in place and
// verified, so the disk never lacks the file. A batch of decisions shares one stamp. Stateless; every function
// blocks its worker thread.
//
// Relative paths and project folders usually come from files other computers wrote: every function refuses one
// that is not safe (PathCheck) with UnsafePathError before building a path from it.
namespace MirrorDecision {

// "yyyy-MM-dd_HHmmss" of the date in this computer's time zone, POSIX digits.
QString stamp(const QDateTime& date);

// Where folder/relativePath would be set aside with that stamp: the first free place among
// folder/_SUPPRIMES/<stamp>/relativePath, then <stamp>_2, <stamp>_3, … (only the file's own place is tested).
QString setAsidePlace(const QString& relativePath, const QString& folder, const QString& stamp);

// Moves folder/relativePath to its set-aside place, creating the folders; returns that place, or nothing when
// nothing stands at the path. Throws FileError (the file then stays where it was).
std::optional<QString> setAside(const QString& relativePath, const QString& folder, const QString& stamp);

// Copies the regular file from/relativePath to to.rootPath/projectFolder/relativePath with verification and the
// source's date; nothing when the source is missing or not a regular file. Throws CopyError destinationFailed
// ("copie non identique") when the copy did not verify, and the copier's errors. The copy's result, when made.
// `progress` and `folderStands` go to MirrorSync::copyPlan.
QList<CopyResult> copy(const QString& relativePath, const QString& from, const Destination& to,
                       const QString& projectFolder, const std::stop_token& stop = {},
                       const VerifiedCopier::Progress& progress = {}, bool folderStands = false);

// Puts the file from/relativePath in place of what stands at to.rootPath/projectFolder/relativePath: the new
// version is copied beside it under a hidden name and verified, then the two are swapped (in one step where the
// file system can) and the former version goes to its set-aside place. When the copy fails, the destination is
// left exactly as it was. Nothing stands there yet: a plain copy. The source missing: nothing. The verified copy's
// result, its target being relativePath.
QList<CopyResult> replace(const QString& relativePath, const QString& from, const Destination& to,
                          const QString& projectFolder, const QString& stamp, const std::stop_token& stop = {},
                          const VerifiedCopier::Progress& progress = {}, bool folderStands = false);

// The mirror follows the work disk: the work file replaces the mirror's version, or, when the work disk no longer
// has the file, the mirror's version is set aside. Throws ListingError when the work disk's project folder cannot
// be read (a file is never taken for deleted on a disk that went away).
void accept(const QString& relativePath, const Destination& work, const Destination& mirror, const QString& project,
            const QString& stamp, const std::stop_token& stop = {});

// The work disk takes the mirror's version back (the work file set aside once the copy is verified); nothing when
// the mirror lacks the file. Throws ListingError when the mirror's project folder cannot be read.
void refuse(const QString& relativePath, const Destination& work, const Destination& mirror, const QString& project,
            const QString& stamp, const std::stop_token& stop = {});

}  // namespace MirrorDecision
