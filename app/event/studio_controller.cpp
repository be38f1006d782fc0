#include "app/event/studio_controller.h"
#include "app/event/progress_gate.h"

#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/state/error_log.h"
#include "common/french_counts.h"
#include "common/french_dates.h"
#include "common/platform_words.h"
#include "common/vantel_error.h"
#include "core/schedule/heartbeat.h"
#include "core/copy/copy_coordinator.h"
#include "core/copy/verified_copier.h"
#include "core/events/backup_receipt.h"
#include "core/events/mirror_sync.h"
#include "core/events/receipt_seal.h"
#include "core/events/studio_sync.h"
#include "core/ingest/project_name.h"
#include "core/volumes/clone_words.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"
#include "platform/file_io.h"
#include "platform/volume_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QString heartbeatJob = QStringLiteral("Synchro des monteurs");
const QString awakeReason = QStringLiteral("Synchro des disques");

QString describe(const std::exception& error) {
  if (const auto* e = dynamic_cast<const VantelError*>(&error)) return e->description();
  return QString::fromUtf8(error.what());
}

QString skip(const QString& why) { return PlatformWords::apply(QStringLiteral("Pas de synchro : ") + why); }

}  // namespace

// The copy tasks running on the pool: stopped and awaited when the controller goes, since they use the copy
// coordinator the model owns.
struct StudioController::Tasks {
  std::mutex mutex;
  std::condition_variable idle;
  QList<std::stop_source> running;

  void enter(const std::stop_source& s) {
    std::lock_guard lock(mutex);
    running.append(s);
  }
  void leave(const std::stop_source& s) {
    std::lock_guard lock(mutex);
    running.removeOne(s);
    idle.notify_all();
  }
};

struct StudioController::Outcome {
  bool ran = false;  // the coordinator ran the copies (a job of the same key waiting refuses them)
  QList<CopyResult> results;
  std::optional<QString> error;
  bool noRoom = false;  // the error is a disk that is there and lacks room
  std::optional<QString> receiptError;
  QSet<qint64> standing;  // the copies over the network found standing
  QStringList vanished;   // the disks over the network whose project copy is gone, nothing copied there
};

