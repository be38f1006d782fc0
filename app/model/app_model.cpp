/*
 * Keeps the application's shared state (settings, mounted volumes, cards, jobs, projects, the
 * running event) and announces its changes through signals. The constructor loads the settings,
 * opens the library, lists the volumes, then restores the saved card queue and inspects the cards
 * already mounted; later mounts and unmounts arrive through the watcher. Slow work goes to pool
 * threads and its result comes back as a queued call on the main thread, dropped if the model is
 * gone. Work and backup disks are not stored but worked out at each call from the event, the
 * user's choices, the settings and what is mounted. Card inspection and import planning are
 * forwarded to two controllers that hold a reference to the model.
 */
#include "app/model/app_model.h"

#include "app/diagnostics/tester_journal_writer.h"
#include "app/import/card_intake_controller.h"
#include "app/import/card_watcher.h"
#include "app/import/import_controller.h"
#include "app/import/library_guard.h"
#include "app/state/error_log.h"
#include "app/model/team_secrets.h"
#include "core/copy/verified_copier.h"
#include "core/database/app_database.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/project_template.h"
#include "core/library/library.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"
#include "platform/keychain.h"
#include "platform/login_item.h"
#include "platform/volume_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSysInfo>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <limits>

// A QPointer, so it reads as null once the model is destroyed.
QPointer<AppModel> AppModel::current_;

namespace {

const QString kResolvePendingKey = QStringLiteral("resolvePending");
constexpr qint64 kLargestCard = 2'000'000'000'000;  // a larger volume is a disk
constexpr int kNetworkSpaceMaxAge = 60;              // seconds a measured network volume's space is trusted

// Stores the value and answers true when it differs from the one held.
template <class T>
bool assign(T& slot, const T& value) {
  // Most setters emit their signal on this answer, so setting an equal value stays silent and two
  // properties that update each other cannot loop.
  if (slot == value) return false;
  slot = value;
  return true;
}

QString describe(const std::exception& error) {
  if (const auto* e = dynamic_cast<const VantelError*>(&error)) return e->description();
  return QString::fromUtf8(error.what());
}

// Runs the work on a pool thread and hands its result to `done` on the main thread, unless the model is gone.
template <class Result, class Work, class Done>
void inBackground(AppModel* model, Work work, Done done) {
  // The pointer is tested inside the queued call, on the main thread, and not on the pool thread,
  // where the model could vanish between the test and its use. The work itself must therefore not
  // touch the model, and it must catch its own exceptions, since nothing here does.
  QPointer<AppModel> self(model);
  QThreadPool::globalInstance()->start([self, work = std::move(work), done = std::move(done)]() mutable {
    // Shared because the result crosses into a second lambda that Qt may copy; it is moved out
    // once, when `done` runs.
    auto result = std::make_shared<Result>(work());
    QMetaObject::invokeMethod(
        qApp, [self, done, result] { if (self) done(std::move(*result)); }, Qt::QueuedConnection);
  });
}

// The library's disk records, or nothing when the library cannot answer; run off the main thread.
std::function<std::optional<QList<VolumeRecord>>()> volumeRecords(std::shared_ptr<AppDatabase> db) {
  // The captured shared pointer keeps the database object alive until the task ends, whatever the
  // model does with its own.
  return [db = std::move(db)]() -> std::optional<QList<VolumeRecord>> {
    try {
      return db->volumes();
    } catch (const std::exception&) {
      // Nothing, rather than an empty list, lets callers tell a library that failed from one that
      // knows no disk.
      return std::nullopt;
    }
  };
}

// The folders under which external disks are mounted here (the "/Volumes/" of the platform).
bool underMountRoots(const QString& path) {
  // Both sides are cleaned and a slash is added to the root. With the root "/Volumes/",
  // "/Volumes/A" passes, while "/Volumes" itself and "/Volumes2/A" do not.
  const QString clean = QDir::cleanPath(path);
  for (const QString& root : AppPaths::mountRoots())
    if (clean.startsWith(QDir::cleanPath(root) + QLatin1Char('/'))) return true;
  return false;
}

std::optional<VolumeIdentity> firstWithUUID(const QList<VolumeIdentity>& volumes, const QString& uuid) {
  for (const VolumeIdentity& v : volumes)
    if (v.uuid == uuid) return v;
  return std::nullopt;
}

// The queue's slots for the setting: at least one, and a count the queue can hold.
int slotCount(qint64 parallelImports) {
  // A setting of 0 or -3 gives 1 slot; 5,000,000,000 gives 2,147,483,647 instead of overflowing
  // the int.
  return int(std::clamp<qint64>(parallelImports, 1, std::numeric_limits<int>::max()));
}

bool contains(const QList<VolumeIdentity>& volumes, const QString& uuid) {
  return firstWithUUID(volumes, uuid).has_value();
}

QMap<QString, ResolvePrepRequest> readResolvePending() {
  QMap<QString, ResolvePrepRequest> pending;
  // A missing key or unreadable JSON yields a null document, whose object is empty, so the result
  // is then an empty map.
  const QJsonDocument doc = QJsonDocument::fromJson(QSettings().value(kResolvePendingKey).toByteArray());
  const QJsonObject o = doc.object();
  for (auto it = o.begin(); it != o.end(); ++it) {
    const std::optional<ResolvePrepRequest> r =
        it.value().isObject() ? ResolvePrepRequest::fromJson(it.value().toObject()) : std::nullopt;
    if (!r) return {};  // the map decodes as a whole or not at all
    pending.insert(it.key(), *r);
  }
  return pending;
}

}  // namespace

