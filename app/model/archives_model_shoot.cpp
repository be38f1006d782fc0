// ArchivesModel: the shoot disk and its return to the office.
#include "app/backups/error_text.h"
#include "app/model/archives_model.h"
#include "app/model/archives_workers.h"

#include "app/archives/archive_texts.h"
#include "app/backups/checked_projects.h"
#include "app/disks/disk_roles.h"
#include "app/cards/detected_card.h"
#include "app/cards/user_notices.h"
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
#include "core/events/event_closing.h"
#include "core/events/mirror_sync.h"
#include "core/events/path_check.h"
#include "core/events/shoot_return.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"
#include "platform/sleep_inhibitor.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

// Both callers run this inside their pool work, so a read error ends here as an empty list:
// checkShootDisk() then makes no offer, and openShootReturn() shows a return without rows.
QStringList projectsOn(const QString& root) {
  try {
    return ShootReturn::projects(root);
  } catch (const std::exception&) {
    return {};  // a disk that cannot be read is not offered
  }
}

}  // namespace

// Derived from the rows, with no flag of its own: every way out of the worker's loop has to clear
// `running` on its row, or closeShootReturn() and startShootReturn() would go on refusing.
bool ArchivesModel::shootRunning() const {
  return shootReturn_ &&
         std::any_of(shootReturn_->cbegin(), shootReturn_->cend(), [](const ShootItem& r) { return r.running; });
}

// Drops the offer alone. A return already opened from it goes on, since shootDisk_ is its own
// copy.
void ArchivesModel::dismissShootOffer() {
  if (!shootOffer_) return;
  shootOffer_.reset();
  emit shootChanged();
}

std::optional<VolumeIdentity> ArchivesModel::projectBackupVolume() const { return disks_.projectBackupVolume(); }

// Decides from what is already known in memory whether the volume could be a shooting disk, then
// reads the disk on the pool, and makes the offer only if projects are found there.
void ArchivesModel::checkShootDisk(const VolumeIdentity& volume) {
  const AppSettings& s = settings_.settings();
  if (library_.event() || volume.isNetwork()) return;
  if (!volume.rootPath || !AppPaths::underMountRoots(*volume.rootPath)) return;
  // A disk that already has a role, and on the next line the proxy or project backup disk, holds
  // projects for other reasons and must not be taken for a shooting disk.
  if (s.roleUUIDs().contains(volume.uuid)) return;
  if (s.proxyDiskUUID == volume.uuid || s.projectBackupDisk == volume.uuid) return;
  // The hook is empty until setHooks() has given it, and calling an empty std::function throws,
  // hence the test before the call.
  if (hooks_.wokenBySleep && hooks_.wokenBySleep().contains(volume.uuid)) return;
  // The card in hand is not offered as a shooting disk too. Both paths are cleaned first, so that
  // "/Volumes/A/" and "/Volumes/A" compare equal.
  if (const std::optional<DetectedCard>& card = cards_.card())
    if (QDir::cleanPath(card->volumePath) == QDir::cleanPath(*volume.rootPath)) return;
  Async::run(
      this, [root = *volume.rootPath] { return projectsOn(root); },
      [this, volume](const QStringList& found) {
        // Tested when the result arrives, not before the read: a return may have been opened
        // meanwhile, and its offer is not replaced under it.
        if (found.isEmpty() || shootReturn_) return;
        shootOffer_ = volume;
        emit shootChanged();
        UserNotice notice;
        notice.title = QStringLiteral("Retour de tournage ?");
        notice.body = ArchiveTexts::offerBody(volume.name, found.size());
        UserNotices::post(notice);
      });
}