namespace {

// What the copy task works on: values taken on the main thread when the sync starts.
struct TaskInput {
  QString project;
  StudioController::Copies d;
  QStringList names;  // each copy's disk as the screens name it
  QSet<qint64> protectedCopies;
  QSet<qint64> standing;  // the copies over the network found standing by an earlier sync
  QString backupName;
  ProjectsModel::SubProjectFilter wanted;
  std::optional<QString> exchange;
  std::optional<QString> receipt;
  QString sealFile;
  QString cutFile;
  std::chrono::milliseconds wait{2000};
  std::shared_ptr<StudioSync::PrefixReads> reads;  // the pass's
  CopyCoordinator* copies = nullptr;
  std::function<std::shared_ptr<void>(const QString&)> keepAwake;
  std::function<void(const CopyProgress&)> progress;  // on the pool, posts
  std::function<void(qint64, qint64)> checking;       // on the pool, posts
  std::function<void()> checked;                      // on the pool, posts
  std::function<void()> started;                      // on the pool, posts: the copies begin
  std::optional<QDateTime> now;                       // the clock given to the controller, else the time of writing
  std::stop_token stop;
};

// The name a copy's disk is said by: the one the screens show, except a share's bare name or GVfs's folder name,
// which become the share's label and its computer; beside a plugged disk of the same name, with the beginning of
// its UUID, as the screens show both.
QString diskName(const std::optional<VolumeIdentity>& v, const Destination& dest,
                 const QList<VolumeIdentity>& plugged) {
  const QString fromFolder = VolumeInfo::diskName(dest.rootPath);
  const auto shown = [&](const QString& name) { return TwinDisks::besidePlugged(name, dest.volumeUUID, plugged); };
  if (!v || v->name.isEmpty()) return shown(fromFolder);
  const QFileInfo folder(QDir::cleanPath(dest.rootPath));
  if (const std::optional<VolumeInfo> share = VolumeInfo::gvfsShare(folder.path(), folder.fileName()))
    if (share->label->compare(v->name, Qt::CaseInsensitive) == 0 || v->name == folder.fileName()) return fromFolder;
  return shown(v->name);
}

// The copier names a disk by what it reads of the mount: the error says the disk as the screens name it. Of two
// disks of the sync that the copier names alike, only a UUID in the error tells which: without one the copier's
// name stays, rather than the other disk's mark.
CopyError named(const CopyError& e, const TaskInput& in) {
  if (e.kind() == CopyError::Kind::sourceUnreadable) return e;
  std::optional<qsizetype> which;
  for (qsizetype i = 0; i < in.d.dests.size() && i < in.names.size(); ++i) {
    const bool same = e.uuid().isEmpty() ? VerifiedCopier::volumeName(in.d.dests[i]) == e.volume()
                                         : in.d.dests[i].volumeUUID == e.uuid();
    if (!same) continue;
    if (which && in.d.dests[*which].volumeUUID != in.d.dests[i].volumeUUID) return e;
    if (!which) which = i;
  }
  if (!which || in.names[*which] == e.volume()) return e;
  const QString& name = in.names[*which];
  switch (e.kind()) {
    case CopyError::Kind::destinationFailed:
      if (e.ioError()) return CopyError::destinationIOError(name, e.underlying());
      return e.refused() ? CopyError::destinationRefused(name, e.underlying())
                         : CopyError::destinationFailed(name, e.underlying());
    case CopyError::Kind::destinationFull: return CopyError::destinationFull(name, e.underlying());
    case CopyError::Kind::notEnoughSpace: return CopyError::notEnoughSpace(name, e.uuid(), e.needed(), e.available());
    case CopyError::Kind::sourceUnreadable: return e;
  }
  return e;
}

StudioSync::Plan stableOnly(const StudioSync::Plan& plan, const QStringList& dirs, std::chrono::milliseconds wait,
                            const std::stop_token& stop) {
  QMap<qint64, QList<MirrorSync::Entry>> bySource;
  for (const StudioSync::Transfer& t : plan.transfers)
    if (!bySource[t.from].contains(t.entry)) bySource[t.from].append(t.entry);
  QHash<qint64, QSet<MirrorSync::Entry>> still;
  for (auto it = bySource.cbegin(); it != bySource.cend(); ++it) {
    const QList<MirrorSync::Entry> kept = MirrorSync::stable(*it, dirs.at(it.key()), wait, stop);
    still.insert(it.key(), QSet<MirrorSync::Entry>(kept.cbegin(), kept.cend()));
  }
  StudioSync::Plan out;
  out.conflicts = plan.conflicts;
  for (const StudioSync::Transfer& t : plan.transfers)
    if (still.value(t.from).contains(t.entry)) out.transfers.append(t);
  return out;
}

// Why nothing more goes to a station's disk whose project folder, there before, is gone.
QString pulledOut(const QStringList& disks, const QString& project) {
  return disks.join(QStringLiteral(", ")) + QStringLiteral(" : le dossier ") + project +
         QStringLiteral(" n'y est plus, disque du poste débranché ?");
}

StudioController::Outcome copyTask(const TaskInput& in) {
  StudioController::Outcome out;
  const std::shared_ptr<void> awake = in.keepAwake ? in.keepAwake(awakeReason) : nullptr;
  const StudioController::Copies& d = in.d;
  QByteArray seal;
  if (!in.sealFile.isEmpty()) {
    const std::optional<QByteArray> key = ReceiptSeal::loadOrCreate(in.sealFile);
    if (!key) {
      // An unsigned receipt would be refused by every station: the sync says so instead.
      out.error = QStringLiteral("clé des reçus illisible : ") + in.sealFile;
      return out;
    }
    seal = *key;
  }
  try {
    // A share whose disk was pulled out serves the empty folder it was mounted on, on the station's own disk: a
    // project copy seen there before and gone now is not made again there, nor said in step.
    QSet<qint64> spared = in.protectedCopies;
    for (const qint64 i : d.network()) {
      if (QFileInfo(d.dirs.at(i)).isDir()) {
        out.standing.insert(i);
      } else if (in.standing.contains(i)) {
        spared.insert(i);
        out.vanished.append(in.names.value(i));
      }
    }
    const StudioSync::Plan planned =
        StudioSync::carriedOnly(StudioSync::plan(d.dirs, d.backup, in.wanted, d.network(), in.reads.get()),
                                d.network());
    // A copy the plan sends to the backup over one standing there is one found cut short: from now until its new
    // copy is read back whole, the receipt must not tell the stations it is backed up.
    if (d.backup && in.exchange) {
      QStringList cut;
      for (const StudioSync::Transfer& t : planned.transfers)
        if (t.to == *d.backup && FileIO::exists(d.dirs.at(*d.backup) + QLatin1Char('/') + t.entry.relativePath))
          cut.append(t.entry.relativePath);
      if (!cut.isEmpty()) {
        try {
          BackupReceipt::forget(cut, d.dests.at(*d.backup).volumeUUID, in.project, *in.exchange,
                                in.now.value_or(QDateTime::currentDateTimeUtc()), seal);
        } catch (const std::exception& e) {
          out.receiptError = describe(e);
        }
      }
    }
    const StudioSync::Plan plan = StudioSync::sparing(stableOnly(planned, d.dirs, in.wait, in.stop), spared);
    QSet<CopyCoordinator::Target> targets;
    for (const Destination& dest : d.dests) targets.insert({dest.volumeUUID, in.project});
    const bool checkBackup = d.backup && in.receipt && !in.protectedCopies.contains(*d.backup);
    const std::optional<QList<CopyResult>> results = in.copies->run(
        QStringLiteral("synchro-") + in.project, CopyCoordinator::Kind::sync,
        QStringLiteral("Synchro des monteurs de ") + in.project, targets,
        [&] {
          if (in.started) in.started();
          // Until the sync ends, the next start knows it was cut.
          if (!in.cutFile.isEmpty() && !plan.transfers.isEmpty()) {
            QFile cut(in.cutFile);
            if (cut.open(QIODevice::WriteOnly | QIODevice::Truncate)) cut.write(in.project.toUtf8());
          }
          QList<CopyResult> all =
              StudioSync::run(plan, d.dirs, d.dests, in.project, in.progress, in.stop, out.standing, d.network());
          if (checkBackup) {
            all.append(BackupReceipt::catchUp(d.dirs, d.dests, *d.backup, in.project, in.backupName, all, *in.receipt,
                                              25, in.checking, in.stop, seal));
            in.checked();
          }
          return all;
        },
        in.stop);
    if (!results) return out;
    out.ran = true;
    out.results = *results;
  } catch (const CopyError& e) {
    // A disk pulled out in the middle of the sync is said as one found pulled out at its start.
    QStringList pulled;
    if (e.kind() != CopyError::Kind::sourceUnreadable)
      for (const qint64 i : out.standing)
        if (!QFileInfo(d.dirs.at(i)).isDir()) pulled.append(in.names.value(i));
    out.error = pulled.isEmpty() ? named(e, in).description() : pulledOut(pulled, in.project);
    out.noRoom = pulled.isEmpty() &&
                 (e.kind() == CopyError::Kind::destinationFull || e.kind() == CopyError::Kind::notEnoughSpace);
    return out;
  } catch (const std::exception& e) {
    out.error = describe(e);
    return out;
  }
  if (!in.cutFile.isEmpty()) QFile::remove(in.cutFile);
  // Written here rather than on the main thread: the exchange folder may be a network share.
  if (d.backup && in.exchange) {
    try {
      BackupReceipt::record(out.results, d.dests.at(*d.backup).volumeUUID, in.backupName, in.project, *in.exchange,
                            in.now.value_or(QDateTime::currentDateTimeUtc()), seal);
    } catch (const std::exception& e) {
      out.receiptError = describe(e);
    }
  }
  return out;
}

}  // namespace

