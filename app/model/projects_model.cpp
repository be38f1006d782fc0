/*
 * Keeps the list of projects found on the disks and in the library, creates project folders and
 * manages the sub-projects of the running event. Disk and database reads go to the pool with
 * values copied beforehand; their callbacks store the result in the model and signal when it
 * matters. refresh is the centre: it joins local folders, the last network listing and the
 * library's rows, and schedules the costly check for files held on one disk. setParts must supply
 * the disks first, since refreshing and creating do nothing without them. The remaining methods
 * work out destination folders and sub-project filters from the settings.
 */
#include "app/model/projects_model.h"

#include "app/disks/disk_roles.h"
#include "app/cards/library_guard.h"
#include "app/model/assign.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/state/error_log.h"
#include "common/platform_words.h"
#include "core/database/app_database.h"
#include "core/events/sub_projects.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/project_creator.h"
#include "core/ingest/project_name.h"
#include "core/ingest/project_template.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"
#include "platform/volume_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <utility>

ProjectsModel::ProjectsModel(SettingsModel& settings, CardsModel& cards, const LibraryModel& library, QObject* parent)
    : QObject(parent), settings_(settings), cards_(cards), library_(library) {
  sinceStart_.start();
  // Imports that got or lost their second copy, or a disk read into the library: the one-disk counts are old.
  const auto recount = [this] {
    // Emptying the counts makes the next singleCopies call for a project start a new count; until
    // it arrives that call returns 0.
    singleCopyCounts_.clear();
    emit singleCopiesChanged();
  };
  connect(this, &ProjectsModel::pendingBackupCountChanged, this, recount);
  connect(&library_, &LibraryModel::indexVersionChanged, this, recount);
  connect(&settings_, &SettingsModel::applying, this, [this](const AppSettings& old) {
    const AppSettings& s = settings_.settings();
    // Disk roles decide which disks are listed and which count as archive, so other settings do
    // not cause a new listing here.
    if (s.workDisks != old.workDisks || s.backupDisks != old.backupDisks || s.archiveDisks != old.archiveDisks)
      refresh(false);
  });
  connect(&library_, &LibraryModel::eventChanged, this, &ProjectsModel::refreshSubProjects);
}

void ProjectsModel::setParts(DisksModel* disks, WindowModel* window, std::function<bool()> diskBusy) {
  disks_ = disks;
  window_ = window;
  diskBusy_ = std::move(diskBusy);
  // A mounted or unmounted disk changes the projects offered.
  connect(disks_, &DisksModel::volumesChanged, this, [this] {
    refresh(false);
    refreshSubProjects();
  });
}

void ProjectsModel::setProjects(const QStringList& projects) {
  // The setters signal only on a real change, so a refresh that finds the same projects does not
  // redraw the screens.
  if (assign(projects_, projects)) emit projectsChanged();
}

void ProjectsModel::setProjectDisk(const QMap<QString, QString>& disks) {
  if (assign(projectDisk_, disks)) emit projectDiskChanged();
}

void ProjectsModel::setProjectItems(const QList<ProjectSearch::Item>& items) {
  if (assign(projectItems_, items)) emit projectItemsChanged();
}

void ProjectsModel::setSingleDiskProjects(const QSet<QString>& names) {
  if (assign(singleDiskProjects_, names)) emit singleDiskProjectsChanged();
}

void ProjectsModel::diskFreed() {
  // Does nothing unless a check was waiting. The flag is cleared first, so the retry timer and a
  // signal for the same wait do not both refresh.
  if (std::exchange(oneDiskFilesWaiting_, false)) refresh(false);
}

void ProjectsModel::diskTaken() {
  // There is nothing to stop when no check runs, or when the running one was started without an
  // interrupt because it need not give way.
  if (oneDiskFilesStop_) oneDiskFilesStop_->ask();
}

void ProjectsModel::keepOneDiskFiles(const QSet<QString>& found) {
  // Counted from the library's open: a write made since, a migration's included, makes it old.
  oneDiskFiles_ = found;
  // Zero is compared with the library's count of file writes: with three writes already made,
  // currentOneDiskFiles returns nothing and the next refresh finds a check due.
  oneDiskFilesAt_ = 0;
}