// The order matters. The controllers exist before any step that forwards to them; the library
// opens before the repairs and scans that test db_; refreshVolumes fills volumes_ before
// inspectMountedCards and startDueScans read it.
AppModel::AppModel(QObject* parent)
    : QObject(parent), settings_(AppSettings::load()), copies_(std::make_unique<CopyCoordinator>(2)) {
  // What the copy engine's files had to set aside, and what the keychain could not write, reach the error log.
  FileIO::setProblemLog([](const QString& text) { ErrorLog::append(text); });
  Keychain::setLog(&ErrorLog::append);
  resolvePending_ = readResolvePending();
  intake_ = std::make_unique<CardIntakeController>(*this);
  imports_ = std::make_unique<ImportController>(*this);
  openLibrary();
  warmUpKeychain();
  applyProjectTemplate();
  refreshVolumes();
  refreshProjects(true);
  refreshPending();
  TesterJournalWriter::launched(settings_);

  if (db_) {
    // Library repairs; each failure is logged and notified once per run.
    QThreadPool::globalInstance()->start([db = db_] {
      LibraryGuard::dbTry(QStringLiteral("projets numérotés vides"), [&] { return db->removeEmptyNumberedProjects(); });
    });
  }
  cleanStalePartialCopies();

  QPointer<AppModel> self(this);
  watcher_ = new CardWatcher([self](const QString& path) { if (self) self->volumeMounted(path); },
                             [self](const QString& path) { if (self) self->volumeUnmounted(path); }, this);

  if (!settings_.loginItemDefaultApplied) {
    // isEnabled is asked only when the registration fails. If both answer false the flag stays
    // false, the record is unchanged, and the next launch tries again.
    const bool applied = LoginItem::registerApp() || LoginItem::isEnabled();
    AppSettings changed = settings_;
    changed.loginItemDefaultApplied = applied;
    setSettings(changed);
  }
  intake_->startNotifier();

  // The work list is copied into a queued call, so copyWork_ changes on the main thread whichever
  // thread the coordinator reports from.
  copies_->setOnChange([self](const QList<CopyCoordinator::Work>& work) {
    QMetaObject::invokeMethod(qApp, [self, work] { if (self) self->setCopyWork(work); }, Qt::QueuedConnection);
  });
  // Comes before the inspection of mounted cards, so that resumeEntries already holds the saved
  // entries when their volumes are looked at.
  restoreCardQueue();
  inspectMountedCards();
  startDueScans();
  intake_->checkArchiveReminders();
  startHeartbeat();
  // Set last: current() does not return this model while it is still being built.
  current_ = this;
}

AppModel::~AppModel() {
  // The QPointer would clear itself only in the QObject destructor, after this class's members are
  // destroyed; clearing it here hides the model earlier. The test spares another model that has
  // since become the current one.
  if (current_ == this) current_ = nullptr;
}

AppModel* AppModel::current() { return current_.data(); }

void AppModel::logError(const QString& text) { ErrorLog::append(text); }

// --- Start-up steps

void AppModel::openLibrary() {
  try {
    db_ = Library::open(AppDatabase::appSupport() + QStringLiteral("/vantel.sqlite"));
  } catch (const std::exception& e) {
    // The app goes on without a library: db_ stays null, and the code that needs it tests it
    // first.
    db_.reset();
    report(QStringLiteral("Mémoire de l'app inaccessible : ") + describe(e) +
           QStringLiteral(". Quitte et relance Vantel ; si ça continue, restaure une copie (Mes disques › Copie "
                          "de la mémoire de l'app)."));
  }
}

void AppModel::warmUpKeychain() {
  const QString id = Keychain::identifier();
  const QStringList services{id + QStringLiteral(".equipe-a-distance.jeton"),  // the remote team's token
                             id + QStringLiteral(".equipe-a-distance.cle"),    // and its key
                             TeamSecrets::pairingService(), TeamSecrets::peerService(), Keychain::pageService()};
  // The pairing codes' store follows once the values are cached, so that making it never waits on the keyring.
  QPointer<AppModel> self(this);
  Keychain::warmUp(services, [self] {
    // team() creates an object and may change the settings, so it is posted to the main thread
    // instead of running in the warm-up's callback.
    QMetaObject::invokeMethod(
        qApp, [self] { if (self) self->team(); }, Qt::QueuedConnection);
  });
}

// Made at first use. The constructor of TeamSecrets gets a copy of the settings, so any change it
// makes passes through setSettings, which compares, saves and signals. team_ is assigned before
// that, so a settingsChanged listener calling team() gets this same object and does not build a
// second one.
TeamSecrets& AppModel::team() {
  if (!team_) {
    AppSettings moved = settings_;
    team_ = std::make_unique<TeamSecrets>(moved);
    setSettings(moved);  // saved without the codes when it held some
  }
  return *team_;
}

// An empty folder list means the standard template. Called at start-up and again after each real
// change of the settings, because the template is held outside the model.
void AppModel::applyProjectTemplate() {
  ProjectTemplate::setCurrent(settings_.projectFolders.isEmpty() ? ProjectTemplate::standard()
                                                                 : ProjectTemplate{settings_.projectFolders});
}