StudioController::StudioController(Parts parts, Services services, QObject* parent)
    : QObject(parent),
      parts_(parts),
      services_(std::move(services)),
      tasks_(std::make_shared<Tasks>()),
      reads_(std::make_shared<StudioSync::PrefixReads>()) {
  retry_ = new QTimer(this);
  retry_->setSingleShot(true);
  connect(retry_, &QTimer::timeout, this, &StudioController::syncAll);
  stall_ = new QTimer(this);
  stall_->setSingleShot(true);
  connect(stall_, &QTimer::timeout, this, [this] {
    if (!busy_) return;
    stalled_ = true;
    message_ = *busy_ + QStringLiteral(
                            " : la copie vers les disques des monteurs est bloquée, un disque relié par le réseau ne "
                            "répond plus (câble, Wi-Fi, poste éteint ?). Elle reprendra quand il répondra.");
    emit changed();
  });
}

void StudioController::moved() {
  stall_->start(delays_.stallMs);
  if (!stalled_) return;
  stalled_ = false;
  message_.reset();
  emit changed();
}

StudioController::~StudioController() {
  std::unique_lock lock(tasks_->mutex);
  for (std::stop_source& s : tasks_->running) s.request_stop();
  tasks_->idle.wait(lock, [this] { return tasks_->running.isEmpty(); });
}

QDateTime StudioController::now() const { return services_.now ? services_.now() : QDateTime::currentDateTimeUtc(); }

// --- Triggers

void StudioController::start() {
  if (!parts_.settings.settings().studioMode) return;
  QPointer<StudioController> self(this);
  parts_.heartbeat.every(delays_.periodSeconds, heartbeatJob, now(), [self] {
    if (self) self->syncAll();
  });
  refresh();
  // The last run ended in the middle of a sync (killed, its computer restarted): the stations still miss what it
  // was copying, so it is taken up now rather than at the periodic sync.
  if (services_.cutFile.isEmpty()) return;
  Async::run(
      this, [file = services_.cutFile] { return QFileInfo::exists(file); },
      [self](bool cut) {
        if (self && cut) self->syncAll();
      });
}

void StudioController::syncAll() {
  if (!parts_.settings.settings().studioMode || busy_) return;
  reads_ = std::make_shared<StudioSync::PrefixReads>();
  const QStringList projects = parts_.settings.settings().studioProjects;
  if (projects.isEmpty()) {
    passEnded(Ended::skipped, skip(QStringLiteral("aucun projet suivi.")));
    return;
  }
  struct Pass {
    QStringList projects;
    qsizetype next = 0;
    Ended ended = Ended::skipped;  // ran when one project's sync ran, failed when one stopped and none ran
    std::optional<QString> why;
  };
  auto pass = std::make_shared<Pass>();
  pass->projects = projects;
  failedInPass_ = false;
  auto step = std::make_shared<std::function<void()>>();
  // The step holds itself only through the callback it hands out, so that the chain goes with its last call.
  std::weak_ptr<std::function<void()>> weak = step;
  *step = [this, pass, weak] {
    const std::shared_ptr<std::function<void()>> again = weak.lock();
    if (pass->next == pass->projects.size()) {
      passEnded(pass->ended, pass->why);
      return;
    }
    const QString project = pass->projects[pass->next++];
    runSync(project, [pass, again](Ended ended, const std::optional<QString>& why) {
      if (ended == Ended::ran || (ended == Ended::failed && pass->ended != Ended::ran))
        pass->ended = ended;
      else if (why)
        pass->why = pass->projects.size() > 1 ? pass->projects[pass->next - 1] + QStringLiteral(" : ") + *why : *why;
      (*again)();
    });
  };
  (*step)();
}

