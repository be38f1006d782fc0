#pragma once

#include "core/copy/copy_coordinator.h"
#include "core/events/project_sync.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

class AppDatabase;

// The backups of the projects checked "à sauvegarder": each project's folder on the project-backup disk is brought
// up to date with its work disk, one way, replaced versions set aside first. Stateless; run() blocks its worker.
namespace CheckedProjects {

struct Entry {
  QString project;
  QString source;  // the project's folder on its work disk
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Outcome {
  qint64 copied = 0;
  QStringList failures;            // "project/path" per file not copied, the project alone when its sync stopped
  QMap<QString, QString> stopped;  // per project whose sync stopped, the user's sentence for why
  QMap<QString, QString> why;      // per "project/path" of a file that failed on its own, the sentence for why
  QMap<QString, ProjectSync::Status> statuses;
  // Per project, the files copied whose bytes, read again on the backup disk, are no longer those their card gave.
  QMap<QString, QStringList> notAsOnTheCard;
  // Per project, the files copied whose bytes, read again on the backup disk, are those their card gave.
  QMap<QString, QStringList> asOnTheCard;
  // Per project, the changed files left out so as not to set aside a copy on the backup disk that is still the
  // card's: their work disk copy is no longer the card's, or a disk check found it bad.
  QMap<QString, QStringList> heldBack;
  // Per project, the files copied although a disk check found their work disk copy bad (none was on the backup):
  // the only copy there is, but its bytes are not sound ones (those read back as their card's are not among them).
  QMap<QString, QStringList> damagedCopied;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The digests the cards of a project gave, per project-relative path (AppDatabase::cardHashes).
using CardHashes = std::function<QHash<QString, QString>(const QString& project)>;

// The project-relative paths of the entry's files on its work disk that the last check of that disk found damaged
// or unreadable.
using KnownDamaged = std::function<QSet<QString>(const Entry& entry)>;

// `progress` is called from the worker before each project, numbered from 1; `log` for each project that stopped.
// The files a project's sync copied are compared with `cardHashes` of it, when given. A changed file replaces its
// copy on the backup disk unless it is known damaged and not the card's bytes, or its card's digest is known, its
// bytes are not those and the backup's copy's are: such files are left out (`heldBack`). A stop ends the run where it
// is: the project under way and those after it are left as they are, with no status.
Outcome run(const QList<Entry>& entries, const Destination& dest, const QString& diskName, CopyCoordinator& copies,
            const std::function<void(const QString& line)>& progress, const std::function<void(const QString&)>& log,
            const CardHashes& cardHashes = {}, const std::stop_token& stop = {}, const KnownDamaged& knownDamaged = {});

// A disk a checked project's folder may be on: its uuid and where it is mounted.
struct Place {
  QString uuid;
  QString root;
  friend bool operator==(const Place&, const Place&) = default;
};

// The plugged disks a project's folder may be on, in the order given (the work disks, then the other external
// disks), each once and none of `leftOut` (the backup and archive disks, the copy's own destination).
QList<Place> places(const QList<VolumeIdentity>& plugged, const QSet<QString>& leftOut);
// The folders of a disk-relative path up to and including the first one named `project` ("2026/P-Mariage" of
// "2026/P-Mariage/2-RUSHS/A001.MP4"); none when no folder of the path has that name.
std::optional<QString> folderOf(const QString& relativePath, const QString& project);
// The project's folder on the first of `places`, in their order, where the library holds present files of it and
// that folder exists: a project kept below a folder of its disk is found as well as one at its top. Reads the
// library and the disks: off the main thread. Throws the library's error.
std::optional<QString> folderFromLibrary(const AppDatabase& db, const QString& project, const QList<Place>& places);
// The paths below `folder` (a project's folder on the disk of `places` whose root holds it) of the copies the last
// check of that disk found damaged or unreadable. One read; throws the library's error.
QSet<QString> damagedBelow(const AppDatabase& db, const QString& folder, const QList<Place>& places);
// Of the files a copy took from a folder where a check found them bad (`damaged`), those whose copy below `copy`
// does not read as its card gave it: copied as they were, they are the bad bytes, whatever else says. `asCard` are
// those already read back as their card's; the others are read, and a stop leaves the unread ones counted bad.
QStringList damagedCopied(const QStringList& copied, const QSet<QString>& damaged, const QHash<QString, QString>& known,
                          const QString& copy, const QSet<QString>& asCard = {}, const std::stop_token& stop = {});
// Marks the copies of `paths` (below `folder`, as for damagedBelow) made below `copyFolder` on the disk `to` as found
// bad there too, with the digest they should hold, so that no count takes them for sound copies; a check of that disk
// that reads them sound again lifts the mark. One write; throws the library's error.
void markDamagedCopies(const AppDatabase& db, const QString& folder, const QList<Place>& places, const Place& to,
                       const QString& copyFolder, const QStringList& paths);

QString startLine(const QString& diskName);
QString progressLine(const QString& project, int number, int count, const QString& diskName);
// The notice's body when files were copied; the message when some failed, each file listed with its reason from
// `why`, followed by why the first of the projects in `stopped` stopped (a full disk is acted on, not waited out); none
// otherwise.
std::optional<QString> noticeBody(qint64 copied, const QString& diskName);
std::optional<QString> failureMessage(const QStringList& failures, const QMap<QString, QString>& stopped = {},
                                      const QMap<QString, QString>& why = {});
// What the user reads of the changed files a run left out (`heldBack`), with the backup disk's name.
QString heldBackMessage(const QString& project, const QStringList& files, const QString& diskName);
// What the user reads of the files a run copied from a damaged work disk copy (`damagedCopied`).
QString damagedCopiedMessage(const QString& project, const QStringList& files, const QString& diskName);
// What a run the user asked for says of the checked projects it leaves out: those already on the backup disk itself
// (a copy there would protect nothing), and, when nothing is left to copy, those whose folder is on no plugged work
// disk. None when the run goes ahead and leaves none out for being on that disk.
std::optional<QString> leftOutMessage(const QString& diskName, const QStringList& onItself, const QStringList& notFound,
                                      bool nothingLeft);

}  // namespace CheckedProjects
