// ArchivesModel: project archives, the end of a project and the continuous archive.
// Its other part: archives_model_shoot.cpp.
#include "app/backups/error_text.h"
#include "app/model/archives_model.h"
#include "app/model/archives_workers.h"

#include "app/archives/archive_texts.h"
#include "app/backups/checked_projects.h"
#include "app/disks/disk_roles.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/state/error_log.h"
#include "common/vantel_error.h"
#include "core/copy/card_hash_check.h"
#include "core/copy/copy_coordinator.h"
#include "core/database/app_database.h"
#include "core/events/mirror_sync.h"
#include "core/events/path_check.h"
#include "core/events/project_archiver.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"
#include "platform/sleep_inhibitor.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace {

// The held files first: their older copy stands on the archive; then any other file no longer its card's.
QString heldBackMessage(const QString& project, const ProjectArchiver::Result& result, const QString& disk) {
  QString text = ArchiveTexts::heldBack(project, result.heldBack, disk);
  QStringList others;
  for (const QString& path : result.notAsOnTheCard)
    if (!result.heldBack.contains(path)) others.append(path);
  if (!others.isEmpty()) text += QLatin1Char(' ') + ArchiveTexts::notAsOnTheCard(project, others);
  return text;
}

// The files found bad on the work disk that the archive holds as they are: read identical on both sides, and not read
// there as their card gave them.
QStringList archivedDamaged(const QString& source, const ProjectArchiver::Result& r, const QSet<QString>& damaged,
                            const QHash<QString, QString>& cardHashes, const std::stop_token& stop) {
  QSet<QString> unlike(r.check.missing.cbegin(), r.check.missing.cend());
  unlike.unite(QSet<QString>(r.check.different.cbegin(), r.check.different.cend()));
  QStringList same;
  for (const QString& path : damaged)
    if (!unlike.contains(path) && QFileInfo(source + QLatin1Char('/') + path).isFile() &&
        QFileInfo(r.target + QLatin1Char('/') + path).isFile())
      same.append(path);
  same.sort();
  return CheckedProjects::damagedCopied(same, damaged, cardHashes, r.target, {}, stop);
}

}  // namespace

ArchivesModel::ArchivesModel(SettingsModel& settings, const LibraryModel& library, const CardsModel& cards,
                             ProjectsModel& projects, DisksModel& disks, ImportsModel& imports, WindowModel& window,
                             QObject* parent)
    : QObject(parent),
      settings_(settings),
      library_(library),
      cards_(cards),
      projects_(projects),
      disks_(disks),
      imports_(imports),
      window_(window),
      workers_(std::make_shared<ArchivesWorkers>()),
      requests_(std::make_unique<Async::Serial>()) {
  connect(&imports_, &ImportsModel::jobsChanged, this, &ArchivesModel::followImports);
}

ArchivesModel::~ArchivesModel() {
  stop_.request_stop();
  requests_->waitForDone();  // a listing comes back to this part
  std::unique_lock lock(workers_->mutex);
  workers_->ended.wait(lock, [this] { return workers_->count == 0; });
}

void ArchivesModel::workerStarted() {
  std::lock_guard lock(workers_->mutex);
  ++workers_->count;
}

// --- The archive job

void ArchivesModel::setArchiveJob(const std::optional<ArchiveJob>& job) {
  if (archiveJob_ == job) return;
  archiveJob_ = job;
  emit archiveJobChanged();
}

void ArchivesModel::updateJob(const std::function<void(ArchiveJob&)>& change) {
  if (!archiveJob_) return;
  ArchiveJob job = *archiveJob_;
  change(job);
  setArchiveJob(job);
}

void ArchivesModel::guessYear(const QString& project, QObject* context, std::function<void(int)> then) const {
  Async::run(
      context,
      [db = library_.db(), project, folder = disks_.projectFolderPath(project)] {
        if (db) {
          try {
            if (const std::optional<int> year = ProjectArchiver::projectYear(*db, project)) return *year;
          } catch (const std::exception&) {
            // a failed query counts as no year
          }
        }
        if (folder) {
          const QFileInfo info(*folder);
          const QDateTime born = info.birthTime();
          if (info.exists() && born.isValid()) return born.toLocalTime().date().year();
        }
        return QDate::currentDate().year();
      },
      std::move(then));
}