void StudioController::passEnded(Ended ended, const std::optional<QString>& why) {
  // A failed copy is tried again within seconds, each failure doubling the wait up to the periodic sync's; a
  // pass without failure ends the retries.
  if (failedInPass_) {
    retryMs_ = retryMs_ == 0 ? delays_.retryFirstMs : std::min(retryMs_ * 2, delays_.retryMostMs);
    retry_->start(retryMs_);
  } else if (ended == Ended::ran) {
    retryMs_ = 0;
    retry_->stop();
  }
  failedInPass_ = false;
  if (ended == Ended::ran) {
    lastSync_ = now();
    lastSkip_.reset();
  } else if (ended == Ended::failed) {
    lastSkip_.reset();  // it ran and stopped: the message says why
  } else if (ended == Ended::skipped && why) {
    lastSkip_ = why;
  }
  emit changed();
  refresh();
}

void StudioController::sync(const QString& project, std::function<void()> then) {
  runSync(project, [then = std::move(then)](Ended, const std::optional<QString>&) {
    if (then) then();
  });
}

void StudioController::volumeMounted(const QString& uuid) {
  const AppSettings& s = parts_.settings.settings();
  if (!s.studioMode) return;
  if (s.studioDisks.contains(uuid) || s.studioBackup == uuid) syncAll();
}

void StudioController::importFinished(const QString& project, const QString& workUUID) {
  const AppSettings& s = parts_.settings.settings();
  if (!s.studioMode) return;
  if (!s.studioProjects.contains(project) || (!s.studioDisks.contains(workUUID) && s.studioBackup != workUUID)) {
    parts_.settings.changeSettings([&](AppSettings& changed) {
      if (!changed.studioProjects.contains(project)) changed.studioProjects.append(project);
      if (!changed.studioDisks.contains(workUUID) && changed.studioBackup != workUUID)
        changed.studioDisks.append(workUUID);
    });
  }
  QPointer<StudioController> self(this);
  Async::post(this, [self, project] {
    if (!self) return;
    if (self->busy_) {
      self->pendingProjects_.insert(project);
      return;
    }
    self->failedInPass_ = false;
    self->reads_ = std::make_shared<StudioSync::PrefixReads>();
    self->runSync(project, [self](Ended ended, const std::optional<QString>& why) {
      if (self) self->passEnded(ended, why);
    });
  });
}

// --- One sync

std::optional<QString> StudioController::refusal(const Copies& d) const {
  if (d.dirs.size() < 2) return skip(QStringLiteral("moins de deux disques du projet branchés."));
  const AppSettings& s = parts_.settings.settings();
  if (s.eventRole != StationRole::central || s.archiveStation)
    return skip(PlatformWords::apply(QStringLiteral("ce Mac n'est pas l'ordinateur central.")));
  if (std::none_of(d.dests.cbegin(), d.dests.cend(),
                   [](const Destination& dest) { return dest.volumeUUID.startsWith(QLatin1String("net:")); }))
    return skip(QStringLiteral("aucun disque de poste relié par le réseau."));
  // A clone plugged in beside a disk of the sync shares its UUID: its copies would go to whichever came first.
  QStringList clones;
  for (const Destination& dest : d.dests)
    clones += VolumeIdentity::otherDisksWithSameUUID(dest.volumeUUID, dest.rootPath, parts_.disks.mountTable());
  // Said without the platform words, which would change the mount points named.
  if (!clones.isEmpty())
    return QStringLiteral("Pas de synchro : ") +
           CloneWords::unplugOne(clones, QStringLiteral("les copies soient faites et vérifiées sur le bon disque"));
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  if (std::any_of(jobs.cbegin(), jobs.cend(), [](const ImportJob& j) { return j.unfinished(); }))
    return skip(QStringLiteral("un import de carte est en cours."));
  return std::nullopt;
}

