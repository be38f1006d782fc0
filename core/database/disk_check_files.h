#pragma once

#include "core/volumes/disk_verifier.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class AppDatabase;
class DatabaseConnection;

// The library side of a disk check: the files of one disk not marked missing, in id order, then the files an import
// verified on that disk that the library does not index; each checked against the digest the import recorded when
// there is one, else the stored one. Also the one-row write of a first-time hash, and the other disks that hold a
// sound copy of the files the check found bad. Each read and write is its own transaction, so the library goes on
// serving others during a long check.
namespace DiskCheckFiles {

DiskVerifier::Library of(const std::shared_ptr<AppDatabase>& db, const QString& volumeUUID);

// Of these paths of the disk, found gone, the copies an import verified there stop counting as copies of their card,
// as when a check finds them gone; a check that reads one back sound, or an import, counts it again. Within the
// caller's write.
void markGone(DatabaseConnection& c, const QString& volumeUUID, const QStringList& relativePaths);

// Of these paths of the disk, found holding other bytes than their card's, the copies an import verified there stop
// counting as copies of their card, as when a check finds them damaged; a check that reads one back sound, or a
// copy verified there again, counts it again. Returns how many counted until now. Within the caller's write.
int markDamaged(DatabaseConnection& c, const QString& volumeUUID, const QStringList& relativePaths);

// Those of the files that the last check of their disk found damaged or unreadable. One read; throws.
QSet<qint64> damagedFiles(const AppDatabase& db, const QList<qint64>& fileIDs);

}  // namespace DiskCheckFiles
