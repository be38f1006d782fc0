#include "app/model/backups_model.h"

#include "app/backups/checked_projects.h"
#include "app/backups/project_copy.h"
#include "app/backups/second_copies.h"
#include "app/disks/disk_roles.h"
#include "app/cards/library_guard.h"
#include "app/cards/user_notices.h"
#include "app/model/assign.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/state/error_log.h"
#include "core/database/app_database.h"
#include "core/database/database_error.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"
#include "platform/sleep_inhibitor.h"

#include <QFileInfo>
#include <QPointer>

namespace {

void notice(const QString& title, const QString& body, std::optional<QString> sound = std::nullopt) {
  UserNotice n;
  n.title = title;
  n.body = body;
  n.sound = std::move(sound);
  UserNotices::post(n);
}

}  // namespace

BackupsModel::BackupsModel(SettingsModel& settings, LibraryModel& library, DisksModel& disks, ProjectsModel& projects,
                           WindowModel& window, ImportsModel& imports, QObject* parent)
    : QObject(parent),
      settings_(settings),
      library_(library),
      disks_(disks),
      projects_(projects),
      window_(window),
      imports_(imports),
      now_([] { return QDateTime::currentDateTime(); }) {}

BackupsModel::~BackupsModel() { stop_.request_stop(); }

// --- Second copies

void BackupsModel::completePendingBackups() {
  if (backupRunning_) {
    backupAgain_ = true;
    return;
  }
  const std::shared_ptr<AppDatabase> db = library_.db();
  if (!db) return;
  const std::optional<EventRecord> event = library_.event();
  if (disks_.externalDisks().isEmpty() && !event) return;
  backupRunning_ = true;
  emit changed();
  SecondCopies::Pass pass;
  for (const VolumeIdentity& v : disks_.volumes()) pass.mounted.insert(v.uuid);
  for (const VolumeIdentity& v : disks_.registeredBackup())
    if (const std::optional<Destination> d = disks_.destination(v))
      pass.candidates.append({v.uuid, TwinDisks::besidePlugged(v.name, v.uuid, disks_.volumes()), d->rootPath});
  pass.db = db;
  for (const QString& key : held_.keys()) pass.held.insert(key);
  pass.copies = &imports_.copies();
  pass.projectTree = ProjectTemplate::of(settings_.settings().projectFolders);
  pass.copy = secondCopy_;
  pass.stop = stop_.get_token();
  QPointer<BackupsModel> self(this);
  pass.report = [self](const QString& text) {
    Async::post(nullptr, [self, text] {
      if (self) self->window_.report(text);
    });
  };
  pass.log = [](const QString& text) { ErrorLog::append(text); };
  // The library is read, and the disks looked at, on the pool; the pass follows there.
  Async::run(
      this,
      [pass, event]() mutable -> std::optional<SecondCopies::Outcome> {
        const auto pending = LibraryGuard::dbTry(QStringLiteral("imports qui attendent la Sauvegarde"),
                                                 [&] { return pass.db->pendingBackups(); });
        if (!pending) return std::nullopt;
        for (const AppDatabase::PendingBackup& p : *pending)
          if (!event || p.project != event->project) pass.pending.append(p);  // the event engine's own
        if (pass.pending.isEmpty()) return SecondCopies::Outcome{};
        const SleepInhibitor awake(QStringLiteral("Copie vers la Sauvegarde"));
        return SecondCopies::run(pass);
      },
      [this](const std::optional<SecondCopies::Outcome>& outcome) { endPass(outcome); });
}

void BackupsModel::endPass(const std::optional<SecondCopies::Outcome>& outcome) {
  backupRunning_ = false;
  QStringList failures;
  if (outcome) {
    failures = outcome->failures;
    for (qint64 done : outcome->completed)
      release([done](const SecondCopies::Unverified& u) { return u.ingestID == done; });
  }
  // Those held from before are still owed: they stay in the problem until their disk comes back.
  for (const SecondCopies::Unverified& u : std::as_const(held_))
    if (!failures.contains(u.failure)) failures.append(u.failure);
  if (outcome)
    for (const SecondCopies::Unverified& u : outcome->unverified)
      held_.insert(SecondCopies::heldKey(u.ingestID, u.diskUUID), u);
  assign(backupProblem_, SecondCopies::problem(failures));
  ++passesDone_;
  projects_.refreshPending();
  emit changed();
  if (backupAgain_) {
    backupAgain_ = false;
    completePendingBackups();
  }
}