std::optional<ArchivesModel::Target> ArchivesModel::archiveTarget(const QString& project) const {
  const AppSettings& s = settings_.settings();
  std::optional<QString> disk;
  std::optional<int> year;
  if (const auto c = s.continuousArchive.constFind(project); c != s.continuousArchive.cend()) {
    disk = c->diskUUID;
    year = int(c->year);
  } else if (const auto m = s.archivedProjects.constFind(project); m != s.archivedProjects.cend()) {
    disk = m->diskUUID;
    year = int(m->year);
  }
  if (!disk || !year) return std::nullopt;
  const std::optional<VolumeIdentity> volume = disks_.mounted(*disk);
  if (!volume) return std::nullopt;
  const std::optional<Destination> dest = disks_.destination(volume);
  if (!dest) return std::nullopt;
  return Target{*volume, *dest, *year};
}

void ArchivesModel::refreshArchiveStatus(const QString& project) {
  const std::optional<QString> folder = disks_.projectFolderPath(project);
  if (!folder) return;
  const std::optional<Target> target = archiveTarget(project);
  if (!target) {
    const AppSettings& s = settings_.settings();
    if (!s.archivedProjects.contains(project) && !s.continuousArchive.contains(project)) {
      archiveStatus_.insert(project, ProjectSync::Status{ProjectSync::Status::Kind::notArchived, 0});
      emit archiveStatusChanged();
    }
    return;
  }
  if (cloneBeside(project, *folder, target->dest.rootPath)) return;  // the copy read could be the clone's
  const QString archive =
      target->dest.rootPath + QLatin1Char('/') + ProjectArchiver::relativeFolder(project, target->year);
  // Only the last measure asked is kept: an earlier one may have listed the project before its newest files.
  const int ticket = ++measures_[project];
  Async::run(
      this, [source = *folder, archive] { return ProjectSync::status(source, archive); },
      [this, project, ticket](std::optional<ProjectSync::Status> status) {
        if (!status || measures_.value(project) != ticket) return;
        if (archiveStatus_.value(project) == *status && archiveStatus_.contains(project)) return;
        archiveStatus_.insert(project, *status);
        emit archiveStatusChanged();
      });
}

QStringList ArchivesModel::clonesBeside(const QStringList& paths) const {
  // A clone shares its original's UUID: nothing would tell which of the two was read, written or found verified.
  const QList<VolumeInfo>& table = disks_.mountTable();
  QStringList others;
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    // Not on a disk of the mount table: the caller's checks of a missing disk apply.
    const std::optional<VolumeInfo> own = VolumeIdentity::holding(path, table);
    if (own && own->uuid) others += VolumeIdentity::otherDisksWithSameUUID(*own->uuid, path, table);
  }
  return others;
}

std::optional<QString> ArchivesModel::cloneBeside(const QString& project, const QString& folder,
                                                  const QString& archiveRoot) const {
  const QStringList others = clonesBeside({folder, archiveRoot});
  if (others.isEmpty()) return std::nullopt;
  return ArchiveTexts::clonePluggedIn(project, others);
}

std::optional<ArchivesModel::Start> ArchivesModel::canStart(const QString& project, const QString& to,
                                                            const std::optional<QString>& found) {
  if (archiveRunning()) return std::nullopt;
  const std::optional<QString> folder = found ? found : disks_.projectFolderPath(project);
  if (!folder) {
    window_.report(ArchiveTexts::workDiskAbsent(project));
    return std::nullopt;
  }
  const std::optional<VolumeIdentity> disk = disks_.firstExternal(to);
  if (!disk || !disks_.destination(disk)) {
    window_.report(ArchiveTexts::archiveDiskAbsent());
    return std::nullopt;
  }
  // Archiving onto the project's own disk would copy the project into itself and strip that disk's work role.
  if (projects_.projectDisk().value(project) == to) {
    window_.report(ArchiveTexts::archiveIsWorkDisk(project));
    return std::nullopt;
  }
  if (const std::optional<QString> clash = cloneBeside(project, *folder, disk->rootPath.value_or(QString()))) {
    window_.report(*clash);
    return std::nullopt;
  }
  return Start{*folder, *disk};
}