std::optional<QSet<QString>> ProjectsModel::currentOneDiskFiles() const {
  const std::shared_ptr<AppDatabase> db = library_.db();
  // An old finding is withheld here, whereas refresh goes on showing it until a newer check
  // replaces it.
  if (!db || !oneDiskFiles_ || db->queue().fileWrites() != oneDiskFilesAt_) return std::nullopt;
  return oneDiskFiles_;
}

void ProjectsModel::refresh(bool background) {
  if (!disks_) return;
  const AppSettings& s = settings_.settings();
  QList<VolumeIdentity> candidates = disks_->mountedWork();
  candidates += disks_->externalDisks();
  // Backup and archive disks are left out of the folders listed; projects known to the library
  // still come in through its rows.
  const QSet<QString> excluded = DiskRoles::uuids(s.backupDisks) + DiskRoles::uuids(s.archiveDisks);
  const QList<ProjectList::Place> places =
      ProjectList::places(candidates, excluded, [this](const QString& uuid) { return disks_->folder(uuid); });
  QList<ProjectList::Place> now, deferred;
  // With one local and two network places, a plain refresh reads the local one now and defers two;
  // a background refresh defers all three.
  for (const ProjectList::Place& p : places) (background || p.network ? deferred : now).append(p);
  // One background listing runs at a time. Its end calls refresh again when the result changed,
  // which lists once more, and this stops when two listings in a row have the same signature.
  if (!deferred.isEmpty() && !listingNetwork_) listInBackground(deferred);

  // Local folders and the library are read on the pool too: a slow disk never holds the window.
  const int ticket = ++refreshTicket_;
  const std::shared_ptr<AppDatabase> db = library_.db();
  const QSet<QString> archive = DiskRoles::uuids(s.archiveDisks);
  struct Read {
    QList<ProjectList::Entry> listed;
    QHash<QString, QSet<QString>> volumes;
    std::optional<QSet<QString>> oneDiskFiles;
    bool oneDiskFilesLater = false;  // not checked: a big library, the start not settled yet
    bool oneDiskFilesCut = false;    // stopped for disk work that started meanwhile
    QList<KnownProjects::Row> known;
  };
  // Read before the check starts, so a write made while it runs leaves the finding marked as old
  // and a later refresh checks again.
  const quint64 fileWrites = db ? db->queue().fileWrites() : 0;
  // One check at a time: a refresh asked meanwhile keeps what the last one found.
  const bool due = db && (!oneDiskFiles_ || fileWrites != oneDiskFilesAt_);
  // The start's check reads the whole file table: it waits while a copy, a scan or a disk check has the disk.
  const bool gives = due && !oneDiskFilesEnded_ && diskBusy_;
  bool waits = gives && diskBusy_();
  // The clock starts at the first wait and is not restarted by later ones, so repeated disk work
  // cannot put the check off beyond diskBusyAtMostMs.
  if (waits && !oneDiskFilesHeld_.isValid()) oneDiskFilesHeld_.start();
  const bool heldLongEnough = oneDiskFilesHeld_.isValid() && oneDiskFilesHeld_.elapsed() >= diskBusyAtMostMs;
  if (heldLongEnough) waits = false;
  // Tried again once a minute too, as the page check: some disk work ends without a signal that says so.
  if (waits && !std::exchange(oneDiskFilesWaiting_, true))
    QTimer::singleShot(diskBusyRetryMs, this, [this] { diskFreed(); });
  const bool checkFiles = due && !waits && !oneDiskFilesRunning_;
  if (checkFiles) oneDiskFilesRunning_ = true;
  // Disk work that starts while it runs stops it, until it has waited long enough.
  std::shared_ptr<ReadInterrupt> giveWay;
  // Without an interrupt the check cannot be stopped by diskTaken, which is how one that has
  // waited long enough gets to finish.
  if (checkFiles && gives && !heldLongEnough) giveWay = std::make_shared<ReadInterrupt>();
  if (checkFiles) oneDiskFilesStop_ = giveWay;
  // The check under way began from an older write count, so the request is remembered and its
  // callback refreshes once more.
  if (due && !waits && !checkFiles) oneDiskFilesAgain_ = true;  // once the one under way ends
  const bool settled = sinceStart_.isValid() && sinceStart_.elapsed() >= LibraryModel::readWholeAfterStartMs;
  Async::run(
      this,
      [now, db, checkFiles, settled, giveWay] {
        // Runs off the main thread and therefore touches only the captured copies and its own
        // result, not the model's fields.
        Read r;
        for (const ProjectList::Place& p : now) r.listed += ProjectList::list(p.root, p.uuid);
        if (db) {
          try {
            // The disks first: a file come since is seen by the check of each file that follows.
            QHash<QString, QSet<QString>> volumes = db->projectVolumes();
            // A library of 200 MiB read five seconds after the start is put off, being above 64
            // MiB and before the 30 seconds; one of 10 MiB is checked at once.
            r.oneDiskFilesLater =
                checkFiles && !settled && QFileInfo(db->queue().path()).size() > LibraryModel::readWholeAtOnceBytes;
            if (checkFiles && !r.oneDiskFilesLater) {
              r.oneDiskFiles = db->projectsWithOneDiskFiles({}, giveWay.get());
              // An empty optional here means the check was interrupted. A check that throws skips
              // this line, so it is not counted as cut and stays due for a later refresh.
              r.oneDiskFilesCut = !r.oneDiskFiles;
            }
            // Handed over only after the check: if that throws, the result holds no volumes and so
            // marks no project, rather than marking some from half the facts.
            r.volumes = std::move(volumes);
          } catch (const std::exception&) {  // no single-copy marks, nothing reported
          }
          // A separate try, so that a failed check of the files does not also lose the known
          // projects.
          try {
            r.known = db->knownProjects();
          } catch (const std::exception&) {
          }
        }
        return r;
      },
      [this, ticket, deferred, archive, fileWrites, checkFiles](const Read& r) {
        // Handled before the ticket test: even when a newer refresh has taken over the lists, the
        // check was this one's, and the running flag left set would block every later check.
        if (checkFiles) {
          oneDiskFilesRunning_ = false;
          oneDiskFilesStop_.reset();
          if (r.oneDiskFilesCut && !oneDiskFilesHeld_.isValid()) oneDiskFilesHeld_.start();
          // A check cut is no finding: asked again at once, it waits for the disk by the rule above.
          if (std::exchange(oneDiskFilesAgain_, false) || r.oneDiskFilesCut)
            QTimer::singleShot(0, this, [this] { refresh(false); });
        }
        if (r.oneDiskFiles) {
          // Stored with the write count taken before the read, and kept even if this refresh is no
          // longer the latest, since the finding depends on the library and not on the folders
          // listed.
          oneDiskFiles_ = r.oneDiskFiles;
          oneDiskFilesAt_ = fileWrites;
          oneDiskFilesEnded_ = true;
        }
        // One timer at a time. If six seconds have passed since the start when this runs, it waits
        // 24 more; past 30 it fires at once.
        if (r.oneDiskFilesLater && !std::exchange(oneDiskFilesLater_, true))
          QTimer::singleShot(std::max<qint64>(0, LibraryModel::readWholeAfterStartMs - sinceStart_.elapsed()), this,
                             [this] {
                               oneDiskFilesLater_ = false;
                               refresh(false);
                             });
        // Two refreshes may end in either order; only the latest may set the lists, so older
        // folders never replace newer ones.
        if (ticket != refreshTicket_ || !disks_) return;
        // Until the first check of every file, the disks that hold each project are all that is known of it.
        setSingleDiskProjects(ProjectList::singleDisk(r.volumes, oneDiskFiles_.value_or(QSet<QString>()), archive));
        QList<ProjectList::Entry> entries = r.listed;
        // Deferred places are filled from the last background listing. Matching by disk leaves out
        // entries of a network disk no longer among the places.
        for (const ProjectList::Place& p : deferred)
          for (const ProjectList::Entry& e : std::as_const(networkProjects_))
            if (e.disk == p.uuid) entries.append(e);
        const ProjectList::Result built = ProjectList::build(entries, disks_->volumes(), r.known, r.volumes);
        setProjects(built.projects);
        setProjectDisk(built.projectDisk);
        setProjectItems(built.items);
      });
}

