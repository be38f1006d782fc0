#pragma once

#include "core/database/known_projects.h"
#include "core/ingest/project_search.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The projects a user can import into: the project folders found on the usable disks, then the projects the library
// knows on disks that are not mounted. Pure functions, except `list`, which reads one folder.
namespace ProjectList {

// One project folder found on a disk.
struct Entry {
  QString name;
  QString disk;    // the disk's uuid
  QDateTime date;  // the folder's content modification date; invalid (sorts last) when it could not be read
  friend bool operator==(const Entry&, const Entry&) = default;
};

// One folder whose children are project folders.
struct Place {
  QString uuid;
  QString root;
  bool network = false;
  friend bool operator==(const Place&, const Place&) = default;
};

// The lists the model shows.
struct Result {
  QStringList projects;                // newest first
  QMap<QString, QString> projectDisk;  // project → the uuid of its disk
  QList<ProjectSearch::Item> items;    // found projects, then the library's that are not mounted
};

// "P-" or "P_" at the start, case counting, a name safe as a folder and with no space at its end.
bool isProjectName(const QString& name);

// The project folders directly inside root, in listing order; nothing when it cannot be listed. Files are never
// projects, whatever their name. Reads the disk: off the main thread.
QList<Entry> list(const QString& root, const QString& disk);

// The places to list: every candidate disk with a root that is neither a backup nor an archive disk, under its role
// folder when it has one.
QList<Place> places(const QList<VolumeIdentity>& candidates, const QSet<QString>& excluded,
                    const std::function<QString(const QString& uuid)>& folderFor);

// The names and the map and items from the entries in their order (fresh listings first, cached ones after): first
// of each name kept, unless a later one is on a disk where `projectVolumes` (project -> the disks holding its present
// files) has the project and the first is not; newest first (stable), then the library's unmounted projects.
Result build(const QList<Entry>& entries, const QList<VolumeIdentity>& volumes, const QList<KnownProjects::Row>& known,
             const QHash<QString, QSet<QString>>& projectVolumes = {});

// The projects that still lack a second copy (ArchiveRule::needsSecondCopy), given the disks holding each one and
// the projects with a file on one disk only (AppDatabase::projectsWithOneDiskFiles).
QSet<QString> singleDisk(const QHash<QString, QSet<QString>>& projectVolumes, const QSet<QString>& oneDiskFiles,
                         const QSet<QString>& archive);

// The sequence of names and disks a background listing is compared by (dates do not count).
QStringList signature(const QList<Entry>& entries);

}  // namespace ProjectList
