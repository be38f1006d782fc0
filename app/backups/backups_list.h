#pragma once

#include "core/events/backup_state.h"
#include "core/volumes/volume_identity.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the backups screen shows, computed from the library's project disks and sizes, the settings and the
// mounted volumes. Pure functions; main thread or any.
namespace BackupsList {

enum class Filter { all = 0, toBackUp = 1, singleCopy = 2, backedUp = 3 };

struct Library {
  QHash<QString, QSet<QString>> disks;  // project → volumes holding present files, hidden team disks removed
  QSet<QString> oneDiskFiles;           // projects with a file on one of those disks only
  QHash<QString, qint64> sizes;         // project → its largest copy on one volume
  QHash<QString, QString> names;        // volume uuid → label, else name
};

// The library's answers made ready: hidden disks taken out, projects left without disk dropped; a volume listed
// twice keeps its first row's name. `oneDiskFiles` comes from the library with the same hidden disks left out.
Library prepare(QHash<QString, QSet<QString>> projectVolumes, QSet<QString> oneDiskFiles, const QSet<QString>& hidden,
                QHash<QString, qint64> sizes, const QList<std::pair<QString, QString>>& volumeNames);

BackupState state(const Library& library, const QString& project, const QSet<QString>& archive);

// Sorted as a file browser does, then the search (case ignored), then the filter.
QStringList shown(const Library& library, const QString& query, Filter filter, const QSet<QString>& archive,
                  const QStringList& checked);

struct Counts {
  int saved = 0;
  int single = 0;
  int checkedSingle = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
};
Counts counts(const Library& library, const QSet<QString>& archive, const QStringList& checked);
// "3 sauvegardés · 2 sur un seul disque · 1 à sauvegarder".
QString summary(const Counts& counts);
qint64 neededBytes(const Library& library, const QSet<QString>& archive, const QStringList& checked);

// "Disque A + Disque B · 4,2 Go": the names sorted, "disque inconnu" for a volume without row.
QString diskLine(const Library& library, const QString& project, const std::function<QString(qint64)>& bytes);

// The label of the destination menu: the project-backup volume's name, else "disque débranché" when a disk is set,
// else "aucun disque".
QString destinationLabel(const std::optional<VolumeIdentity>& projectBackupVolume, bool diskSet);

// The disks the destination menu offers: known root under the mount roots, not a network volume.
QList<VolumeIdentity> destinationDisks(const QList<VolumeIdentity>& volumes,
                                       const std::function<bool(const QString&)>& underMountRoots);

}  // namespace BackupsList

// The disks the backup disk picker offers and how each tile reads.
namespace BackupDiskChoices {

// Local volumes under the mount roots that are not archive disks; the backup disks first, the order otherwise kept.
QList<VolumeIdentity> candidates(const QList<VolumeIdentity>& volumes, const QStringList& backupDisks,
                                 const QSet<QString>& archiveDisks,
                                 const std::function<bool(const QString&)>& underMountRoots);
// "pas assez de place · ", "Sauvegarde · " or nothing, then the free space and " libres".
QString subtitle(qint64 free, qint64 needed, bool backupDisk, const QString& freeText);

}  // namespace BackupDiskChoices