void StudioController::runSync(const QString& project, std::function<void(Ended, const std::optional<QString>&)> done) {
  if (busy_) {
    done(Ended::busy, std::nullopt);
    return;
  }
  const Copies d = disks(project);
  if (const std::optional<QString> why = refusal(d)) {
    done(Ended::skipped, why);
    return;
  }
  // The last pass's failure stays said until this one ends: a retry that finds the same fault would otherwise
  // blank it for as long as it runs.
  busy_ = project;
  emit changed();

  TaskInput in;
  in.project = project;
  in.d = d;
  for (const Destination& dest : d.dests)
    in.names.append(diskName(volume(dest.volumeUUID), dest, parts_.disks.volumes()));
  // The event's own disks are left to the event's copies, except the one chosen as the stations' backup: the
  // stations' cards are backed up and receipted there (the copy queue keeps the event's copies and this one
  // apart on a disk).
  if (const std::optional<EventRecord>& ev = parts_.library.event())
    for (qsizetype i = 0; i < d.dests.size(); ++i)
      if (i != d.backup &&
          (d.dests[i].volumeUUID == ev->workUUID || (ev->mirrorUUID && d.dests[i].volumeUUID == *ev->mirrorUUID)))
        in.protectedCopies.insert(i);
  const std::optional<VolumeIdentity> backupVolume = volume(parts_.settings.settings().studioBackup);
  in.backupName = backupVolume ? backupVolume->name : QStringLiteral("Sauvegarde");
  for (const qint64 i : d.network())
    if (standing_.contains(d.dests[i].volumeUUID + QLatin1Char('/') + project)) in.standing.insert(i);
  const QList<ProjectsModel::StationChoice> stations =
      services_.stationSubProjects ? services_.stationSubProjects() : QList<ProjectsModel::StationChoice>();
  in.wanted = parts_.projects.subProjectFilter(d.dests, stations);
  if (d.backup && services_.exchangeFolder) in.exchange = services_.exchangeFolder();
  if (in.exchange) in.receipt = BackupReceipt::path(*in.exchange, project);
  in.wait = std::chrono::milliseconds(delays_.stableMs);
  in.reads = reads_;
  in.copies = &parts_.imports.copies();
  in.keepAwake = services_.keepAwake;
  in.sealFile = services_.sealFile;
  in.cutFile = services_.cutFile;
  if (services_.now) in.now = services_.now();

  std::stop_source stop;
  in.stop = stop.get_token();
  QPointer<StudioController> self(this);
  auto gate = std::make_shared<ProgressGate>();
  in.progress = [self, gate](const CopyProgress& p) {
    if (!gate->offer(p)) return;
    Async::post(nullptr, [self, gate] {
      const std::optional<CopyProgress> latest = gate->take();
      if (!self || !latest || !self->busy_) return;
      if (self->progress_ != latest) self->moved();
      self->progress_ = latest;
      emit self->progressChanged();
    });
  };
  // The check's reports reach the main thread in the order they were made; the check does not wait for them, so
  // that nothing on the pool ever waits on the main thread.
  in.checking = [self](qint64 doneCount, qint64 total) {
    Async::post(nullptr, [self, doneCount, total] {
      if (!self || !self->busy_) return;
      self->moved();
      self->checking_ = std::pair<int, int>(int(doneCount), int(total));
      emit self->progressChanged();
    });
  };
  // From the moment the copies begin (not while they wait their turn), a long silence means they are stuck.
  in.started = [self] {
    Async::post(nullptr, [self] {
      if (self && self->busy_) self->moved();
    });
  };
  in.checked = [self] {
    Async::post(nullptr, [self] {
      if (!self || !self->checking_) return;
      self->checking_.reset();
      emit self->progressChanged();
    });
  };

  tasks_->enter(stop);
  Async::run(
      this,
      [in = std::move(in), stop, tasks = tasks_] {
        Outcome out = copyTask(in);
        tasks->leave(stop);
        return out;
      },
      [this, project, d, gate, done = std::move(done)](const Outcome& out) {
        gate->close();  // a report still on its way is older than the end
        stall_->stop();
        message_.reset();
        stalled_ = false;
        busy_.reset();
        progress_.reset();
        checking_.reset();
        emit progressChanged();
        if (!pendingProjects_.isEmpty()) {
          const QString next = *pendingProjects_.cbegin();
          pendingProjects_.remove(next);
          QPointer<StudioController> self(this);
          Async::post(this, [self, next] {
            if (!self) return;
            self->runSync(next, [self, next](Ended ended, const std::optional<QString>&) {
              if (!self) return;
              if (ended == Ended::busy) self->pendingProjects_.insert(next);  // another sync went first
              self->refresh();
            });
          });
        }
        finish(out, project, d);
        emit changed();
        if (out.error)
          done(Ended::failed, std::nullopt);
        else if (!out.ran)
          done(Ended::skipped, skip(QStringLiteral("une copie de ce projet attend déjà son tour.")));
        else
          done(Ended::ran, std::nullopt);
      });
}

std::optional<int> StudioController::retryInMs() const {
  if (retryMs_ == 0 || !retry_->isActive()) return std::nullopt;
  return retryMs_;
}