// Works in two steps: the return is published at once, empty and marked as reading, then the
// pool's rows replace the empty list and each is measured. Nothing happens without an offer that
// has a root path, or while a reading is under way.
void ArchivesModel::openShootReturn() {
  if (!shootOffer_ || !shootOffer_->rootPath || shootReading_) return;
  shootDisk_ = shootOffer_;
  // Where each work disk keeps its projects, looked at on the pool with the shooting disk's own.
  QStringList homes;
  // Runs parallel to `homes`: the same index means the same disk, so the two are always appended
  // together.
  QStringList homeUUIDs;
  const AppSettings& s = settings_.settings();
  for (const VolumeIdentity& v : disks_.mountedWork()) {
    if (v.uuid == shootDisk_->uuid || !DiskRoles::holds(s.workDisks, v.uuid) || !v.rootPath) continue;
    const QString folder = disks_.folder(v.uuid);
    // With root "/Volumes/Work" and folder "Projets" this gives "/Volumes/Work/Projets"; with an
    // empty folder it gives the root alone, without a trailing slash.
    homes.append(*v.rootPath + (folder.isEmpty() ? QString() : QLatin1Char('/') + folder));
    homeUUIDs.append(v.uuid);
  }
  // An empty list, not an empty optional: the return counts as open from here on, which also keeps
  // a checkShootDisk() still reading from making a new offer.
  shootReturn_ = QList<ShootItem>();
  shootReading_ = true;
  // The number this reading must still find on its return. Opened as 1 and closed before the rows
  // come, the counter stands at 2 and the late rows are dropped.
  const int ticket = ++shootTicket_;
  emit shootChanged();
  Async::run(
      this,
      [root = *shootDisk_->rootPath, homes, homeUUIDs] {
        QList<ShootItem> rows;
        for (const QString& path : projectsOn(root)) {
          ShootItem row;
          row.name = QFileInfo(path).fileName();
          row.source = path;
          // The first disk holding a folder of the project's name wins, in the order of
          // mountedWork(). A project found on two disks gets the earlier one; one found nowhere
          // keeps no home until chooseShootHome() gives it one.
          for (int i = 0; i < homes.size(); ++i)
            if (QFileInfo(homes[i] + QLatin1Char('/') + row.name).isDir()) {
              row.homeUUID = homeUUIDs[i];
              row.found = true;
              break;
            }
          rows.append(row);
        }
        return rows;
      },
      [this, ticket](const QList<ShootItem>& rows) {
        if (ticket != shootTicket_ || !shootReturn_) return;  // closed, or opened again, since
        shootReturn_ = rows;
        shootReading_ = false;
        emit shootChanged();
        // Comes after the rows are stored, because measureShoot() reads them from shootReturn_.
        // Each row has its own background task, so a slow one does not hold back the figures of
        // the others.
        for (int i = 0; i < rows.size(); ++i) measureShoot(i);
      });
}

// Refused while a row is running, since the worker reports to the rows by index. Otherwise it
// clears the offer along with the return, so the same disk is not shown as offered again.
void ArchivesModel::closeShootReturn() {
  if (shootRunning()) return;
  if (!shootReturn_ && !shootOffer_ && !shootDisk_) return;
  shootReturn_.reset();
  shootReading_ = false;
  shootOffer_.reset();
  shootDisk_.reset();
  // Makes the listing and the measures still under way stale, even if another return is opened
  // before they end.
  ++shootTicket_;
  emit shootChanged();
}

// Changes a copy of the row and stores it only if it differs, so a change without effect emits
// nothing. An index out of range, or a return closed since, is ignored: this is what lets a late
// message from the worker arrive without harm.
void ArchivesModel::setRow(int index, const std::function<void(ShootItem&)>& change) {
  if (!shootReturn_ || index < 0 || index >= shootReturn_->size()) return;
  ShootItem row = (*shootReturn_)[index];
  change(row);
  if (row == (*shootReturn_)[index]) return;
  (*shootReturn_)[index] = row;
  emit shootChanged();
}