std::optional<QString> BackupsModel::secondCopyProblem(const QString& project) const {
  for (const SecondCopies::Unverified& u : held_)
    if (u.project == project) return u.line;
  return std::nullopt;
}

void BackupsModel::release(const std::function<bool(const SecondCopies::Unverified&)>& which) {
  for (auto it = held_.begin(); it != held_.end();) it = which(*it) ? held_.erase(it) : std::next(it);
}

// --- Single-copy projects

void BackupsModel::ask(const QString& project, Asked why) {
  asked_ = why;
  window_.setAskBackupDiskFor(project);
}

void BackupsModel::doubleBackup(const QString& project) {
  release([&](const SecondCopies::Unverified& u) { return u.project == project; });  // asked by the user
  const QList<VolumeIdentity> backups = disks_.registeredBackup();
  if (backups.isEmpty()) {
    ask(project, Asked::doubleBackup);
    return;
  }
  const QString diskName = TwinDisks::besidePlugged(backups.first().name, backups.first().uuid, disks_.volumes());
  // Told once the plan is written: a plan the library refused copies nothing, and its files stay on one disk.
  const auto planned = [this, project, diskName](const std::optional<QString>& failure) {
    projects_.refreshPending();
    completePendingBackups();
    if (failure) {
      window_.report(QStringLiteral("Double sauvegarde de ") + project + QStringLiteral(" non lancée : ") + *failure);
      return;
    }
    notice(QStringLiteral("Double sauvegarde de ") + project,
           QStringLiteral("Les fichiers en une seule copie sont copiés et vérifiés sur ") + diskName +
               QStringLiteral("."));
  };
  const std::shared_ptr<AppDatabase> db = library_.db();
  if (!db) {
    planned(QStringLiteral("la mémoire de l'app n'est pas ouverte."));
    return;
  }
  Async::run(
      this,
      [db, project]() -> std::optional<QString> {
        try {
          db->planBackup(project);
          return std::nullopt;
        } catch (const std::exception& e) {
          LibraryGuard::failed(QStringLiteral("2e copie prévue"), e, LibraryGuard::Copies::notVerified);
          return QStringLiteral("la mémoire de l'app n'a pas pu l'enregistrer (") + DatabaseError::describe(e) +
                 QStringLiteral(").");
        }
      },
      planned);
}

void BackupsModel::declareBackupAndRun(const QString& uuid) {
  const std::optional<QString> asked = window_.askBackupDiskFor();
  if (!asked) return;
  const QString& project = *asked;
  const Asked why = asked_;
  window_.setAskBackupDiskFor(std::nullopt);
  if (!DiskRoles::holds(settings_.settings().backupDisks, uuid))
    settings_.setSettings(DiskRoles::withRole(settings_.settings(), uuid, DiskUse::sauvegarde));
  // The action that asked runs again, now with its backup disk.
  if (why == Asked::projectCopy)
    copyProjectToBackup(project);
  else
    doubleBackup(project);
}

void BackupsModel::copyProjectToBackup(const QString& project) {
  QPointer<BackupsModel> self(this);
  disks_.withNightDisk(QStringLiteral("pour la Sauvegarde"), [self, project] {
    if (self) self->copyProjectToBackupNow(project);
  });
}