bool ArchivesModel::archiveProject(const QString& project, const QString& to, int year, std::function<void()> then) {
  if (!archiveRunning() && !disks_.projectFolderPath(project) && library_.db())
    return archiveFromLibrary(project, to, year, std::move(then));
  const std::optional<Start> asked = canStart(project, to);
  if (!asked) {
    if (then) then();
    return false;
  }
  // The folder is looked at on the pool; what may have changed meanwhile is asked again once it is known.
  Async::run(
      this, [folder = asked->folder] { return QFileInfo(folder).isDir(); },
      [this, project, to, year, then = std::move(then)](bool isDir) {
        if (!isDir)
          window_.report(ArchiveTexts::workDiskAbsent(project));
        else if (const std::optional<Start> start = canStart(project, to))
          startArchive(project, to, year, *start);
        if (then) then();
      });
  return true;
}

bool ArchivesModel::archiveFromLibrary(const QString& project, const QString& to, int year,
                                       std::function<void()> then) {
  // A project kept below a folder of its disk (TRAVAIL/2026/P-Mariage) is not among the listed ones: the library's
  // files tell where it is, on a disk that is neither a backup nor an archive disk.
  const AppSettings& s = settings_.settings();
  const QList<VolumeIdentity> plugged = disks_.mountedWork() + disks_.externalDisks();
  QSet<QString> leftOut = DiskRoles::uuids(s.backupDisks) + DiskRoles::uuids(s.archiveDisks);
  leftOut.insert(to);
  const QList<CheckedProjects::Place> places = CheckedProjects::places(plugged, leftOut);
  std::optional<CheckedProjects::Place> itself;
  for (const VolumeIdentity& v : plugged)
    if (v.uuid == to && v.rootPath && !itself) itself = CheckedProjects::Place{v.uuid, *v.rootPath};
  struct Found {
    std::optional<QString> folder;
    bool onItself = false;
  };
  Async::run(
      this,
      [db = library_.db(), project, places, itself] {
        Found found;
        try {
          found.folder = CheckedProjects::folderFromLibrary(*db, project, places);
          found.onItself = !found.folder && itself && CheckedProjects::folderFromLibrary(*db, project, {*itself});
        } catch (const std::exception&) {
          // a failed read finds no folder
        }
        return found;
      },
      [this, project, to, year, then = std::move(then)](const Found& found) {
        if (found.onItself)
          window_.report(ArchiveTexts::archiveIsWorkDisk(project));
        else if (!found.folder)
          window_.report(ArchiveTexts::workDiskAbsent(project));
        else if (const std::optional<Start> start = canStart(project, to, found.folder))
          startArchive(project, to, year, *start);
        if (then) then();
      });
  return true;
}