// Finds what remains to be copied from the shooting disk to the row's home, by the same home path
// that runShootReturn() copies to. A row without a home, or whose home disk gives no destination,
// keeps the figure it had.
void ArchivesModel::measureShoot(int index) {
  if (!shootReturn_ || index < 0 || index >= shootReturn_->size()) return;
  const ShootItem& row = (*shootReturn_)[index];
  if (!row.homeUUID) return;
  const std::optional<Destination> dest = disks_.destination(disks_.mounted(*row.homeUUID));
  if (!dest) return;
  const QString home = dest->rootPath + QLatin1Char('/') + row.name;
  Async::run(
      this,
      [source = row.source, home]() -> std::optional<ProjectSync::Pending> {
        try {
          return ProjectSync::pending(source, home);
        } catch (const std::exception&) {
          // A comparison that fails leaves `toCopy` as it was, rather than passing for a project
          // with nothing left to copy.
          return std::nullopt;
        }
      },
      [this, index, ticket = shootTicket_, name = row.name,
       home = row.homeUUID](std::optional<ProjectSync::Pending> pending) {
        if (!pending || ticket != shootTicket_ || !shootReturn_ || index >= shootReturn_->size()) return;
        // A measure for a home disk the user has since changed is dropped.
        if ((*shootReturn_)[index].name != name || (*shootReturn_)[index].homeUUID != home) return;
        setRow(index, [&](ShootItem& r) { r.toCopy = *pending; });
      });
}

// The home is stored first because measureShoot() reads it from the row. Without a value the row
// loses its home: the measure returns at once, and runShootReturn() passes over the row.
void ArchivesModel::chooseShootHome(int index, const std::optional<QString>& uuid) {
  setRow(index, [&](ShootItem& r) { r.homeUUID = uuid; });
  measureShoot(index);
}

void ArchivesModel::startShootReturn() {
  if (shootRunning() || !shootReturn_) return;
  QPointer<ArchivesModel> self(this);
  // The rows are copied as they stand at the request, and the guarded pointer is tested in the
  // callback in case the model is gone by the time it is called.
  disks_.withNightDisk(QStringLiteral("pour le retour de tournage"), [self, rows = *shootReturn_] {
    if (self) self->runShootReturn(rows);
  });
}