void AppModel::cleanStalePartialCopies() {
  // Only the map travels to the task: the first folder of each disk that has a role. Every one of them receives
  // verified copies (card imports, second copies, mirrors, archives), so every one may hold abandoned partial copies.
  QMap<QString, QString> roleFolders;
  // A disk listed under several roles keeps the first folder met, in the order work, backup,
  // archive. If work says "Films" and backup says "", "Films" is the folder cleaned.
  for (const QList<DiskRole>* roles : {&settings_.workDisks, &settings_.backupDisks, &settings_.archiveDisks})
    for (const DiskRole& r : *roles)
      if (!roleFolders.contains(r.uuid)) roleFolders.insert(r.uuid, r.folder);
  if (roleFolders.isEmpty()) return;
  QThreadPool::globalInstance()->start([roleFolders] {
    // Mounted volumes are read afresh on the pool thread; volumes_ belongs to the main thread and
    // must not be read here.
    for (const VolumeIdentity& v : VolumeIdentity::mounted()) {
      const auto it = roleFolders.constFind(v.uuid);
      if (it == roleFolders.cend() || !v.rootPath) continue;
      // An empty role folder stands for the root of the disk.
      const QString root = it->isEmpty() ? *v.rootPath : *v.rootPath + QLatin1Char('/') + *it;
      // Looks at direct children only, hidden ones included, and passes on those whose name starts
      // with "P-". The age given is seven days in seconds, 604,800.
      for (const QFileInfo& child : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (child.fileName().startsWith(QLatin1String("P-")))
          VerifiedCopier::cleanStaleParts(child.filePath(), 7 * 24 * 3600);
    }
  });
}

void AppModel::restoreCardQueue() {
  CardQueue& q = queue();
  // Iterates over a copy, since finished() below is called on the same queue during the loop.
  const QList<CardQueue::Entry> saved = q.saved();
  for (const CardQueue::Entry& entry : saved) {
    if (QFileInfo::exists(entry.cardPath)) {
      resumeEntries.insert(entry.cardPath, entry);
      q.add(entry.id, std::nullopt);  // the saved entry stays as it is
    } else {
      // The card or folder is no longer there, so its saved entry is closed and not kept waiting.
      q.finished(entry.id);
    }
  }
  // A folder import is taken up at once; a card waits for its volume's inspection.
  for (const CardQueue::Entry& entry : std::as_const(resumeEntries))
    if (!underMountRoots(entry.cardPath)) inspectCard(entry.cardPath, true);
}

void AppModel::startHeartbeat() {
  // The operations these jobs run (Resolve follow-up, night mode, end-of-project requests, shoot inventory,
  // deferred second copies, checked projects, continuous archive, editing-station arrivals, copy of the library)
  // join them as the subsystems that own them are built.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  heartbeat_.every(60, QStringLiteral("Resolve, mode nuit, fin de projet"), now, [] {});
  heartbeat_.every(120, QStringLiteral("Inventaire du tournage"), now, [] {});
  heartbeat_.every(600, QStringLiteral("2e copie, projets cochés, archive continue"), now, [] {});
  heartbeat_.every(30, QStringLiteral("Poste de montage : import arrivé"), now, [] {});
  heartbeat_.every(3600, QStringLiteral("Copie de la mémoire de l'app"), now, [] {});
  heartbeat_.start(5);
}

void AppModel::inspectMountedCards() {
  // Volumes with a role, the archive station's disk and anything mounted outside the external
  // roots are passed over; what remains is offered to the card inspection.
  const QSet<QString> roles = settings_.roleUUIDs();
  for (const VolumeIdentity& v : volumes_) {
    if (roles.contains(v.uuid)) continue;
    if (settings_.archiveStation && v.uuid == settings_.stationDisk) continue;
    if (!v.rootPath || !underMountRoots(*v.rootPath)) continue;
    inspectCard(*v.rootPath, false);
  }
}

void AppModel::startDueScans() {
  if (!db_) return;
  inBackground<std::optional<QList<VolumeRecord>>>(
      this, volumeRecords(db_),
      [this](std::optional<QList<VolumeRecord>> rows) {
        // volumes_ is read when the answer arrives, not when the question was asked, so a disk
        // removed meanwhile is not scanned. Disks without a previous scan date are left alone.
        // Capturing `this` relies on inBackground, which skips the call once the model is gone.
        if (!rows) return;
        for (const VolumeIdentity& v : volumes_)
          for (const VolumeRecord& r : *rows)
            if (r.uuid == v.uuid && r.lastScan) startScan(v);
      });
}

// --- Settings

void AppModel::setSettings(const AppSettings& settings) {
  // The previous record is kept because settingsReaction decides what to apply by comparing it
  // with the new one.
  const AppSettings old = settings_;
  if (!assign(settings_, settings)) return;  // an equal record: stored silently, nothing to apply
  settingsReaction(old);
  emit settingsChanged();
}

// Edits the record in place. Unlike setSettings, it emits settingsChanged even when the edit
// leaves the record equal, though in that case nothing is saved or applied.
void AppModel::changeSettings(const std::function<void(AppSettings&)>& change) {
  const AppSettings old = settings_;
  change(settings_);
  settingsReaction(old);
  emit settingsChanged();
}

// Expects settings_ to hold the new values already, with the earlier ones in `old`. Saving comes
// first; then the parts that depend on particular fields are brought up to date, and the projects
// are reread only when a list of disk roles differs.
void AppModel::settingsReaction(const AppSettings& old) {
  if (settings_ == old) return;
  settings_.save();
  if (settings_.workDisks != old.workDisks || settings_.backupDisks != old.backupDisks ||
      settings_.archiveDisks != old.archiveDisks)
    refreshProjects(false);
  applyProjectTemplate();
  // If the queue does not exist yet, queue() creates it here, already with the new slot count.
  if (settings_.parallelImports != old.parallelImports) queue().setSlotCount(slotCount(settings_.parallelImports));
}

// Writes the whole map as one JSON object, the form readResolvePending expects. The stored copy is
// rewritten even when the map is unchanged; the signal goes out only when it differs.
void AppModel::setResolvePending(const QMap<QString, ResolvePrepRequest>& pending) {
  const bool changed = assign(resolvePending_, pending);
  QJsonObject o;
  for (auto it = pending.begin(); it != pending.end(); ++it) o.insert(it.key(), it.value().toJson());
  QSettings().setValue(kResolvePendingKey, QJsonDocument(o).toJson(QJsonDocument::Compact));
  if (changed) emit resolvePendingChanged();
}

// --- Observed members

CardQueue& AppModel::queue() {
  // Created at first use, so a caller may come before restoreCardQueue. The change handler is set
  // right after the construction and holds a QPointer because the queue keeps it.
  if (!queue_) {
    queue_ = std::make_unique<CardQueue>(slotCount(settings_.parallelImports),
                                         AppDatabase::appSupport() + QStringLiteral("/file-des-cartes.json"),
                                         CardQueue::defaultTurnGrace, [](const QString& text) { ErrorLog::append(text); });
    QPointer<AppModel> self(this);
    queue_->setOnChange([self] {
      if (!self) return;
      // The number has no meaning of its own: it moves at each change of the queue so that
      // observers bound to it read the queue again.
      ++self->queueVersion_;
      emit self->queueVersionChanged();
    });
  }
  return *queue_;
}

void AppModel::setCopyWork(const QList<CopyCoordinator::Work>& work) {
  if (assign(copyWork_, work)) emit copyWorkChanged();
}

void AppModel::setCard(const std::optional<DetectedCard>& card) {
  card_ = card;  // a card has no equality of its own: every assignment is a change
  emit cardChanged();
}

void AppModel::setCardsWaiting(const QList<DetectedCard>& cards) {
  cardsWaiting_ = cards;
  emit cardsWaitingChanged();
}

void AppModel::setSelectedProject(const std::optional<QString>& project) {
  // Read before the assignment; projectChoiceReaction needs it to see whether the project really
  // changed. selectedProjectChanged is emitted before the disk choices follow, so its listeners
  // can still see those of the previous project.
  const std::optional<QString> old = selectedProject_;
  if (assign(selectedProject_, project)) emit selectedProjectChanged();
  projectChoiceReaction(old);
}

// Does nothing during an event, which names its own disks. Otherwise the disks chosen for the
// previous project are dropped and replaced by those known for the new one, or by no choice.
void AppModel::projectChoiceReaction(const std::optional<QString>& old) {
  if (old == selectedProject_ || event_) return;
  std::optional<QString> remembered;
  if (selectedProject_ && projectDisk_.contains(*selectedProject_)) remembered = projectDisk_.value(*selectedProject_);
  // The work disk is set before the backup is looked up: backupHolding leaves out the disk work()
  // returns, and work() reads this choice.
  setChosenWorkUUID(remembered);
  setChosenBackupUUID(std::nullopt);
  if (selectedProject_)
    if (const std::optional<VolumeIdentity> holder = backupHolding(*selectedProject_)) setChosenBackupUUID(holder->uuid);
}

void AppModel::setCameraName(const QString& name) {
  if (assign(cameraName_, name)) emit cameraNameChanged();
}
void AppModel::setCardName(const QString& name) {
  if (assign(cardName_, name)) emit cardNameChanged();
}
void AppModel::setCardOperator(const QString& name) {
  if (assign(cardOperator_, name)) emit cardOperatorChanged();
}
void AppModel::setShootingNote(const QString& note) {
  if (assign(shootingNote_, note)) emit shootingNoteChanged();
}
void AppModel::setCardSubProject(const QString& subProject) {
  if (assign(cardSubProject_, subProject)) emit cardSubProjectChanged();
}
void AppModel::setTwoDisks(bool on) {
  if (assign(twoDisks_, on)) emit twoDisksChanged();
}
void AppModel::setChosenWorkUUID(const std::optional<QString>& uuid) {
  if (assign(chosenWorkUUID_, uuid)) emit chosenWorkUUIDChanged();
}
void AppModel::setChosenBackupUUID(const std::optional<QString>& uuid) {
  if (assign(chosenBackupUUID_, uuid)) emit chosenBackupUUIDChanged();
}

void AppModel::setJobs(const QList<ImportJob>& jobs) {
  jobs_ = jobs;  // jobs have no equality: every assignment is a change
  emit jobsChanged();
}

void AppModel::setVolumes(const QList<VolumeIdentity>& volumes) {
  if (assign(volumes_, volumes)) emit volumesChanged();
}
void AppModel::setEjecting(const QSet<QString>& uuids) {
  if (assign(ejecting_, uuids)) emit ejectingChanged();
}
// Edits the map in place and emits each time, without comparing.
void AppModel::changeScans(const std::function<void(QMap<QString, ScanState>&)>& change) {
  change(scans_);
  emit scansChanged();
}
void AppModel::setQueuedScans(const QList<VolumeIdentity>& disks) {
  if (assign(queuedScans_, disks)) emit queuedScansChanged();
}
void AppModel::setProjects(const QStringList& projects) {
  if (assign(projects_, projects)) emit projectsChanged();
}
void AppModel::setProjectDisk(const QMap<QString, QString>& disks) {
  if (assign(projectDisk_, disks)) emit projectDiskChanged();
}
void AppModel::setEvent(const std::optional<EventRecord>& event) {
  if (assign(event_, event)) emit eventChanged();
}
void AppModel::setScreen(Screen screen) {
  if (!assign(screen_, screen)) return;
  TesterJournalWriter::screen(settings_, toString(screen));
  emit screenChanged();
}
void AppModel::setLastError(const std::optional<QString>& text) {
  if (assign(lastError_, text)) emit lastErrorChanged();
}

// Showing, logging and noting in the journal go together. The same text reported twice signals
// once, since lastError_ is unchanged, but is logged both times.
void AppModel::report(const QString& text) {
  setLastError(text);
  logError(QStringLiteral("Affiché : ") + text);
  TesterJournalWriter::errorNoted(settings_);
}

void AppModel::setAskBackupDiskFor(const std::optional<QString>& project) {
  if (assign(askBackupDiskFor_, project)) emit askBackupDiskForChanged();
}

// Without a pending question the call does nothing.
void AppModel::declareBackupAndRun(const QString& uuid) {
  if (!askBackupDiskFor_) return;
  // The question is closed before the settings change, so listeners to settingsChanged no longer
  // find it open.
  setAskBackupDiskFor(std::nullopt);
  // A disk already declared keeps its role and folder; a new one gets an empty folder, which
  // destination() reads as the root of the disk.
  if (std::none_of(settings_.backupDisks.begin(), settings_.backupDisks.end(),
                   [&](const DiskRole& r) { return r.uuid == uuid; }))
    changeSettings([&](AppSettings& s) { s.backupDisks.append({uuid, QString()}); });
  // The second copy of the project's single-copy files is planned by the backups once they exist.
}

void AppModel::setSharedFolderFound(const std::optional<QString>& path) {
  if (assign(sharedFolderFound_, path)) emit sharedFolderFoundChanged();
}

void AppModel::answerSharedFolder(bool use) {
  // Answers only a folder that is waiting for one. Yes stores the path in the settings, no adds it
  // to the declined set, and both close the question.
  if (!sharedFolderFound_) return;
  const QString path = *sharedFolderFound_;
  if (use)
    changeSettings([&](AppSettings& s) { s.sharedIndexFolder = path; });
  else
    sharedFolderDeclined.insert(path);
  // The event share's round and the sharing of the index join this answer with event mode.
  setSharedFolderFound(std::nullopt);
}

// --- Volume reactions

void AppModel::volumeMounted(const QString& volumePath) {
  // volumes_ and the projects are refreshed before anything else, because the disk searches below
  // work from these lists and not from the path received.
  refreshVolumes();
  refreshProjects(false);
  VolumeIdentity volume;
  try {
    volume = VolumeIdentity::identify(volumePath);
  } catch (const std::exception&) {
    return;  // a volume without identity is left alone
  }
  const QString& u = volume.uuid;
  intake_->retryBlockedResumes();
  intake_->checkArchiveReminders();

  // A known disk: a role or an event disk, or too large to be a card.
  bool knownDisk = settings_.roleUUIDs().contains(u) ||
                   (event_ && (event_->mirrorUUID == u || event_->archiveUUID == u || event_->workUUID == u));
  // Capacity is measured only when no role or event has already settled the matter. A volume of
  // 4,000,000,000,000 bytes counts as a disk; one of 512,000,000,000, or of exactly
  // 2,000,000,000,000, does not. An unknown capacity leaves knownDisk false.
  if (!knownDisk && volume.rootPath) {
    const Space space = volume.isNetwork() ? networkSpace(volume) : readSpace(*volume.rootPath);
    knownDisk = space.capacity && *space.capacity > kLargestCard;
  }

  if (!volume.isNetwork()) {
    const auto kind = settings_.volumeKinds.constFind(u);
    // Absence from the map means the user made no choice, which is different from having chosen a
    // kind.
    const std::optional<VolumeKind> override =
        kind == settings_.volumeKinds.cend() ? std::nullopt : std::optional<VolumeKind>(*kind);
    if (VolumeKinds::isCard(CardInspector::hasCardFolders(volumePath), knownDisk, override)) {
      inspectCard(volumePath, false);
      return;
    }
  }

  // Without a library there is no record of an earlier scan to look up.
  if (!db_) {
    lastChance(u, volumePath);
    return;
  }
  inBackground<std::optional<QList<VolumeRecord>>>(
      this, volumeRecords(db_),
      [this, volume, volumePath](std::optional<QList<VolumeRecord>> rows) {
        rescanOrLastChance(volume, volumePath, rows);
      });
}

// A disk scanned before is scanned again. One that has no scan date, or whose records could not be
// read, goes to lastChance.
void AppModel::rescanOrLastChance(const VolumeIdentity& volume, const QString& volumePath,
                                  const std::optional<QList<VolumeRecord>>& rows) {
  if (rows)
    for (const VolumeRecord& r : *rows)
      if (r.uuid == volume.uuid && r.lastScan) {
        startScan(volume);
        return;
      }
  lastChance(volume.uuid, volumePath);
}

void AppModel::lastChance(const QString& uuid, const QString& volumePath) {
  // A card-like volume held back for its size or the user's "disk" choice, never scanned: the inspection shows
  // it only when a camera folder stands at its root.
  if (uuid.startsWith(QLatin1String("net:")) || settings_.roleUUIDs().contains(uuid)) return;
  if (event_ && (event_->mirrorUUID == uuid || event_->archiveUUID == uuid)) return;
  if (settings_.archiveStation && settings_.stationDisk == uuid) return;
  inspectCard(volumePath, false);
}

void AppModel::volumeUnmounted(const QString& volumePath) {
  refreshVolumes();
  refreshProjects(false);
  // Cleaned on both sides of the comparison, so "/Volumes/A/" and "/Volumes/A" name the same card.
  const QString gone = QDir::cleanPath(volumePath);
  auto onVolume = [&gone](const DetectedCard& c) { return QDir::cleanPath(c.volumePath) == gone; };
  // The waiting list is trimmed before showNextCard is called, so the removed card is no longer
  // among those that could be shown next.
  QList<DetectedCard> waiting = cardsWaiting_;
  if (waiting.removeIf(onVolume) > 0) setCardsWaiting(waiting);
  if (card_ && onVolume(*card_)) showNextCard();
  // The restored entry of that card, under the path exactly as it was given, is finished in the queue.
  finishResumeEntry(volumePath);
}

void AppModel::finishResumeEntry(const QString& cardPath) {
  const auto entry = resumeEntries.constFind(cardPath);
  if (entry == resumeEntries.cend()) return;
  // Copied before the erase, which invalidates the iterator. The entry leaves the map before the
  // queue is told, so the queue's change handler does not find it there.
  const QUuid id = entry->id;
  resumeEntries.erase(entry);
  queue().finished(id);
}

// --- Mounted volumes and disks

void AppModel::refreshVolumes() {
  QList<VolumeIdentity> mounted = VolumeIdentity::mounted();
  // Drops the system volume. A volume with no root path does not equal "/" and stays in the list,
  // which is why later code tests rootPath before using it.
  mounted.removeIf([](const VolumeIdentity& v) { return v.rootPath == QStringLiteral("/"); });
  setVolumes(mounted);
}

// Reads no member of the model, which lets networkSpace run it on a pool thread.
AppModel::Space AppModel::readSpace(const QString& volumeRoot) {
  const VolumeInfo::Space s = VolumeSource::current()->space(volumeRoot);
  return {s.free, s.capacity};
}

// Answers at once with the last measurement, even an old one, and has a new one made in the
// background. Measured 59 seconds ago, the value is returned as it is; at 75 seconds it is still
// returned, but a fresh reading is requested and netSpaceChanged follows. A volume not measured
// yet gives an empty Space.
AppModel::Space AppModel::networkSpace(const VolumeIdentity& volume) {
  const auto cached = netSpace_.constFind(volume.uuid);
  const bool fresh = cached != netSpace_.cend() &&
                     cached->at.secsTo(QDateTime::currentDateTimeUtc()) < kNetworkSpaceMaxAge;
  if (!fresh && volume.rootPath && !netSpaceAsking_.contains(volume.uuid)) {
    // One request at a time per volume: callers may ask again many times while a slow share has
    // not answered.
    netSpaceAsking_.insert(volume.uuid);
    const QString uuid = volume.uuid;
    inBackground<Space>(
        this, [root = *volume.rootPath] { return readSpace(root); },
        [this, uuid](Space space) {
          netSpaceAsking_.remove(uuid);
          // Dated on arrival, so a slow measurement is not stale as soon as it is stored.
          netSpace_.insert(uuid, {space, QDateTime::currentDateTimeUtc()});
          emit netSpaceChanged();
        });
  }
  // The iterator still holds here: the insertion happens in a queued call, after this method has
  // returned.
  return cached == netSpace_.cend() ? Space{} : cached->space;
}

// The station's disk comes first, then the event's disks, then the roles in the order work,
// backup, archive. An event's mirror takes the work disk's folder even if it has a role folder of
// its own. A disk found nowhere gives an empty string, its root.
QString AppModel::folder(const QString& volumeUUID) const {
  if (settings_.archiveStation && volumeUUID == settings_.stationDisk) return settings_.stationFolder;
  auto roleFolder = [this](const QString& uuid) -> std::optional<QString> {
    for (const QList<DiskRole>* roles : {&settings_.workDisks, &settings_.backupDisks, &settings_.archiveDisks})
      for (const DiskRole& r : *roles)
        if (r.uuid == uuid) return r.folder;
    return std::nullopt;
  };
  // An event's mirror and archive disks hold the projects where its work disk does.
  if (event_ && (event_->mirrorUUID == volumeUUID || event_->archiveUUID == volumeUUID))
    return roleFolder(event_->workUUID).value_or(QString());
  return roleFolder(volumeUUID).value_or(QString());
}

// Nothing when the disk is absent or not mounted. With the root "/Volumes/A", the folder "Films"
// gives "/Volumes/A/Films" and an empty one gives "/Volumes/A". A folderOnDisk holding an empty
// string therefore forces the root, while one without a value falls back on folder().
std::optional<Destination> AppModel::destination(const std::optional<VolumeIdentity>& disk,
                                                 const std::optional<QString>& folderOnDisk) const {
  if (!disk || !disk->rootPath) return std::nullopt;
  const QString f = folderOnDisk ? *folderOnDisk : folder(disk->uuid);
  return Destination{disk->uuid, f.isEmpty() ? *disk->rootPath : *disk->rootPath + QLatin1Char('/') + f};
}

// Declared disks first, in the order of their roles, then other external disks that have none of
// the excluded roles. With roles B, A, external disks A, B, C, D and D excluded, the result is B,
// A, C. The exclusion does not touch the first group, so a disk declared under both roles stays.
QList<VolumeIdentity> AppModel::ordered(const QList<DiskRole>& roles, const QList<QList<DiskRole>>& excluding) const {
  const QList<VolumeIdentity> external = externalDisks();
  QList<VolumeIdentity> result;
  for (const DiskRole& r : roles)
    if (!contains(result, r.uuid))
      if (const auto disk = firstWithUUID(external, r.uuid)) result.append(*disk);
  QSet<QString> excluded;
  for (const QList<DiskRole>& list : excluding)
    for (const DiskRole& r : list) excluded.insert(r.uuid);
  for (const VolumeIdentity& v : external)
    if (!contains(result, v.uuid) && !excluded.contains(v.uuid)) result.append(v);
  return result;
}

// Finds a disk other than the work disk where the project's name already exists in the projects
// folder, declared backups being tried before the other external disks. A disk present in both
// lists is merely tested twice.
std::optional<VolumeIdentity> AppModel::backupHolding(const QString& project) const {
  const std::optional<VolumeIdentity> workDisk = work();
  for (const VolumeIdentity& disk : registeredBackup() + externalDisks()) {
    if ((workDisk && disk.uuid == workDisk->uuid) || !disk.rootPath) continue;
    // Has a value here, since the root path was tested just above.
    const std::optional<Destination> d = destination(disk);
    if (QFileInfo::exists(d->rootPath + QLatin1Char('/') + project)) return disk;
  }
  return std::nullopt;
}

void AppModel::startScan(const VolumeIdentity& disk) {
  // A disk being scanned or ejected is refused without being queued.
  if (!db_ || !disk.rootPath || scans_.contains(disk.uuid) || ejecting_.contains(disk.uuid)) return;
  // Three scans at most are held at once; a fourth disk waits in queuedScans_, where it is entered
  // once however often it is asked for.
  if (scans_.size() >= 3) {
    if (!contains(queuedScans_, disk.uuid)) setQueuedScans(queuedScans_ + QList<VolumeIdentity>{disk});
    return;
  }
  ScanState state;
  state.uuid = disk.uuid;
  state.lastProgress = QDateTime::currentDateTimeUtc();
  changeScans([&](QMap<QString, ScanState>& scans) { scans.insert(disk.uuid, state); });
}

// --- Work and backup disk choice

QSet<QString> AppModel::cardPaths() const {
  // Roots of the card on show, the waiting cards and the jobs, cleaned so that externalDisks can
  // compare them. The match is exact: a job reading "/Volumes/A/DCIM" does not remove the volume
  // "/Volumes/A" from the destinations.
  QSet<QString> paths;
  if (card_) paths.insert(QDir::cleanPath(card_->volumePath));
  for (const DetectedCard& c : cardsWaiting_) paths.insert(QDir::cleanPath(c.volumePath));
  for (const ImportJob& j : jobs_)
    if (j.cardPath) paths.insert(QDir::cleanPath(*j.cardPath));
  return paths;
}

QList<VolumeIdentity> AppModel::externalDisks() const {
  const QSet<QString> cards = cardPaths();
  const QSet<QString> roles = settings_.roleUUIDs();
  QList<VolumeIdentity> disks;
  for (const VolumeIdentity& v : volumes_) {
    if (!v.rootPath || !underMountRoots(*v.rootPath)) continue;
    if (cards.contains(QDir::cleanPath(*v.rootPath))) continue;  // a card is never a copy destination
    // A network share is offered as a disk only once the user has given it a role.
    if (v.isNetwork() && !roles.contains(v.uuid)) continue;
    disks.append(v);
  }
  return disks;
}

// The explicit choice wins over the disk remembered for the selected project.
std::optional<QString> AppModel::wantedWorkUUID() const {
  if (chosenWorkUUID_) return chosenWorkUUID_;
  if (selectedProject_ && projectDisk_.contains(*selectedProject_)) return projectDisk_.value(*selectedProject_);
  return std::nullopt;
}

std::optional<VolumeIdentity> AppModel::firstExternal(const QString& uuid) const {
  return firstWithUUID(externalDisks(), uuid);
}

// An event's disk is looked up among all volumes and, if absent, nothing replaces it; the same
// goes for the station's disk among the external ones. Otherwise the wanted disk is tried, and
// when it is not mounted the first mounted work disk in the settings' order takes its place.
std::optional<VolumeIdentity> AppModel::work() const {
  if (event_) return firstWithUUID(volumes_, event_->workUUID);
  if (settings_.archiveStation) return firstExternal(settings_.stationDisk);
  const QList<VolumeIdentity> external = externalDisks();
  if (const std::optional<QString> wanted = wantedWorkUUID())
    if (const auto disk = firstWithUUID(external, *wanted)) return disk;
  for (const DiskRole& r : settings_.workDisks)
    if (const auto disk = firstWithUUID(external, r.uuid)) return disk;
  return std::nullopt;
}

std::optional<VolumeIdentity> AppModel::backup() const {
  // Never the work disk itself: that would be one copy reported as two.
  const std::optional<VolumeIdentity> workDisk = work();
  auto notWork = [&workDisk](const std::optional<VolumeIdentity>& disk) -> std::optional<VolumeIdentity> {
    if (disk && workDisk && disk->uuid == workDisk->uuid) return std::nullopt;
    return disk;
  };
  // During an event the mirror is the one candidate: if it is missing there is no backup, and no
  // other disk is picked instead.
  if (event_) return event_->mirrorUUID ? notWork(firstWithUUID(volumes_, *event_->mirrorUUID)) : std::nullopt;
  // A chosen disk that is no longer mounted falls through to the next rules: the disk already
  // holding the project, then the declared backups in order.
  if (chosenBackupUUID_ && (!workDisk || *chosenBackupUUID_ != workDisk->uuid))
    if (const auto disk = firstExternal(*chosenBackupUUID_)) return disk;
  if (selectedProject_)
    if (const auto disk = backupHolding(*selectedProject_)) return disk;
  for (const VolumeIdentity& disk : registeredBackup())
    if (notWork(disk)) return disk;
  return std::nullopt;
}

// Searches volumes_ and not externalDisks(), so the filters on cards and mount roots do not apply.
// Declared disks that are not mounted are left out.
QList<VolumeIdentity> AppModel::registeredBackup() const {
  QList<VolumeIdentity> disks;
  for (const DiskRole& r : settings_.backupDisks)
    if (const auto disk = firstWithUUID(volumes_, r.uuid)) disks.append(*disk);
  return disks;
}

QList<VolumeIdentity> AppModel::mountedWork() const {
  return ordered(settings_.workDisks, {settings_.backupDisks, settings_.archiveDisks});
}
QList<VolumeIdentity> AppModel::mountedBackup() const {
  return ordered(settings_.backupDisks, {settings_.workDisks, settings_.archiveDisks});
}
QList<VolumeIdentity> AppModel::mountedArchive() const {
  return ordered(settings_.archiveDisks, {settings_.workDisks, settings_.backupDisks});
}

// Work disk first, then the backup if two disks are asked for. Without a work disk the backup can
// stand alone in the list, so a position does not prove a role.
QList<Destination> AppModel::importDestinations() const {
  QList<Destination> destinations;
  if (const auto d = destination(work())) destinations.append(*d);
  if (twoDisks_)
    if (const auto d = destination(backup())) destinations.append(*d);
  return destinations;
}

// --- Folders of the current project

QString AppModel::folder(const std::optional<QString>& project, bool photos) const {
  // The override replaces the default for videos only. Either value is just the fallback handed to
  // the folder memory, together with the project.
  const QString fallback =
      photos ? settings_.photoFolder : rushFolderOverride_.value_or(settings_.rushFolder);
  return settings_.folderMemory.folder(project, photos, fallback);
}

QString AppModel::effectiveTemplate(const std::optional<QString>& project, bool photos) const {
  const IngestPlanner::Expanded e = IngestPlanner::expand(folder(project, photos), photos);
  // Projects listed in rootInstead lose the base folder and the slash after it. With the base
  // "Rushes", "Rushes/{date}_{camera}" is cut at 7 and leaves "{date}_{camera}"; a template equal
  // to "Rushes" leaves an empty string.
  if (project && settings_.rootInstead.contains(*project) && !e.base.isEmpty())
    return e.folderTemplate.mid(e.base.size() + 1);
  return e.folderTemplate;
}

// Reads the folder before rootInstead is applied, so dropping the base does not change the answer.
// The leading slash counts: "Rushes/{date}_{camera}" is by day, "{date}_{camera}" alone is not.
bool AppModel::byDay() const {
  const std::optional<QString> project = event_ ? std::optional<QString>(event_->project) : selectedProject_;
  return folder(project, false).endsWith(QLatin1String("/{date}_{camera}"));
}

// Nothing means that videos and photos go to different bases; an empty string means that neither
// has one. Callers must keep the two apart.
std::optional<QString> AppModel::importBase() const {
  const std::optional<QString> project = event_ ? std::optional<QString>(event_->project) : selectedProject_;
  const QString video = IngestPlanner::base(effectiveTemplate(project, false)).value_or(QString());
  const QString photo = IngestPlanner::base(effectiveTemplate(project, true)).value_or(QString());
  if (video != photo) return std::nullopt;
  return video;
}

// Ignores rootInstead, unlike importBase, so the name of the base remains available while a
// project is not using it.
QString AppModel::rememberedBase() const {
  const std::optional<QString> project = event_ ? std::optional<QString>(event_->project) : selectedProject_;
  return IngestPlanner::expand(folder(project, false), false).base;
}

// --- Cards

void AppModel::inspectCard(const QString& path, bool isFolder) { intake_->inspectCard(path, isFolder); }

void AppModel::showNextCard() { intake_->showNextCard(); }

// --- What the controllers ask of the model

bool AppModel::enqueue(const DetectedCard& card, const CardQueue::Entry& entry) {
  return imports_->enqueue(card, entry);
}

// Stored without a signal; each call replaces the previous outcome entirely.
void AppModel::setLastEnqueue(const QStringList& problems, bool nothingToCopy) {
  lastEnqueueProblems_ = problems;
  lastEnqueueNothingToCopy_ = nothingToCopy;
}

std::optional<IngestPlan> AppModel::computePlan(const DetectedCard& card, bool checkDisk) {
  return intake_->computePlan(card, checkDisk);
}

QStringList AppModel::blockers(const IngestPlan& plan, const DetectedCard& card, bool nothingToCopyIsProblem) {
  return intake_->blockers(plan, card, nothingToCopyIsProblem);
}

bool AppModel::rawOnly(const DetectedCard& card) const { return intake_->rawOnly(card); }

void AppModel::eject(const QUuid& job) { intake_->eject(job); }

void AppModel::bumpIndexVersion() {
  ++indexVersion_;
  emit indexVersionChanged();
}

// The machine's name stands in for an empty or blank setting, and both go through the same
// replacement: "A/B:C" becomes "A-B-C".
QString AppModel::editorName() const {
  QString name = settings_.editorName.trimmed();
  if (name.isEmpty()) name = QSysInfo::machineHostName();
  return name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
}

// The path is rebuilt from the disk's current mount point, found by identifier, because a disk may
// be mounted elsewhere from one time to the next. Nothing is returned when it is not mounted; the
// file's existence is not checked.
std::optional<QString> AppModel::sourcePath(const FileRow& row) const {
  const std::optional<VolumeIdentity> disk = firstWithUUID(volumes_, row.volume.uuid);
  if (!disk || !disk->rootPath) return std::nullopt;
  return *disk->rootPath + QLatin1Char('/') + row.file.relativePath;
}