void ArchivesModel::startArchive(const QString& project, const QString& to, int year, const Start& start) {
  const VolumeIdentity& disk = start.disk;
  std::optional<QString> roleNote;
  const AppSettings& s = settings_.settings();
  if (!DiskRoles::holds(s.archiveDisks, to)) {
    const bool wasWork = DiskRoles::holds(s.workDisks, to), wasBackup = DiskRoles::holds(s.backupDisks, to);
    AppSettings changed = DiskRoles::withRole(s, to, DiskUse::archive);
    // A new archive disk starts at its root, whatever folder its old role used.
    for (DiskRole& r : changed.archiveDisks)
      if (r.uuid == to) r.folder.clear();
    settings_.setSettings(changed);
    roleNote = ArchiveTexts::becameArchiveDisk(TwinDisks::besidePlugged(disk.name, disk.uuid, disks_.volumes()),
                                               wasWork, wasBackup);
    ErrorLog::append(*roleNote);
  }
  // Taken after the role change: the archive lies where the archive disk's own folder puts it, where the status
  // and the continuous archive look for it.
  const std::optional<Destination> dest = disks_.destination(disk);
  if (!dest) {
    window_.report(ArchiveTexts::archiveDiskAbsent());
    return;
  }

  ArchiveJob job;
  job.project = project;
  job.diskName = disk.name;
  job.diskUUID = disk.uuid;
  job.year = year;
  job.roleNote = roleNote;
  setArchiveJob(job);
  // The request shown for this project is answered now that its job exists.
  if (endOfProject_ && endOfProject_->project == project) finishRequest(endOfProject_->id, QStringLiteral("validé"));

  CopyCoordinator& copies = imports_.copies();
  QPointer<ArchivesModel> self(this);
  std::stop_token stop = stop_.get_token();
  const QDateTime began = QDateTime::currentDateTimeUtc();
  workerStarted();
  struct Outcome {
    bool waited = false;
    std::optional<ProjectArchiver::Result> result;
    std::optional<QString> error;
    QStringList damagedCopied;  // files found bad on the work disk, archived as they are
  };
  Async::run(
      this,
      [self, &copies, stop, workers = workers_, db = library_.db(), project, source = start.folder, dest = *dest, year,
       places = CheckedProjects::places(disks_.volumes(), {to}),
       onto = CheckedProjects::Place{to, disk.rootPath.value_or(dest->rootPath)}] {
        Outcome out;
        {
          SleepInhibitor awake(QStringLiteral("Archivage d'un projet"));
          try {
            auto progress = [self](const CopyProgress& p) {
              Async::post(nullptr, [self, p] {
                if (self)
                  self->updateJob([&p](ArchiveJob& j) {
                    j.phase = QStringLiteral("Copie et vérification");
                    j.progress = p;
                  });
              });
            };
            auto verifying = [self](qint64 index, qint64 total) {
              Async::post(nullptr, [self, index, total] {
                if (self)
                  self->updateJob([&](ArchiveJob& j) {
                    j.phase = QStringLiteral("Vérification complète");
                    j.verified = index;
                    j.toVerify = total;
                  });
              });
            };
            const std::optional<ProjectArchiver::Result> r = copies.run(
                QStringLiteral("archive-") + project, CopyCoordinator::Kind::archive,
                QStringLiteral("Archive de ") + project, {CopyCoordinator::Target{dest.volumeUUID, project}},
                [&] {
                  // What the cards gave, for the work disk's files to be compared with as they are read.
                  const QHash<QString, QString> cardHashes = db ? db->cardHashes(project) : QHash<QString, QString>();
                  QSet<QString> damaged;
                  if (db) try {
                      damaged = CheckedProjects::damagedBelow(*db, source, places);
                    } catch (const std::exception&) {
                      // nothing known damaged: the card's digests still guard the copies that have one
                    }
                  ProjectArchiver::Result done =
                      ProjectArchiver::run(source, dest, year, progress, verifying, stop, cardHashes, damaged);
                  out.damagedCopied = archivedDamaged(source, done, damaged, cardHashes, stop);
                  return done;
                },
                stop);
            if (r)
              out.result = *r;
            else
              out.waited = true;
            // A copy of a file found bad counts nowhere as a sound one, as its source does not.
            if (db && r && !out.damagedCopied.isEmpty()) try {
                CheckedProjects::markDamagedCopies(*db, source, places, onto, r->target, out.damagedCopied);
              } catch (const std::exception& e) {
                ErrorLog::append(QStringLiteral("Archive de ") + project + QStringLiteral(" : ") +
                                 QString::fromUtf8(e.what()));
              }
          } catch (const std::exception& e) {
            out.error = ErrorText::of(e);
          }
        }
        std::lock_guard lock(workers->mutex);
        --workers->count;
        workers->ended.notify_all();
        return out;
      },
      [this, project, to, diskName = disk.name, year, began, source = start.folder](Outcome out) {
        const std::optional<VolumeIdentity> archiveDisk = disks_.mounted(to);
        // A card copied into the project meanwhile may have files the archive never listed: nothing invites
        // deleting the project until it is archived again.
        const bool verified = out.result && out.result->verified() && out.damagedCopied.isEmpty();
        const bool imported = verified && importedSince(project, began);
        // Said as the disks plugged now tell it apart; the record keeps the disk's own name.
        const QString shown = TwinDisks::besidePlugged(diskName, to, disks_.volumes());
        updateJob([&](ArchiveJob& j) {
          j.finished = true;
          if (out.waited) {
            j.message = ArchiveTexts::alreadyWaiting();
          } else if (out.error) {
            j.message = ArchiveTexts::stopped(*out.error);
          } else if (out.result) {
            j.ok = verified && !imported;
            j.target = out.result->target;
            j.message =
                imported ? ArchiveTexts::importedMeanwhile(out.result->check.checked, shown, year, project)
                : j.ok   ? ArchiveTexts::complete(out.result->check.checked, shown, year, project)
                : !out.result->heldBack.isEmpty() ? heldBackMessage(project, *out.result, shown)
                : !out.damagedCopied.isEmpty()    ? ArchiveTexts::damagedCopied(project, out.damagedCopied, shown)
                : !out.result->notAsOnTheCard.isEmpty()
                    ? ArchiveTexts::notAsOnTheCard(project, out.result->notAsOnTheCard)
                : out.result->check.checked == 0 && out.result->check.missing.isEmpty() &&
                        out.result->check.different.isEmpty()
                    ? ArchiveTexts::emptyFolder(source)
                    : ArchiveTexts::incomplete(out.result->check.missing.size(), out.result->check.different.size());
          }
        });
        if (out.result) {
          if (verified) {
            // Every file was just read identical on both sides: the mark never shows beside an older measure.
            if (!imported) {
              archiveStatus_.insert(project, ProjectSync::Status{ProjectSync::Status::Kind::upToDate, 0});
              emit archiveStatusChanged();
            }
            ArchiveMark mark;
            mark.date = QDateTime::currentDateTimeUtc();
            mark.disk = diskName;
            mark.year = year;
            mark.files = out.result->check.checked;
            mark.changedSince = imported;
            mark.diskUUID = to;
            settings_.changeSettings([&](AppSettings& a) { a.archivedProjects.insert(project, mark); });
          }
          if (archiveDisk) disks_.startScan(*archiveDisk);
        }
        // Stopped or incomplete, the archive lacks what it could not copy: an older measure would say it up to date.
        if (out.result || out.error) refreshArchiveStatus(project);
      });
}