// Prepares the jobs on the main thread, where the settings and disks are read, then hands them all
// to one pool worker that treats the projects one after another: copy home, copy to the backup if
// there is one, verify, give the verdict.
void ArchivesModel::runShootReturn(const QList<ShootItem>& rows) {
  const AppSettings& s = settings_.settings();
  const std::optional<VolumeIdentity> backupVolume = projectBackupVolume();
  QList<ShootJob> jobs;
  bool refused = false;
  for (int i = 0; i < rows.size(); ++i) {
    const ShootItem& row = rows[i];
    if (!row.homeUUID) continue;
    const std::optional<Destination> home = disks_.destination(disks_.mounted(*row.homeUUID));
    if (!home) continue;
    // The row's own index travels with the job, because skipped rows shift the positions: of rows
    // 0, 1 and 2, with no home for row 1, the two jobs carry 0 and 2.
    ShootJob job{i, row, *home, std::nullopt};
    // A backup is made only for a project the settings list, and only on a disk other than its
    // home, where it would not be a second copy on separate hardware.
    if (s.backupProjects.contains(row.name) && backupVolume && backupVolume->uuid != *row.homeUUID)
      job.backup = disks_.destination(backupVolume);
    // A clone of the home or backup disk beside it: the SSD would be said safe to empty from either's copy.
    const QStringList clones = clonesBeside({home->rootPath, job.backup ? job.backup->rootPath : QString()});
    if (!clones.isEmpty()) {
      setRow(i, [&](ShootItem& r) { r.step = ArchiveTexts::returnClonePluggedIn(clones); });
      refused = true;
      continue;
    }
    jobs.append(job);
  }
  if (jobs.isEmpty()) {
    if (refused) return;  // each row refused says why
    window_.report(ArchiveTexts::chooseHome());
    return;
  }
  // Marked before the worker is launched, so that shootRunning() is already true and a second
  // start is refused while the task still waits for a pool thread.
  for (const ShootJob& job : jobs)
    setRow(job.index, [](ShootItem& r) {
      r.running = true;
      r.step = QStringLiteral("Copie vers la maison…");
    });

  // The backup disk as the held files' message names it, told apart from a disk of the same name.
  const QString backupName =
      backupVolume ? TwinDisks::besidePlugged(backupVolume->name, backupVolume->uuid, disks_.volumes()) : QString();
  CopyCoordinator& copies = imports_.copies();
  QPointer<ArchivesModel> self(this);
  std::stop_token stop = stop_.get_token();
  // Counted before the task is queued, not when it begins: the destructor must also wait for a
  // worker that has not had its thread yet, as that worker holds a reference to the coordinator.
  workerStarted();
  // The worker never touches the rows itself: it posts each change, and the guarded pointer is
  // tested when the change is applied, since the model may have gone in between.
  auto toRow = [self](int index, std::function<void(ShootItem&)> change) {
    Async::post(nullptr, [self, index, change = std::move(change)] {
      if (self) self->setRow(index, change);
    });
  };
  Async::run(
      this,
      [jobs, &copies, stop, toRow, self, workers = workers_, db = library_.db(), backupName,
       places = CheckedProjects::places(disks_.volumes(), {}),
       backupDisk = backupVolume
                        ? std::optional<CheckedProjects::Place>(
                              CheckedProjects::Place{backupVolume->uuid, backupVolume->rootPath.value_or(QString())})
                        : std::nullopt] {
        {
          // The enclosing block ends the sleep inhibitor before the worker counts itself out
          // below.
          SleepInhibitor awake(QStringLiteral("Retour de tournage"));
          for (const ShootJob& job : jobs) {
            const QString& name = job.row.name;
            const QString homeFolder = job.home.rootPath + QLatin1Char('/') + name;
            // One try for each project: a failure stops that project with its reason on its row,
            // and the loop goes on to the next.
            try {
              // What the cards gave, and the home copies the last check of the home disk found bad.
              QHash<QString, QString> cardHashes;
              QSet<QString> damaged;
              if (db) {
                try {
                  cardHashes = db->cardHashes(name);
                } catch (const std::exception&) {
                  // no digest known: home is compared with the SSD only
                }
                try {
                  damaged = CheckedProjects::damagedBelow(*db, homeFolder, places);
                } catch (const std::exception&) {
                  // nothing known damaged: the card's digests still guard the copies that have one
                }
              }
              const std::optional<ProjectSync::Result> home = copies.run(
                  QStringLiteral("retour-") + name, CopyCoordinator::Kind::sync,
                  QStringLiteral("Retour de tournage de ") + name, {CopyCoordinator::Target{job.home.volumeUUID, name}},
                  [&] { return ProjectSync::run(job.row.source, job.home, name, {}, {}, stop); }, stop);
              if (!home) {
                // Another return of this project waits its turn: this one neither copied nor verified anything.
                toRow(job.index, [](ShootItem& r) {
                  // This path skips the final update at the end of the loop, so it has to clear
                  // `running` itself.
                  r.running = false;
                  r.step = ArchiveTexts::returnAlreadyWaiting();
                });
                continue;
              }
              // Posted as soon as the home copy is done, without waiting for the backup or the
              // verification. The hook and the imports belong to the main thread.
              Async::post(nullptr, [self, homeFolder, paths = home->copiedPaths] {
                if (!self) return;
                if (self->hooks_.queueProxies) self->hooks_.queueProxies(homeFolder, paths);
                self->imports_.setLastCopyActivity(QDateTime::currentDateTimeUtc());
              });
              // A file the SSD just brought home, verified, is no longer the copy a check found bad.
              for (const QString& path : home->copiedPaths) damaged.remove(path);
              // Filled from inside the backup's work below; both stay empty when there is no
              // backup or when the coordinator does not run it, and then add nothing to the row's
              // message.
              QStringList held, damagedCopied;
              std::optional<ProjectSync::Result> backedUp;
              if (job.backup) {
                toRow(job.index, [](ShootItem& r) { r.step = QStringLiteral("Copie vers la sauvegarde…"); });
                backedUp = copies.run(
                    QStringLiteral("retour-sauvegarde-") + name, CopyCoordinator::Kind::backup,
                    QStringLiteral("Sauvegarde de ") + name, {CopyCoordinator::Target{job.backup->volumeUUID, name}},
                    [&] {
                      PathCheck::requireSafeFolder(name);
                      const QString copy = job.backup->rootPath + QLatin1Char('/') + name;
                      // A home file no longer its card's, or found bad, does not set aside a backup copy that is.
                      held = ProjectSync::keptFromReplacing(homeFolder, copy, cardHashes, damaged, stop);
                      // The backup is copied from home, not from the SSD, so it also receives what
                      // home alone has. The held files are left out, so the backup's own copies of
                      // them stay in place.
                      ProjectSync::Result synced =
                          ProjectSync::run(homeFolder, *job.backup, name, ProjectSync::leaving(held, homeFolder, copy),
                                           {}, stop);
                      damagedCopied =
                          CheckedProjects::damagedCopied(synced.copiedPaths, damaged, cardHashes, copy, {}, stop);
                      return synced;
                    },
                    stop);
                // A copy of a file found bad counts nowhere as a sound one, as its source does not.
                if (db && backupDisk && !damagedCopied.isEmpty()) try {
                    CheckedProjects::markDamagedCopies(*db, homeFolder, places, *backupDisk,
                                                       job.backup->rootPath + QLatin1Char('/') + name, damagedCopied);
                  } catch (const std::exception& e) {
                    // A mark that cannot be written is logged and the return goes on to its
                    // verification.
                    ErrorLog::append(QStringLiteral("Sauvegarde de ") + name + QStringLiteral(" : ") +
                                     QString::fromUtf8(e.what()));
                  }
              }
              toRow(job.index,
                    [](ShootItem& r) { r.step = QStringLiteral("Vérification complète (sommes de contrôle)…"); });
              // The SSD's bytes are read once, for home and for their card.
              QStringList unlikeTheirCard;
              const auto hashed = [&](const QString& relativePath, quint64 hash) {
                if (CardHashCheck::differs(cardHashes, relativePath, hash)) unlikeTheirCard.append(relativePath);
              };
              const EventClosing::Check check = EventClosing::verify(job.row.source, homeFolder, {}, stop, hashed);
              bool backupComplete = false;
              if (job.backup) {
                // Has its own try: a backup that cannot be read counts as incomplete and home
                // still gets its verdict, whereas an error while verifying home goes to the outer
                // catch and ends the row without a new one.
                try {
                  backupComplete =
                      EventClosing::verify(job.row.source, job.backup->rootPath + QLatin1Char('/') + name, {}, stop)
                          .isComplete();
                } catch (const std::exception&) {
                  backupComplete = false;
                }
              }
              // Without a backup job `backupComplete` is still false here, so the verdict cannot
              // take a backup that was not asked for as a complete one.
              const ShootReturn::Verdict verdict = ShootReturn::verdict(check, backupComplete, unlikeTheirCard);
              QString step = ArchiveTexts::returnDone(home->copied, home->conflicts.size());
              if (!held.isEmpty()) step += QLatin1Char(' ') + CheckedProjects::heldBackMessage(name, held, backupName);
              if (!damagedCopied.isEmpty())
                step += QLatin1Char(' ') + CheckedProjects::damagedCopiedMessage(name, damagedCopied, backupName);
              // The check below compares the shooting disk's files only: a home file the backup did not take is said
              // here or nowhere.
              if (backedUp && !backedUp->failed.isEmpty())
                step +=
                    QLatin1Char(' ') + ArchiveTexts::returnBackupFailed(backedUp->failed, backedUp->why, backupName);
              // Verdict, message and end of running go in one change, so the screens get one
              // signal and do not see a finished row still lacking its verdict.
              toRow(job.index, [verdict, step](ShootItem& r) {
                r.verdict = verdict;
                r.step = step;
                r.running = false;
              });
            } catch (const std::exception& e) {
              const QString step = ArchiveTexts::returnStopped(ErrorText::of(e));
              toRow(job.index, [step](ShootItem& r) {
                r.running = false;
                r.step = step;
              });
            }
          }
        }
        // The worker's last act, after its last use of the coordinator, since the destructor may
        // go on once the count falls. The captured shared pointer keeps the mutex alive until the
        // lock is released.
        std::lock_guard lock(workers->mutex);
        --workers->count;
        workers->ended.notify_all();
      },
      [this] {
        projects_.refresh(false);
        // The last row stopped running before this is called, so the user may have closed the
        // return already; there is then no disk to name and no notice.
        if (!shootDisk_) return;
        UserNotice notice;
        notice.title = QStringLiteral("Retour de tournage");
        notice.body = ArchiveTexts::finishedBody(shootDisk_->name);
        notice.sound = QStringLiteral("Glass");
        UserNotices::post(notice);
      });
}