void ProjectsModel::listInBackground(const QList<ProjectList::Place>& places) {
  listingNetwork_ = true;
  Async::run(
      this,
      [places] {
        QList<ProjectList::Entry> out;
        for (const ProjectList::Place& p : places) out += ProjectList::list(p.root, p.uuid);
        return out;
      },
      [this](const QList<ProjectList::Entry>& found) {
        listingNetwork_ = false;
        // Compared before the old listing is replaced; refreshing without a difference would list
        // the network again without end.
        const bool changed = ProjectList::signature(found) != ProjectList::signature(networkProjects_);
        networkProjects_ = found;
        if (changed) refresh(false);
      });
}

namespace {

// A root with the local disk the window last saw holding it: one pulled out since leaves its empty mount folder on
// the computer's own disk, where no project may be laid out.
struct Root {
  QString path;
  std::optional<VolumeInfo> disk;
  QString shown;  // the disk's name as the user reads it among the plugged disks
};

Root rootOn(const std::optional<VolumeIdentity>& disk, const QString& path, const QList<VolumeInfo>& table,
            const QList<VolumeIdentity>& plugged) {
  std::optional<VolumeInfo> holder;
  if (disk && !disk->isNetwork()) holder = VolumeIdentity::holding(path, table);
  // A volume without a UUID cannot be recognised again, and one with a remount host is not held to
  // its mount point; both go unchecked, as network disks do.
  if (holder && (!holder->uuid || holder->remountHost)) holder.reset();
  return {path, holder, disk ? TwinDisks::besidePlugged(disk->name, disk->uuid, plugged) : QString()};
}

// Why nothing may be made at the root any more: its disk is no longer mounted where it was seen.
std::optional<QString> pulledOut(const Root& root) {
  if (!root.disk) return std::nullopt;
  const std::optional<VolumeInfo> now = VolumeSource::current()->volumeAt(root.path);
  // Mount point and UUID must both match. With the disk at /Volumes/A pulled out, the path is
  // found on the volume mounted at /, and another disk mounted at /Volumes/A fails on its UUID.
  if (now && QDir::cleanPath(now->mountPoint) == QDir::cleanPath(root.disk->mountPoint) && now->uuid == root.disk->uuid)
    return std::nullopt;
  const QString label = root.disk->label.value_or(QString());
  // The name the user sees comes first, then the volume's label, then the last part of its mount
  // point.
  const QString name = !root.shown.isEmpty() ? root.shown
                       : label.isEmpty()     ? QFileInfo(root.disk->mountPoint).fileName()
                                             : label;
  return QStringLiteral("le disque ") + name + QStringLiteral(" n'est plus branché");
}

}  // namespace