bool ArchivesModel::importedSince(const QString& project, const QDateTime& since) const {
  return std::any_of(imports_.jobs().cbegin(), imports_.jobs().cend(), [&](const ImportJob& j) {
    return j.project == project && (j.unfinished() || (j.finishedAt && *j.finishedAt >= since));
  });
}

void ArchivesModel::followImports() {
  bool dropped = false;
  QSet<QString> ended;
  for (const ImportJob& j : imports_.jobs()) {
    if (!importsBegun_.contains(j.id)) {
      importsBegun_.insert(j.id);
      // Measured before the card's files came: the archive lacks them.
      const auto status = archiveStatus_.constFind(j.project);
      if (status != archiveStatus_.cend() && status->kind == ProjectSync::Status::Kind::upToDate) {
        archiveStatus_.erase(status);
        dropped = true;
      }
      ++measures_[j.project];  // nor one still under way
    }
    if (j.finished() && !importsEnded_.contains(j.id)) {
      importsEnded_.insert(j.id);
      ended.insert(j.project);
    }
  }
  if (dropped) emit archiveStatusChanged();
  for (const QString& project : std::as_const(ended))
    if (!project.isEmpty()) refreshArchiveStatus(project);
}

// --- End-of-project requests

void ArchivesModel::requestEndOfProject(const QString& project) {
  const ArchiveQueue::Job job(project, std::nullopt, std::nullopt, QStringLiteral("vantel"),
                              QDateTime::currentDateTimeUtc());
  requests_->run([job] {
    try {
      ArchiveQueue::enqueue(job);
    } catch (const std::exception&) {
      // shown all the same; a request that cannot be written is not kept
    }
  });
  endOfProject_ = job;
  emit endOfProjectChanged();
}

void ArchivesModel::showEndOfProject(const ArchiveQueue::Job& job) {
  endOfProject_ = job;
  emit endOfProjectChanged();
}

void ArchivesModel::finishRequest(const QString& id, const QString& result) {
  answered_.insert(id);
  requests_->run([id, result] { ArchiveQueue::finish(id, result); });
}