void BackupsModel::copyProjectToBackupNow(const QString& project) {
  if (projectCopyRunning_) return;
  const std::optional<EventRecord>& event = library_.event();
  if (event && event->project == project) return;  // mirrored by the event engine
  const auto unplugged = [this, project] {
    window_.report(QStringLiteral("Branche le disque où se trouve ") + project +
                   QStringLiteral(" pour refaire sa copie de sauvegarde."));
  };
  if (const std::optional<QString> source = disks_.projectFolderPath(project)) {
    copyProjectFrom(project, *source, projects_.projectDisk().value(project));
    return;
  }
  const std::shared_ptr<AppDatabase> db = library_.db();
  if (!db) return unplugged();
  if (placingCopy_) return;
  // A project kept below a folder of its disk is not among the listed ones: the library's files tell where it is.
  // Its disk is then neither a backup nor an archive disk, so any backup disk may take the copy.
  placingCopy_ = true;
  Async::run(
      this,
      [db, project, places = checkedPlaces(QString())]() -> std::optional<QString> {
        try {
          return CheckedProjects::folderFromLibrary(*db, project, places);
        } catch (const std::exception&) {
          return std::nullopt;
        }
      },
      [this, project, unplugged](const std::optional<QString>& source) {
        placingCopy_ = false;
        if (projectCopyRunning_) return;
        const std::optional<EventRecord>& event = library_.event();
        if (event && event->project == project) return;
        if (!source) return unplugged();
        copyProjectFrom(project, *source, QString());
      });
}

void BackupsModel::copyProjectFrom(const QString& project, const QString& source, const QString& workUUID) {
  std::optional<VolumeIdentity> backupDisk;
  std::optional<Destination> backup;
  for (const VolumeIdentity& v : disks_.registeredBackup())
    if (v.uuid != workUUID)
      if (const std::optional<Destination> d = disks_.destination(v)) {
        backupDisk = v;
        backup = d;
        break;
      }
  if (!backup) {
    ask(project, Asked::projectCopy);
    return;
  }
  projectCopyRunning_ = project;
  emit changed();
  CopyCoordinator* copies = &imports_.copies();
  Async::run(
      this,
      [source, dest = *backup, project, copies, db = library_.db(), stop = stop_.get_token(),
       places = checkedPlaces(backupDisk->uuid),
       onto = CheckedProjects::Place{backupDisk->uuid, backupDisk->rootPath.value_or(backup->rootPath)}] {
        QHash<QString, QString> cardHashes;
        try {
          if (db) cardHashes = db->cardHashes(project);
        } catch (const std::exception&) {
          // no digest known: the copies are verified against the work disk only
        }
        QSet<QString> damaged;
        try {
          if (db) damaged = CheckedProjects::damagedBelow(*db, source, places);
        } catch (const std::exception&) {
          // nothing known damaged: the card's digests still guard the copies that have one
        }
        ProjectCopy::Outcome outcome = ProjectCopy::run(source, dest, project, *copies, cardHashes, stop, damaged);
        // A copy of a file found bad counts nowhere as a sound one, as its source does not.
        if (db && !outcome.damagedCopied.isEmpty()) try {
            CheckedProjects::markDamagedCopies(*db, source, places, onto, dest.rootPath + QLatin1Char('/') + project,
                                               outcome.damagedCopied);
          } catch (const std::exception& e) {
            ErrorLog::append(QStringLiteral("Sauvegarde de ") + project + QStringLiteral(" : ") +
                             QString::fromUtf8(e.what()));
          }
        // Known to the library as the card's, as the checked projects' backup records them.
        if (db && !outcome.asOnTheCard.isEmpty()) try {
            db->markVerified(project, outcome.asOnTheCard, dest.volumeUUID);
          } catch (const std::exception& e) {
            ErrorLog::append(QStringLiteral("Sauvegarde de ") + project + QStringLiteral(" : ") +
                             QString::fromUtf8(e.what()));
          }
        return outcome;
      },
      [this, project, disk = *backupDisk](ProjectCopy::Outcome outcome) {
        if (outcome.errorLog)
          ErrorLog::append(QStringLiteral("Sauvegarde de ") + project + QStringLiteral(" : ") + *outcome.errorLog);
        projectCopyRunning_.reset();
        ++projectCopiesDone_;
        const ProjectCopy::Telling t =
            ProjectCopy::tell(outcome, project, TwinDisks::besidePlugged(disk.name, disk.uuid, disks_.volumes()));
        if (t.message) window_.report(*t.message);
        if (t.noticeTitle) notice(*t.noticeTitle, *t.noticeBody, QStringLiteral("Glass"));
        if (const std::optional<VolumeIdentity> v = disks_.mounted(disk.uuid)) disks_.startScan(*v);
        emit changed();
      });
}

// --- Checked projects