void ProjectsModel::createProject(const QString& typed, const std::optional<QString>& work,
                                  const std::optional<QString>& backup) {
  // The choice of disks is recorded before the name is examined, so it stays even when the name is
  // refused. With neither disk given, the two-disk setting is left as it was.
  if (work) cards_.setChosenWorkUUID(work);
  if (backup) {
    cards_.setChosenBackupUUID(backup);
    cards_.setTwoDisks(true);
  } else if (work) {
    cards_.setTwoDisks(false);
  }
  const std::optional<ProjectName> name = ProjectName::userInput(typed);
  if (!name) {
    if (window_)
      window_->setLastError(QStringLiteral("Nom de projet vide : tape un nom (ex. Festival 2026) puis Créer."));
    return;
  }
  if (!disks_) return;
  const AppSettings& s = settings_.settings();
  std::optional<QString> templateFolder;
  if (!s.templatePath.isEmpty()) templateFolder = s.templatePath;  // a folder gone gives nothing to copy
  const std::optional<Destination> workDest = disks_->destination(disks_->work());
  QList<Root> roots;
  // The work disk comes first and the backup second, each with the mount seen now, so the pool can
  // tell whether it has changed since.
  if (workDest) roots.append(rootOn(disks_->work(), workDest->rootPath, disks_->mountTable(), disks_->volumes()));
  if (cards_.twoDisks())
    if (const std::optional<Destination> b = disks_->destination(disks_->backup()))
      roots.append(rootOn(disks_->backup(), b->rootPath, disks_->mountTable(), disks_->volumes()));
  const bool copyFiles = s.copyTemplateFiles;
  const bool hasWork = workDest.has_value();
  const ProjectTemplate tree = ProjectTemplate::of(s.projectFolders);
  struct Made {
    std::optional<QString> failure;
    bool refused = false;
    QString disk;  // the disk it failed on, as shown
  };
  Async::run(
      this,
      [name = *name, roots, templateFolder, copyFiles, tree]() -> Made {
        for (const Root& at : roots) {
          // Tested just before each creation because a disk may go while the previous one is
          // written. The first failure ends the loop; folders already made on an earlier disk
          // stay.
          if (const std::optional<QString> gone = pulledOut(at)) return {*gone, false, at.shown};
          const QString& root = at.path;
          try {
            ProjectCreator::create(name, root, templateFolder, copyFiles, QString(), tree);
          } catch (const std::exception& e) {
            return {QString::fromUtf8(e.what()), writeRefused(root + QLatin1Char('/') + name.folderName()), at.shown};
          }
        }
        return {};
      },
      [this, folder = name->folderName(), hasWork](const Made& result) {
        bool made = true;
        if (result.failure) {
          made = false;
          // Final full stops are cut because the text that follows brings its own: "erreur." would
          // otherwise read "erreur.. Vérifie".
          QString failure = *result.failure;
          while (failure.endsWith(QLatin1Char('.'))) failure.chop(1);
          // A disk this account may not write is no unplugged or full one: said so, with the way out.
          if (window_)
            window_->report(QStringLiteral("Création du projet impossible : ") + failure +
                            (result.refused ? QStringLiteral(". ") + refusedText(result.disk)
                                            : QStringLiteral(". Vérifie que le disque Travail est branché et n'est "
                                                             "pas plein, puis recommence.")));
        } else if (!hasWork) {
          made = false;
          if (window_)
            window_->report(
                QStringLiteral("Aucun disque de travail branché : projet non créé. Branche ton disque "
                               "Travail et recommence."));
        }
        // Read before the project is selected and set again after, so the chosen disks stay the
        // same whatever that selection does to them.
        const std::optional<QString> chosenWork = cards_.chosenWorkUUID(), chosenBackup = cards_.chosenBackupUUID();
        refresh(false);
        // A project whose folder could not be made is not offered for the next import.
        if (made) cards_.setSelectedProject(folder);
        cards_.setChosenWorkUUID(chosenWork);
        cards_.setChosenBackupUUID(chosenBackup);
        // Counted and signalled after a failure too, so whoever waits for the end is released; the
        // early returns above do not signal.
        ++creationsDone_;
        emit creationDone();
      });
}