void ArchivesModel::pickEndOfProjectRequest() {
  if (endOfProject_ || archiveRunning() || picking_) return;
  picking_ = true;
  requests_->run([this] {
    Async::fromWorker(this, [this, waiting = ArchiveQueue::pending()] {
      picking_ = false;
      if (endOfProject_ || archiveRunning()) return;
      for (const ArchiveQueue::Job& job : waiting) {
        if (answered_.contains(job.id)) continue;
        endOfProject_ = job;
        emit endOfProjectChanged();
        window_.setScreen(Screen::importer);
        return;
      }
    });
  });
}

void ArchivesModel::closeEndOfProject(bool validated) {
  if (!endOfProject_) return;
  if (!validated)
    finishRequest(endOfProject_->id, QStringLiteral("annulé"));
  else if (archiveJob_ && archiveJob_->project == endOfProject_->project)
    finishRequest(endOfProject_->id, QStringLiteral("validé"));
  // Validated without a job (a disk was missing): the request waits and comes back with the next pick.
  endOfProject_.reset();
  emit endOfProjectChanged();
}

// --- Continuous archive

void ArchivesModel::setContinuousArchive(const QString& project, const std::optional<QString>& disk, int year) {
  settings_.changeSettings([&](AppSettings& a) {
    if (disk)
      a.continuousArchive.insert(project, ContinuousArchive{*disk, year});
    else
      a.continuousArchive.remove(project);
  });
  if (disk) runContinuousArchive();
}