std::optional<VolumeIdentity> BackupsModel::projectBackupVolume() const { return disks_.projectBackupVolume(); }

std::optional<Destination> BackupsModel::projectBackupDestination() const {
  return disks_.destination(projectBackupVolume());
}

// The disks a checked project's folder may be on, other than the project-backup disk: the plugged work disks, then
// the other external disks, neither backup nor archive disks.
QList<CheckedProjects::Place> BackupsModel::checkedPlaces(const QString& backupUUID) const {
  const AppSettings& s = settings_.settings();
  QSet<QString> leftOut = DiskRoles::uuids(s.backupDisks) + DiskRoles::uuids(s.archiveDisks);
  leftOut.insert(backupUUID);
  return CheckedProjects::places(disks_.mountedWork() + disks_.externalDisks(), leftOut);
}

void BackupsModel::syncCheckedProjects(bool manual) {
  const AppSettings& s = settings_.settings();
  if (!manual && s.nightPolicy.isNight(now_())) return;
  if (projectSyncRunning_ || placingChecked_) return;
  if (library_.event()) return;
  if (s.backupProjects.isEmpty()) return;
  // A run the user asked for that cannot start says why; the automatic ones wait for the next chance in silence.
  const auto stop = [&](const QString& why) {
    if (manual) window_.report(QStringLiteral("Sauvegarde des projets : ") + why);
  };
  const std::optional<VolumeIdentity> disk = projectBackupVolume();
  const std::optional<Destination> dest = disk ? disks_.destination(disk) : std::nullopt;
  if (!disk || !dest) return stop(QStringLiteral("le disque de sauvegarde des projets n'est pas branché."));
  QMap<QString, QString> found;  // project → its folder on its work disk
  QSet<QString> onItself, unplaced;
  for (const QString& project : s.backupProjects) {
    if (projects_.projectDisk().value(project) == disk->uuid) {  // never onto itself
      onItself.insert(project);
      continue;
    }
    if (const std::optional<QString> folder = disks_.projectFolderPath(project))
      found.insert(project, *folder);
    else
      unplaced.insert(project);
  }
  const std::shared_ptr<AppDatabase> db = library_.db();
  if (unplaced.isEmpty() || !db || !disk->rootPath) {
    startCheckedRun(manual, *disk, *dest, found, onItself, unplaced);
    return;
  }
  // A project kept below a folder of its disk ("2026/P-Mariage") is not among the listed ones: the library's files
  // tell where its folder is.
  placingChecked_ = true;
  struct Placed {
    QMap<QString, QString> found;
    QSet<QString> onItself, notFound;
  };
  Async::run(
      this,
      [db, unplaced, places = checkedPlaces(disk->uuid), itself = CheckedProjects::Place{disk->uuid, *disk->rootPath}] {
        Placed placed;
        for (const QString& project : unplaced) {
          try {
            if (const std::optional<QString> folder = CheckedProjects::folderFromLibrary(*db, project, places)) {
              placed.found.insert(project, *folder);
              continue;
            }
            if (CheckedProjects::folderFromLibrary(*db, project, {itself})) {
              placed.onItself.insert(project);
              continue;
            }
          } catch (const std::exception&) {  // an unreadable library places nothing
          }
          placed.notFound.insert(project);
        }
        return placed;
      },
      [this, manual, uuid = disk->uuid, found, onItself](const Placed& placed) {
        placingChecked_ = false;
        // Meanwhile a run may have begun, a shoot started or the disk gone: this one would not start now.
        if (projectSyncRunning_ || library_.event()) return;
        const std::optional<VolumeIdentity> now = projectBackupVolume();
        const std::optional<Destination> to = now ? disks_.destination(now) : std::nullopt;
        if (!now || now->uuid != uuid || !to) return;
        QMap<QString, QString> all = found;
        all.insert(placed.found);
        startCheckedRun(manual, *now, *to, all, onItself + placed.onItself, placed.notFound);
      });
}