void StudioController::finish(const Outcome& out, const QString& project, const Copies& d) {
  for (const qint64 i : out.standing) standing_.insert(d.dests[i].volumeUUID + QLatin1Char('/') + project);
  if (out.error || !out.vanished.isEmpty()) failedInPass_ = true;
  if (out.error) {
    // The reason is a sentence of its own: its full stop would come before the closing parenthesis.
    QString why = *out.error;
    if (why.endsWith(QLatin1Char('.'))) why.chop(1);
    // A disk that is there but full needs room, not to come back.
    message_ = project + QStringLiteral(" : synchro arrêtée (") + why +
               (out.noRoom ? QStringLiteral("). Elle reprendra quand le disque aura de la place.")
                           : QStringLiteral("). Elle reprendra quand le disque sera de nouveau là."));
    ErrorLog::append(QStringLiteral("Studio ") + project + QStringLiteral(" : ") + *out.error);
    return;
  }
  // One file checked from two editors' copies is still one file.
  QSet<QString> unverified;
  for (const CopyResult& r : out.results)
    if (std::any_of(r.verified.cbegin(), r.verified.cend(), [](bool ok) { return !ok; }))
      unverified.insert(r.file.relativeTarget);
  if (!unverified.isEmpty()) failedInPass_ = true;
  if (!unverified.isEmpty())
    message_ = project + QStringLiteral(" : ") + QString::number(unverified.size()) +
               QStringLiteral(" fichier(s) non identique(s) après copie, à vérifier.");
  if (out.receiptError)
    ErrorLog::append(QStringLiteral("Reçu ordinateur central ") + project + QStringLiteral(" : ") + *out.receiptError);
  if (!out.vanished.isEmpty()) {
    const QString why = pulledOut(out.vanished, project);
    message_ = project + QStringLiteral(" : synchro arrêtée (") + why +
               QStringLiteral("). Elle reprendra quand le disque sera de nouveau là.");
    ErrorLog::append(QStringLiteral("Studio ") + project + QStringLiteral(" : ") + why);
  }
}

// --- Status

void StudioController::refresh() {
  struct Job {
    QString project;
    Copies d;
    ProjectsModel::SubProjectFilter wanted;
    int absent = 0;
  };
  QList<Job> jobs;
  const QList<ProjectsModel::StationChoice> stations =
      services_.stationSubProjects ? services_.stationSubProjects() : QList<ProjectsModel::StationChoice>();
  for (const QString& project : parts_.settings.settings().studioProjects) {
    if (std::any_of(jobs.cbegin(), jobs.cend(), [&](const Job& j) { return j.project == project; })) continue;
    Copies d = disks(project);
    ProjectsModel::SubProjectFilter wanted = parts_.projects.subProjectFilter(d.dests, stations);
    jobs.append({project, std::move(d), std::move(wanted), absentDisks()});
  }
  const QStringList roots = editorRoots();
  const quint64 ticket = ++refreshes_;
  struct Found {
    QMap<QString, Status> status;
    QStringList offered;
  };
  Async::run(
      this,
      [jobs = std::move(jobs), roots, reads = reads_] {
        Found found;
        for (const Job& j : jobs) {
          Status s;
          s.disks = int(j.d.dirs.size());
          s.absent = j.absent;
          try {
            const StudioSync::Plan plan =
                StudioSync::carriedOnly(StudioSync::plan(j.d.dirs, j.d.backup, j.wanted, j.d.network(), reads.get()),
                                        j.d.network(), &s.untransferable);
            s.transfers = int(plan.transfers.size());
            s.bytes = plan.bytes();
            s.conflicts = plan.conflicts;
          } catch (const std::exception&) {
            // A copy that cannot be read plans nothing: the sync itself says what stops it.
          }
          found.status.insert(j.project, s);
        }
        found.offered = projectsIn(roots);
        return found;
      },
      [this, ticket](const Found& found) {
        if (ticket != refreshes_) return;  // a later refresh is on its way with newer settings
        if (status_ == found.status && offered_ == found.offered) return;
        status_ = found.status;
        offered_ = found.offered;
        emit changed();
      });
}

void StudioController::setStationsLacking(const QString& project, const QList<StationLack>& lacking) {
  if (lacking_.value(project) == lacking) return;
  if (lacking.isEmpty())
    lacking_.remove(project);
  else
    lacking_.insert(project, lacking);
  emit changed();
}