void ArchivesModel::runContinuousArchive() {
  const AppSettings& s = settings_.settings();
  if (continuousRunning_ || archiveRunning()) return;
  if (s.nightPolicy.isNight(QDateTime::currentDateTime())) return;
  if (library_.event()) return;
  if (s.continuousArchive.isEmpty()) return;

  struct Item {
    QString project;
    QString folder;
    Destination dest;
    int year = 0;
    QString diskName;  // as the plugged disks tell it apart
    CheckedProjects::Place disk;
  };
  QList<Item> items;
  QStringList names = s.continuousArchive.keys();
  std::sort(names.begin(), names.end());
  for (const QString& project : names) {
    const std::optional<QString> folder = disks_.projectFolderPath(project);
    if (!folder) continue;
    const std::optional<Target> target = archiveTarget(project);
    if (!target) continue;
    if (projects_.projectDisk().value(project) == target->disk.uuid) continue;
    if (const std::optional<QString> clash = cloneBeside(project, *folder, target->dest.rootPath)) {
      window_.report(*clash);
      continue;
    }
    items.append({project,
                  *folder,
                  target->dest,
                  target->year,
                  TwinDisks::besidePlugged(target->disk.name, target->disk.uuid, disks_.volumes()),
                  {target->disk.uuid, target->disk.rootPath.value_or(target->dest.rootPath)}});
  }
  if (items.isEmpty()) return;
  continuousRunning_ = true;
  emit continuousArchiveRunningChanged();

  struct Outcome {
    qint64 copied = 0;
    qint64 notCopied = 0;
    QString stopped;  // the first project whose pass stopped, with why
    QMap<QString, ProjectSync::Status> statuses;
    QMap<QString, QStringList> notAsOnTheCard;  // per project, files copied with bytes their card never gave
    // Per project, its archive disk's name and the changed files kept from replacing their copy there.
    QMap<QString, std::pair<QString, QStringList>> heldBack;
    // Per project, its archive disk's name and the files found bad on the work disk that were copied as they are.
    QMap<QString, std::pair<QString, QStringList>> damagedCopied;
  };
  CopyCoordinator& copies = imports_.copies();
  std::stop_token stop = stop_.get_token();
  workerStarted();
  Async::run(
      this,
      [items, &copies, stop, workers = workers_, db = library_.db(),
       places = CheckedProjects::places(disks_.volumes(), {})] {
        Outcome out;
        for (const Item& item : items) {
          if (!QFileInfo(item.folder).isDir()) continue;
          const QString relative = ProjectArchiver::relativeFolder(item.project, item.year);
          try {
            QStringList unlike, held, bad;
            const QString copy = item.dest.rootPath + QLatin1Char('/') + relative;
            const auto r = copies.run(
                QStringLiteral("archive-continue-") + item.project, CopyCoordinator::Kind::archive,
                QStringLiteral("Archive continue de ") + item.project,
                {CopyCoordinator::Target{item.dest.volumeUUID, item.project}},
                [&] {
                  QHash<QString, QString> cardHashes;
                  QSet<QString> damaged;
                  if (db) {
                    try {
                      cardHashes = db->cardHashes(item.project);
                    } catch (const std::exception&) {
                      // no digest known: the copies stand as verified against the work disk
                    }
                    try {
                      damaged = CheckedProjects::damagedBelow(*db, item.folder, places);
                    } catch (const std::exception&) {
                      // nothing known damaged: the card's digests still guard the copies that have one
                    }
                  }
                  PathCheck::requireSafeFolder(relative);
                  held = ProjectSync::keptFromReplacing(item.folder, copy, cardHashes, damaged, stop);
                  ProjectSync::Result synced =
                      ProjectSync::run(item.folder, item.dest, relative, ProjectSync::leaving(held, item.folder, copy),
                                       {}, stop);
                  // A copy identical to the work disk is no archive of a card the work disk no longer matches.
                  if (!synced.copiedPaths.isEmpty())
                    unlike = CardHashCheck::unlike(cardHashes, copy, synced.copiedPaths, stop);
                  bad = CheckedProjects::damagedCopied(synced.copiedPaths, damaged, cardHashes, copy, {}, stop);
                  return synced;
                },
                stop);
            if (!unlike.isEmpty()) out.notAsOnTheCard.insert(item.project, unlike);
            if (!held.isEmpty()) out.heldBack.insert(item.project, {item.diskName, held});
            if (!bad.isEmpty()) {
              out.damagedCopied.insert(item.project, {item.diskName, bad});
              // A copy of a file found bad counts nowhere as a sound one, as its source does not.
              if (db) try {
                  CheckedProjects::markDamagedCopies(*db, item.folder, places, item.disk, copy, bad);
                } catch (const std::exception& e) {
                  ErrorLog::append(ArchiveTexts::continuousError(item.project, QString::fromUtf8(e.what())));
                }
            }
            if (r) {
              out.copied += r->copied;
              out.notCopied += r->failed.size();
            }
          } catch (const std::exception& e) {
            out.notCopied += 1;
            if (out.stopped.isEmpty()) out.stopped = item.project + QStringLiteral(" : ") + ErrorText::of(e);
            ErrorLog::append(ArchiveTexts::continuousError(item.project, ErrorText::of(e)));
          }
          if (const std::optional<ProjectSync::Status> status =
                  ProjectSync::status(item.folder, item.dest.rootPath + QLatin1Char('/') + relative))
            out.statuses.insert(item.project, *status);
        }
        std::lock_guard lock(workers->mutex);
        --workers->count;
        workers->ended.notify_all();
        return out;
      },
      [this](const Outcome& out) {
        continuousRunning_ = false;
        emit continuousArchiveRunningChanged();
        for (auto it = out.statuses.cbegin(); it != out.statuses.cend(); ++it) archiveStatus_.insert(it.key(), *it);
        if (!out.statuses.isEmpty()) emit archiveStatusChanged();
        if (out.copied >= 1) imports_.setLastCopyActivity(QDateTime::currentDateTimeUtc());
        if (out.notCopied > 0) window_.report(ArchiveTexts::continuousSummary(out.notCopied, out.stopped));
        for (auto it = out.notAsOnTheCard.cbegin(); it != out.notAsOnTheCard.cend(); ++it)
          window_.report(ArchiveTexts::notAsOnTheCard(it.key(), *it));
        for (auto it = out.heldBack.cbegin(); it != out.heldBack.cend(); ++it)
          window_.report(ArchiveTexts::heldBack(it.key(), it->second, it->first, true));
        for (auto it = out.damagedCopied.cbegin(); it != out.damagedCopied.cend(); ++it)
          window_.report(ArchiveTexts::damagedCopied(it.key(), it->second, it->first, true));
      });
}

void ArchivesModel::volumeMounted(const VolumeIdentity& volume, bool card) {
  if (!card) runContinuousArchive();
  if (const std::optional<VolumeIdentity> known = disks_.mounted(volume.uuid)) checkShootDisk(*known);
}