bool ProjectsModel::writeRefused(const QString& path) {
  // Climbs to the nearest folder that exists, since the project's own may not have been made: if
  // only /Volumes/A exists, that one is tested. The root is its own parent, which ends the loop.
  QString at = QDir::cleanPath(path);
  while (!QFileInfo::exists(at) && at != QFileInfo(at).path()) at = QFileInfo(at).path();
  if (!QFileInfo(at).isDir()) return false;  // a file in the way is no refusal
  // Adding an entry to a folder needs both write and search permission. A read-only volume reports
  // another error and so does not count as refused; errno is read right after the call, before
  // anything can overwrite it.
  return ::access(QFile::encodeName(at).constData(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EPERM);
}

QString ProjectsModel::refusedText(const QString& disk) {
  const QString name =
      disk.isEmpty() ? QStringLiteral("ce disque") : QStringLiteral("« ") + disk + QStringLiteral(" »");
  // The platform wording is applied before the disk's name goes in, so the name itself is never
  // reworded.
  return PlatformWords::apply(QStringLiteral("Accès refusé : ton compte n'a pas le droit d'écrire sur %1. Ouvre ce Mac "
                                             "aux autres avec ce disque comme disque de travail (Réglages › Relier les "
                                             "Mac), ce qui t'en donne le droit, ou demande à l'administrateur de "
                                             "l'ordinateur de te le donner, puis recommence."))
      .arg(name);
}

void ProjectsModel::refreshPending() {
  const std::shared_ptr<AppDatabase> db = library_.db();
  if (!db) return;
  const QSet<QString> archive = DiskRoles::uuids(settings_.settings().archiveDisks);
  Async::run(
      this,
      [db, archive]() -> int {
        try {
          const QList<AppDatabase::PendingBackup> pending = db->pendingBackups();
          // An import whose work disk is an archive disk is not counted as waiting for a backup.
          return int(std::count_if(pending.begin(), pending.end(),
                                   [&](const AppDatabase::PendingBackup& p) { return !archive.contains(p.workUUID); }));
        } catch (const std::exception&) {
          return 0;  // an unreadable library counts as nothing waiting
        }
      },
      [this](int count) {
        // A changed count also empties the one-disk counts, through the connection made in the
        // constructor.
        if (assign(pendingBackupCount_, count)) emit pendingBackupCountChanged();
      });
}

// Answers at once with the last count, or 0 before the first one. A count 1.5 seconds old is
// simply returned; one 3 seconds old is returned as well, but a new count starts on the pool.
int ProjectsModel::singleCopies(const QString& project) const {
  const std::shared_ptr<AppDatabase> db = library_.db();
  if (!db) return 0;
  const auto known = singleCopyCounts_.constFind(project);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const bool fresh = known != singleCopyCounts_.cend() && known->counted.msecsTo(now) < 2'000;
  // Screens may ask many times while a count runs; the set keeps it to one read per project.
  if (!fresh && !singleCopyCounting_.contains(project)) {
    // The library is read on the pool; the screens redraw when the count has changed.
    singleCopyCounting_.insert(project);
    auto* self = const_cast<ProjectsModel*>(this);
    Async::run(
        self,
        [db, project, archive = DiskRoles::uuids(settings_.settings().archiveDisks)] {
          try {
            return db->singleCopyCount(project, archive);
          } catch (const std::exception&) {
            return 0;
          }
        },
        [self, project](int count) {
          self->singleCopyCounting_.remove(project);
          const auto old = self->singleCopyCounts_.constFind(project);
          // A first count signals even when it is 0; after that an equal number only renews the
          // time, so redrawing does not lead to more signals.
          const bool changed = old == self->singleCopyCounts_.cend() || old->count != count;
          self->singleCopyCounts_.insert(project, {count, QDateTime::currentDateTimeUtc()});
          if (changed) emit self->singleCopiesChanged();
        });
  }
  return known == singleCopyCounts_.cend() ? 0 : known->count;
}

QStringList ProjectsModel::subProjects(const std::optional<QString>& project) const {
  if (!project) return {SubProjects::general};
  const QString& key = *project;
  // The lists belong to one project, the part of the key before the line break. Asked about
  // another, the answer is the general part alone rather than the wrong project's names.
  if (subProjectsFor_.section(QLatin1Char('\n'), 0, 0) != key) return {SubProjects::general};
  QStringList out = recordedSubProjects_.isEmpty() ? QStringList{SubProjects::general} : recordedSubProjects_;
  // Recorded names keep their order and come first; those seen only on the disk follow, without
  // duplicates.
  for (const QString& found : foundSubProjects_)
    if (!out.contains(found)) out.append(found);
  return out;
}

void ProjectsModel::refreshSubProjects() {
  const std::optional<EventRecord>& event = library_.event();
  if (!event || !disks_) {
    subProjectsFor_.clear();
    recordedSubProjects_.clear();
    foundSubProjects_.clear();
    emit subProjectsChanged();
    return;
  }
  const QString project = event->project;
  const std::optional<ProjectName> safe = ProjectName::existingFolder(project);
  const std::optional<Destination> work = disks_->destination(disks_->work());
  // Left empty when the project's name is no usable folder name or there is no work disk; then
  // only the library's names are read.
  const QString folder = safe && work ? work->rootPath + QLatin1Char('/') + safe->folderName() : QString();
  const std::shared_ptr<AppDatabase> db = library_.db();
  struct Read {
    QStringList recorded;
    QStringList found;
  };
  const QString key = project + QLatin1Char('\n') + folder;
  Async::run(
      this,
      [db, project, folder] {
        Read r;
        if (db)
          if (auto names =
                  LibraryGuard::dbTry(QStringLiteral("Sous-projets"), [&] { return db->subProjects(project); }))
            r.recorded = *names;
        // A failed read and an empty record end the same way, so the list always offers at least
        // the general part.
        if (r.recorded.isEmpty()) r.recorded = {SubProjects::general};
        if (folder.isEmpty()) return r;
        QStringList paths;
        const QDir dir(folder);
        // Looks one level down, for entries that contain a marker: "Concert" counts if "Concert/"
        // followed by a marker exists. Hidden entries are included.
        for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
          for (const QString& marker : SubProjects::markersList())
            if (QFileInfo::exists(dir.filePath(entry + QLatin1Char('/') + marker)))
              paths.append(entry + QLatin1Char('/') + marker);
        const QSet<QString> found = SubProjects::found(paths);
        r.found = QStringList(found.begin(), found.end());
        // A set has no fixed order; sorting keeps the list from moving between two reads.
        r.found.sort();
        return r;
      },
      [this, key](const Read& r) {
        subProjectsFor_ = key;
        recordedSubProjects_ = r.recorded;
        foundSubProjects_ = r.found;
        emit subProjectsChanged();
      });
}

// Returns the cleaned name, which may differ from what was typed, or nothing when no event runs or
// no usable name is left.
std::optional<QString> ProjectsModel::addSubProject(const QString& typed) {
  const std::optional<EventRecord>& event = library_.event();
  if (!event) return std::nullopt;
  std::optional<QString> name = SubProjects::cleanName(typed);
  if (!name) return std::nullopt;
  const QString project = event->project;
  if (!recordedSubProjects_.contains(*name) && subProjectsFor_.section(QLatin1Char('\n'), 0, 0) == project)
    recordedSubProjects_.append(*name);  // shown at once; the library's record follows
  if (const std::shared_ptr<AppDatabase> db = library_.db())
    Async::run(
        this,
        [db, project, n = *name] {
          LibraryGuard::dbTry(QStringLiteral("Nouveau sous-projet"), [&] { db->addSubProject(project, n); });
        },
        [this] { refreshSubProjects(); });
  makeStructure(project, *name);
  setChecked(*name, true);
  cards_.setCardSubProject(*name);
  emit subProjectsChanged();
  return name;
}

void ProjectsModel::makeStructure(const QString& project, const QString& base) {
  const std::optional<ProjectName> name = ProjectName::existingFolder(project);
  if (!name || !disks_) return;
  QList<Root> roots;
  // Both disks get the folders, whether or not two-disk import is on; an absent one yields no
  // destination and is skipped.
  for (const std::optional<VolumeIdentity>& disk : {disks_->work(), disks_->backup()})
    if (const std::optional<Destination> d = disks_->destination(disk))
      roots.append(rootOn(disk, d->rootPath, disks_->mountTable(), disks_->volumes()));
  const ProjectTemplate tree = ProjectTemplate::of(settings_.settings().projectFolders);
  Async::run(
      this,
      [name = *name, roots, base, tree] {
        for (const Root& root : roots) {
          const QString part = base.isEmpty() ? SubProjects::general : base;
          if (const std::optional<QString> gone = pulledOut(root)) {
            ErrorLog::append(QStringLiteral("Dossiers du sous-projet ") + part + QStringLiteral(" : ") + *gone);
            // Unlike createProject, a missing or failing disk is logged and the other one is still
            // tried.
            continue;
          }
          try {
            ProjectCreator::create(name, root.path, std::nullopt, false, base, tree);
          } catch (const std::exception& e) {
            ErrorLog::append(QStringLiteral("Dossiers du sous-projet ") + part + QStringLiteral(" : ") +
                             QString::fromUtf8(e.what()));
          }
        }
      },
      [] {});
}

void ProjectsModel::setChecked(const QString& name, bool on) {
  const std::optional<EventRecord>& event = library_.event();
  // The general part is never stored, because checkedSubProjects adds it for any project.
  if (!event || name == SubProjects::general) return;
  const QString project = event->project;
  const QStringList stored = settings_.settings().subProjectsChecked.value(project);
  QSet<QString> set(stored.begin(), stored.end());
  if (on)
    set.insert(name);
  else
    set.remove(name);
  // Sorted so that the same choice is stored as the same list, whatever order the set gives.
  QStringList sorted(set.begin(), set.end());
  sorted.sort();
  AppSettings changed = settings_.settings();
  changed.subProjectsChecked.insert(project, sorted);
  settings_.setSettings(changed);
}

QSet<QString> ProjectsModel::checkedSubProjects(const std::optional<QString>& project) const {
  QSet<QString> out{SubProjects::general};
  if (!project) return out;
  for (const QString& n : settings_.settings().subProjectsChecked.value(*project)) out.insert(n);
  return out;
}

// Builds a test telling whether a file goes to a destination, named by its position in dests. The
// choices are copied into it, so boxes ticked later do not change a filter already handed out.
ProjectsModel::SubProjectFilter ProjectsModel::subProjectFilter(const QList<Destination>& dests,
                                                                const QList<StationChoice>& stations) const {
  const std::optional<EventRecord>& event = library_.event();
  QHash<qsizetype, QSet<QString>> wanted;
  for (qsizetype i = 0; i < dests.size(); ++i) {
    const QString& uuid = dests[i].volumeUUID;
    const auto station = std::find_if(stations.cbegin(), stations.cend(),
                                      [&uuid](const StationChoice& s) { return s.workUUID && *s.workUUID == uuid; });
    // A station's own list comes before the event's choice; a station without one falls through,
    // so the event's work disk still follows the ticked sub-projects.
    if (station != stations.cend() && station->subProjects)
      wanted.insert(i, QSet<QString>(station->subProjects->cbegin(), station->subProjects->cend()));
    else if (event && uuid == event->workUUID)
      wanted.insert(i, checkedSubProjects(event->project));
  }
  return [wanted](qsizetype index, const QString& relativePath) {
    const auto entry = wanted.constFind(index);
    // If destination 0 wants only "Concert", a file of "Loges" is refused there but accepted at
    // destination 1, which has no entry. General files, and those in no sub-project, go
    // everywhere.
    if (entry == wanted.cend()) return true;
    const QString sub = SubProjects::foundIn(relativePath).value_or(SubProjects::general);
    return sub == SubProjects::general || entry->contains(sub);
  };
}

QString ProjectsModel::folder(const std::optional<QString>& project, bool photos,
                              const std::optional<QString>& rushFolder) const {
  const AppSettings& s = settings_.settings();
  // The given rush folder replaces the setting for videos only; photos ignore it.
  const QString fallback = photos ? s.photoFolder : rushFolder.value_or(s.rushFolder);
  return s.folderMemory.folder(project, photos, fallback);
}

QString ProjectsModel::effectiveTemplate(const std::optional<QString>& project, bool photos,
                                         const std::optional<QString>& rushFolder) const {
  const IngestPlanner::Expanded e = IngestPlanner::expand(folder(project, photos, rushFolder), photos);
  // Removes the base and the slash after it: base "A/B" and template "A/B/{date}" leave "{date}".
  // An empty base is excluded, or the first character would be lost.
  if (project && settings_.settings().rootInstead.contains(*project) && !e.base.isEmpty())
    return e.folderTemplate.mid(e.base.size() + 1);
  return e.folderTemplate;
}

std::optional<QString> ProjectsModel::currentProject() const {
  // A running event's project takes precedence over the one selected for the cards.
  if (library_.event()) return library_.event()->project;
  return cards_.selectedProject();
}

bool ProjectsModel::byDay() const {
  // The slash is part of the test, so a template that is only "{date}_{camera}", with no folder
  // above it, does not count.
  return folder(currentProject(), false).endsWith(QLatin1String("/{date}_{camera}"));
}

std::optional<QString> ProjectsModel::importBase() const {
  const std::optional<QString> project = currentProject();
  const QString video = IngestPlanner::base(effectiveTemplate(project, false)).value_or(QString());
  const QString photo = IngestPlanner::base(effectiveTemplate(project, true)).value_or(QString());
  // Nothing is returned when videos and photos go to different bases; an empty string means that
  // both go to the project's root.
  if (video != photo) return std::nullopt;
  return video;
}

QString ProjectsModel::rememberedBase() const {
  // Uses the remembered folder directly, so the base is still given for a project in rootInstead,
  // where importBase works from the template without it.
  return IngestPlanner::expand(folder(currentProject(), false), false).base;
}