std::function<std::optional<QString>()> StudioController::stationCardsAway(const QString& project,
                                                                           const QList<StationStatus>& stations) const {
  QStringList withCards;
  QStringList connectedWithCards;
  QStringList importing;
  // A station's imports are those of its run: one restarted since its last card lists none, and its disk may
  // still hold cards the backup lacks.
  bool speaking = false;
  const QDateTime at = now();
  for (const StationStatus& station : stations) {
    if (station.project != project) continue;
    speaking = speaking || EventExchange::connected(station.updated, at);
    const bool copying = std::any_of(station.transfers.cbegin(), station.transfers.cend(),
                                     [](const auto& t) { return t.label.startsWith(QStringLiteral("Carte \u00B7 ")); });
    if (!copying && station.imports.isEmpty()) continue;
    withCards << station.name;
    // A station that stopped or left says nothing more of its imports nor of its disk: only the copies seen here
    // can tell.
    if (!EventExchange::connected(station.updated, at)) continue;
    connectedWithCards << station.name;
    if (copying) importing << station.name;
  }
  if (withCards.isEmpty() && !speaking) return {};
  const auto said = [](const QString& reason) { return [reason]() -> std::optional<QString> { return reason; }; };
  const auto quoted = [](const QStringList& names) {
    QStringList out;
    for (const QString& n : names) out << QStringLiteral("« ") + n + QStringLiteral(" »");
    return out.join(QStringLiteral(", "));
  };
  if (importing.size() == 1)
    return said(QStringLiteral("le poste ") + quoted(importing) + QStringLiteral(" importe encore une carte"));
  if (importing.size() > 1)
    return said(QStringLiteral("les postes ") + quoted(importing) + QStringLiteral(" importent encore des cartes"));
  const Copies d = disks(project);
  const QSet<qint64> network = d.network();
  // Without a card told, only the stations' disks reached here and the backup can say that one is missing.
  if (withCards.isEmpty() && (network.isEmpty() || !d.backup)) return {};
  if (busy_ == project) return said(QStringLiteral("la synchro des disques des monteurs est en cours"));
  // Each station works on a disk of its own: fewer of them reached here than stations with cards leaves cards
  // this computer cannot even see.
  if (network.size() < connectedWithCards.size())
    return said(connectedWithCards.size() == 1
                    ? QStringLiteral("le disque du poste ") + quoted(connectedWithCards) +
                          QStringLiteral(" n'est pas relié à l'ordinateur central : ses cartes n'y sont pas encore")
                    : QStringLiteral("les disques des postes ") + quoted(connectedWithCards) +
                          QStringLiteral(" ne sont pas tous reliés à l'ordinateur central : leurs cartes n'y sont "
                                         "pas toutes"));
  if (!d.backup)
    return said(
        QStringLiteral("aucun disque de sauvegarde des postes n'est choisi (écran « Ordinateur central : "
                       "synchro ») : leurs cartes ne sont que sur leurs disques"));
  const QList<ProjectsModel::StationChoice> choices =
      services_.stationSubProjects ? services_.stationSubProjects() : QList<ProjectsModel::StationChoice>();
  const ProjectsModel::SubProjectFilter wanted = parts_.projects.subProjectFilter(d.dests, choices);
  const QString backupName =
      diskName(volume(d.dests[*d.backup].volumeUUID), d.dests[*d.backup], parts_.disks.volumes());
  return [d, network, wanted, backupName, reads = reads_]() -> std::optional<QString> {
    QSet<QString> away;
    QSet<QString> differing;
    try {
      const StudioSync::Plan plan =
          StudioSync::carriedOnly(StudioSync::plan(d.dirs, d.backup, wanted, network, reads.get()), network);
      for (const StudioSync::Transfer& t : plan.transfers)
        if (network.contains(t.from) && t.to == *d.backup) away.insert(t.entry.relativePath);
      // Two versions of one path are copied nowhere: a station's that the backup does not hold is on its disk alone.
      for (const QString& path : plan.conflicts) {
        const QFileInfo kept(d.dirs[*d.backup] + QLatin1Char('/') + path);
        for (const qint64 i : network) {
          const QFileInfo there(d.dirs[i] + QLatin1Char('/') + path);
          if (i != *d.backup && there.isFile() && (!kept.isFile() || kept.size() != there.size()))
            differing.insert(path);
        }
      }
    } catch (const std::exception& e) {
      return QStringLiteral("les disques des postes n'ont pas pu être lus (") + describe(e) + QLatin1Char(')');
    }
    QStringList reasons;
    if (!away.isEmpty())
      reasons << FrenchCounts::of(away.size(), QStringLiteral("fichier")) + QStringLiteral(" des postes ") +
                     (away.size() == 1 ? QStringLiteral("n'est") : QStringLiteral("ne sont")) +
                     QStringLiteral(" pas encore sur ") + backupName + QStringLiteral(", la sauvegarde des postes");
    if (!differing.isEmpty()) {
      const bool one = differing.size() == 1;
      reasons << FrenchCounts::of(differing.size(), QStringLiteral("fichier")) + QStringLiteral(" des postes ") +
                     (one ? QStringLiteral("diffère") : QStringLiteral("diffèrent")) +
                     QStringLiteral(" d'un disque de monteur à l'autre et ") +
                     (one ? QStringLiteral("ne va") : QStringLiteral("ne vont")) + QStringLiteral(" pas sur ") +
                     backupName + QStringLiteral(" (rien n'est écrasé : renomme l'une des versions sur son poste)");
    }
    if (reasons.isEmpty()) return std::nullopt;
    return reasons.join(QStringLiteral(" ; "));
  };
}