void BackupsModel::startCheckedRun(bool manual, const VolumeIdentity& disk, const Destination& dest,
                                   const QMap<QString, QString>& found, const QSet<QString>& onItself,
                                   const QSet<QString>& notFound) {
  // In the order the projects were checked.
  QList<CheckedProjects::Entry> candidates;
  QStringList itself, missing;
  for (const QString& project : settings_.settings().backupProjects) {
    if (onItself.contains(project))
      itself.append(project);
    else if (const auto folder = found.constFind(project); folder != found.cend())
      candidates.append({project, *folder});
    else if (notFound.contains(project))
      missing.append(project);
  }
  // The picker offers every plugged disk, the one a project is on included: choosing it is answered here.
  // Said as the disks plugged now tell it apart from another of its name.
  const QString shown = TwinDisks::besidePlugged(disk.name, disk.uuid, disks_.volumes());
  if (manual)
    if (const std::optional<QString> said =
            CheckedProjects::leftOutMessage(shown, itself, missing, candidates.isEmpty()))
      window_.report(*said);
  if (candidates.isEmpty()) return;
  projectSyncRunning_ = CheckedProjects::startLine(shown);
  emit changed();
  CopyCoordinator* copies = &imports_.copies();
  QPointer<BackupsModel> self(this);
  Async::run(
      this,
      [candidates, dest, name = shown, copies, self, db = library_.db(), stop = stop_.get_token(),
       places = CheckedProjects::places(disks_.volumes(), {disk.uuid}),
       onto = CheckedProjects::Place{disk.uuid, disk.rootPath.value_or(dest.rootPath)}] {
        const SleepInhibitor awake(QStringLiteral("Sauvegarde des projets"));
        QList<CheckedProjects::Entry> entries;
        for (const CheckedProjects::Entry& e : candidates)
          if (QFileInfo(e.source).isDir()) entries.append(e);  // only a folder is a project
        CheckedProjects::Outcome outcome = CheckedProjects::run(
            entries, dest, name, *copies,
            [self](const QString& line) {
              Async::post(nullptr, [self, line] {
                if (self && self->projectSyncRunning_ &&
                    assign(self->projectSyncRunning_, std::optional<QString>(line)))
                  emit self->changed();
              });
            },
            [](const QString& line) { ErrorLog::append(line); },
            [db](const QString& project) { return db ? db->cardHashes(project) : QHash<QString, QString>(); }, stop,
            [db, places](const CheckedProjects::Entry& e) {
              return db ? CheckedProjects::damagedBelow(*db, e.source, places) : QSet<QString>();
            });
        // The library knows these copies as the card's, as it knows those of an import: a disk check of another copy
        // names this disk.
        if (db)
          for (auto it = outcome.asOnTheCard.cbegin(); it != outcome.asOnTheCard.cend(); ++it) try {
              db->markVerified(it.key(), *it, dest.volumeUUID);
            } catch (const std::exception& e) {
              ErrorLog::append(QStringLiteral("Sauvegarde des projets cochés, ") + it.key() + QStringLiteral(" : ") +
                               QString::fromUtf8(e.what()));
            }
        // A copy of a file found bad counts nowhere as a sound one, as its source does not.
        if (db)
          for (const CheckedProjects::Entry& e : entries)
            if (const auto it = outcome.damagedCopied.constFind(e.project); it != outcome.damagedCopied.cend()) try {
                CheckedProjects::markDamagedCopies(*db, e.source, places, onto,
                                                   dest.rootPath + QLatin1Char('/') + e.project, *it);
              } catch (const std::exception& error) {
                ErrorLog::append(QStringLiteral("Sauvegarde des projets cochés, ") + e.project + QStringLiteral(" : ") +
                                 QString::fromUtf8(error.what()));
              }
        return outcome;
      },
      [this, disk, shown](const CheckedProjects::Outcome& outcome) {
        projectSyncRunning_.reset();
        ++syncsDone_;
        applyStatuses(disk.uuid, outcome.statuses);
        if (const std::optional<QString> body = CheckedProjects::noticeBody(outcome.copied, shown)) {
          notice(QStringLiteral("Projets sauvegardés"), *body);
          if (const std::optional<VolumeIdentity> v = disks_.mounted(disk.uuid)) disks_.startScan(*v);
        }
        // One alert for the run: each project's message would otherwise take the place of the one before it.
        QStringList said;
        if (const std::optional<QString> message =
                CheckedProjects::failureMessage(outcome.failures, outcome.stopped, outcome.why))
          said.append(*message);
        for (auto it = outcome.notAsOnTheCard.cbegin(); it != outcome.notAsOnTheCard.cend(); ++it)
          said.append(ProjectCopy::notAsOnTheCard(it.key(), *it, shown));
        for (auto it = outcome.heldBack.cbegin(); it != outcome.heldBack.cend(); ++it)
          said.append(CheckedProjects::heldBackMessage(it.key(), *it, shown));
        for (auto it = outcome.damagedCopied.cbegin(); it != outcome.damagedCopied.cend(); ++it)
          said.append(CheckedProjects::damagedCopiedMessage(it.key(), *it, shown));
        if (!said.isEmpty()) window_.report(said.join(QStringLiteral("\n\n")));
        emit changed();
      });
}

