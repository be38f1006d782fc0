#pragma once

#include "core/volumes/disk_verifier.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class AppDatabase;
class DatabaseConnection;
class QDateTime;

// The library side of a disk check: the files of one disk not marked missing, in id order, then the files an import
// verified on that disk that the library does not index; each checked against the digest the import recorded when
// there is one, else the stored one. Also the one-row write of a first-time hash, and the other disks that hold a
// sound copy of the files the check found bad. Each read and write is its own transaction, so the library goes on
// serving others during a long check.
namespace DiskCheckFiles {

// A copy found bad: the digest it should hold, and the import's file it was when it was one.
struct Damaged {
  std::optional<QString> xxh64;
  std::optional<QString> project;
  std::optional<QString> target;
};

DiskVerifier::Library of(const std::shared_ptr<AppDatabase>& db, const QString& volumeUUID);

// Of these paths of the disk, found gone, the copies an import verified there stop counting as copies of their card,
// as when a check finds them gone; a check that reads one back sound, or an import, counts it again. Within the
// caller's write.
void markGone(DatabaseConnection& c, const QString& volumeUUID, const QStringList& relativePaths);

// Of these paths of the disk, found holding other bytes than their card's, the copies an import verified there stop
// counting as copies of their card, as when a check finds them damaged; a check that reads one back sound, or a
// copy verified there again, counts it again. Returns how many counted until now. Within the caller's write.
int markDamaged(DatabaseConnection& c, const QString& volumeUUID, const QStringList& relativePaths);

// The one writer of the marks of copies found bad, within the caller's write. A copy marked before only changes
// whether it can be read, and keeps what it should hold and since when; `anew` (a copy made again from bytes found
// bad) replaces the whole mark.
void markDamagedCopy(DatabaseConnection& c, const QString& volumeUUID, const QString& relativePath, const Damaged& d,
                     bool unreadable, const QDateTime& now, bool anew);

// Copies made on `toVolume` of files of `fromVolume` (each pair: the path there, the path of the copy): those made
// from a copy found bad are marked bad too, with what their source should hold, so that nothing counts them as
// sound copies; a check that reads one sound lifts its mark. Returns how many were marked. Within the caller's write.
int markCopiesOfDamaged(DatabaseConnection& c, const QString& fromVolume, const QString& toVolume,
                        const QList<std::pair<QString, QString>>& copies, const QDateTime& now);

// Those of the files that the last check of their disk found damaged or unreadable. One read; throws.
QSet<qint64> damagedFiles(const AppDatabase& db, const QList<qint64>& fileIDs);

}  // namespace DiskCheckFiles