std::optional<StudioController::Summary> StudioController::summary(const QString& project) const {
  if (busy_ == project) return Summary{QStringLiteral("Synchro des disques des monteurs en cours…"), -1};
  const QString head = QStringLiteral("Synchro des disques des monteurs : ");
  // The stations' own counts, in their words' units: what one screen says the other agrees with.
  QStringList lacks;
  for (const StationLack& l : lacking_.value(project)) {
    QString text = l.station + QStringLiteral(" attend ") + FrenchCounts::of(l.files, QStringLiteral("fichier"));
    if (l.bytes >= 1) text += QStringLiteral(" \u00B7 ") + FrenchCounts::bytes(l.bytes);
    lacks << text;
  }
  const QString lacking = lacks.join(QStringLiteral(", "));
  const auto it = status_.constFind(project);
  if (it == status_.cend()) return lacks.isEmpty() ? std::nullopt : std::optional(Summary{head + lacking, 1});
  const Status& s = *it;
  if (const qsizetype n = s.conflicts.size(); n >= 1)
    return Summary{QString::number(n) + QStringLiteral(" fichier") + (n > 1 ? QStringLiteral("s") : QString()) +
                       QStringLiteral(" en conflit entre les disques des monteurs (rien n'est écrasé)"),
                   2};
  if (s.disks <= 1)
    return lacks.isEmpty() ? Summary{head + QStringLiteral("un seul disque branché"), -1} : Summary{head + lacking, 1};
  if (s.transfers >= 1)
    return Summary{head + QString::number(s.transfers) + QStringLiteral(" copie") +
                       (s.transfers != 1 ? QStringLiteral("s") : QString()) + QStringLiteral(" à faire") +
                       (lacks.isEmpty() ? QString() : QStringLiteral(" (") + lacking + QLatin1Char(')')),
                   1};
  // Never « à jour » while files can never reach a station, a station lacks files, or a followed disk is not there
  // to be looked at.
  if (const qsizetype n = s.untransferable.size(); n >= 1)
    return Summary{head + QString::number(n) +
                       QStringLiteral(" fichier(s) ne peuvent pas aller sur les postes par le réseau (nom refusé)"),
                   2};
  if (!lacks.isEmpty()) return Summary{head + lacking, 1};
  QString text = QString::number(s.disks) + QStringLiteral(" disques à jour");
  if (s.absent >= 1)
    return Summary{text + QStringLiteral(", ") + QString::number(s.absent) +
                       QStringLiteral(" disque(s) de monteur absent(s) : leurs copies attendent leur retour"),
                   1};
  if (lastSync_) text += QStringLiteral(" \u00B7 ") + FrenchDates::time(*lastSync_);
  return Summary{text, 0};
}

// --- Project copies

QStringList StudioController::editorRoots() const {
  QStringList roots;
  for (const QString& uuid : parts_.settings.settings().studioDisks)
    if (const std::optional<Destination> dest = parts_.disks.destination(volume(uuid)))
      if (!roots.contains(dest->rootPath)) roots.append(dest->rootPath);
  return roots;
}

QStringList StudioController::projectsIn(const QStringList& roots) {
  QSet<QString> names;
  for (const QString& root : roots) {
    const QDir dir(root);
    if (!dir.exists() || !dir.isReadable()) continue;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (name.startsWith(QLatin1String("P-"))) names.insert(name);
  }
  QStringList sorted(names.cbegin(), names.cend());
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
  return sorted;
}

QStringList StudioController::availableProjects() const { return projectsIn(editorRoots()); }

QSet<qint64> StudioController::Copies::network() const {
  QSet<qint64> out;
  for (qsizetype i = 0; i < dests.size(); ++i)
    if (dests[i].volumeUUID.startsWith(QLatin1String("net:"))) out.insert(i);
  return out;
}

int StudioController::absentDisks() const {
  const AppSettings& s = parts_.settings.settings();
  QSet<QString> uuids(s.studioDisks.cbegin(), s.studioDisks.cend());
  if (s.studioBackup) uuids.insert(*s.studioBackup);
  int absent = 0;
  for (const QString& uuid : uuids)
    if (!parts_.disks.destination(volume(uuid))) ++absent;
  return absent;
}

StudioController::Copies StudioController::disks(const QString& project) const {
  Copies d;
  // A followed name that is no project folder's would lead off the disk.
  if (!ProjectName::existingFolder(project)) return d;
  const AppSettings& s = parts_.settings.settings();
  QSet<QString> taken;
  const auto add = [&](const QString& uuid) {
    if (taken.contains(uuid)) return false;
    const std::optional<Destination> dest = parts_.disks.destination(volume(uuid));
    if (!dest) return false;
    taken.insert(uuid);
    d.dirs.append(dest->rootPath + QLatin1Char('/') + project);
    d.dests.append(*dest);
    return true;
  };
  for (const QString& uuid : s.studioDisks)
    if (!s.studioBackup || uuid != *s.studioBackup) add(uuid);
  if (s.studioBackup) {
    const qsizetype before = d.dirs.size();
    if (add(*s.studioBackup)) d.backup = before;
  }
  return d;
}

std::optional<VolumeIdentity> StudioController::volume(const std::optional<QString>& uuid) const {
  if (!uuid) return std::nullopt;
  return DisksModel::firstWithUUID(parts_.disks.volumes(), *uuid);
}