void BackupsModel::applyStatuses(const QString& disk, const QMap<QString, ProjectSync::Status>& statuses) {
  // Statuses measured on a disk that is no longer the project-backup disk describe nothing shown now.
  const std::optional<VolumeIdentity> current = projectBackupVolume();
  if (!current || current->uuid != disk) return;
  for (auto it = statuses.cbegin(); it != statuses.cend(); ++it) {
    ++statusTickets_[it.key()];  // a status asked before this one is older still
    projectBackupStatus_.insert(it.key(), it.value());
  }
}

void BackupsModel::setBackedUp(const QString& project, bool on) {
  AppSettings changed = settings_.settings();
  changed.backupProjects.removeAll(project);
  if (!on) {
    settings_.setSettings(changed);
    if (projectBackupStatus_.remove(project) > 0) emit this->changed();
    return;
  }
  changed.backupProjects.append(project);
  settings_.setSettings(changed);
  QPointer<BackupsModel> self(this);
  disks_.withNightDisk(QStringLiteral("pour la Sauvegarde"), [self] {
    if (self) self->syncCheckedProjects(true);
  });
}

void BackupsModel::refreshBackupStatus(const QString& project) {
  if (!settings_.settings().backupProjects.contains(project)) return;
  const std::optional<VolumeIdentity> disk = projectBackupVolume();
  const std::optional<Destination> dest = projectBackupDestination();
  const std::optional<QString> source = disks_.projectFolderPath(project);
  if (!disk || !dest) return;
  // A project below a folder of its disk is found through the library's files, as a run finds it.
  const std::shared_ptr<AppDatabase> db = source ? nullptr : library_.db();
  if (!source && !db) return;
  const int ticket = ++statusTickets_[project];
  Async::run(
      this,
      [source, db, project, places = checkedPlaces(disk->uuid),
       copy = dest->rootPath + QLatin1Char('/') + project]() -> std::optional<ProjectSync::Status> {
        std::optional<QString> from = source;
        if (!from) {
          try {
            from = CheckedProjects::folderFromLibrary(*db, project, places);
          } catch (const std::exception&) {
          }
        }
        if (!from || !QFileInfo(*from).isDir()) return std::nullopt;
        return ProjectSync::status(*from, copy);
      },
      [this, project, ticket, uuid = disk->uuid](std::optional<ProjectSync::Status> status) {
        // A late answer, for an older request or another disk, never replaces the current one.
        if (!status || statusTickets_.value(project) != ticket) return;
        const std::optional<VolumeIdentity> current = projectBackupVolume();
        if (!current || current->uuid != uuid) return;
        if (!settings_.settings().backupProjects.contains(project)) return;
        const auto old = projectBackupStatus_.constFind(project);
        if (old != projectBackupStatus_.cend() && *old == *status) return;
        projectBackupStatus_.insert(project, *status);
        emit changed();
      });
}

void BackupsModel::diskMounted(const VolumeIdentity& volume) {
  // A disk plugged in again is tried again.
  release([&](const SecondCopies::Unverified& u) { return u.diskUUID == volume.uuid; });
  const std::optional<EventRecord>& event = library_.event();
  if (DiskRoles::holds(settings_.settings().backupDisks, volume.uuid) || (event && event->mirrorUUID == volume.uuid))
    completePendingBackups();
  syncCheckedProjects(false);
}
