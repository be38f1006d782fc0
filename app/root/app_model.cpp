// AppModel: start-up with the library, the keychain, disk roles and what the import screens ask of the model.
// Its other part: app_model_resolve.cpp.
#include "app/root/app_model.h"

#include "app/ai/ai_describer.h"
#include "app/ai/team_ai_share.h"
#include "app/diagnostics/tester_journal_writer.h"
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/linking/mac_link.h"
#include "app/team/team_controller.h"
#include "app/status_page/status_page_server.h"
#include "app/status_page/status_reporter.h"
#include "app/status_page/tunnel.h"
#include "app/status_page/widget_publisher.h"
#include "app/disks/disk_roles.h"
#include "app/disks/disk_sleep.h"
#include "app/disks/index_copies.h"
#include "app/import/card_intake_controller.h"
#include "app/import/import_controller.h"
#include "app/cards/user_notices.h"
#include "app/model/team_secrets.h"
#include "app/root/process_sinks.h"
#include "app/state/error_log.h"
#include "core/database/app_database.h"
#include "core/database/index_backup.h"
#include "core/database/page_check_schedule.h"
#include "platform/async.h"
#include "platform/file_io.h"
#include "platform/keychain.h"

#include <memory>
#include "platform/login_item.h"
#include "platform/volume_source.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSemaphore>
#include <QTimer>

#include <algorithm>

AppModel::ProcessWide::ProcessWide() : volumes(*VolumeSource::current()) {}

AppModel::AppModel(QObject* parent)
    : QObject(parent),
      projects_(settings_, cards_, library_),
      imports_(settings_),
      disks_(settings_, cards_, imports_, library_, projects_, processWide_.volumes),
      window_(settings_),
      player_(mediaSupport_, [this] { return settings_.settings().previewLUTPath; }),
      backups_(settings_, library_, disks_, projects_, window_, imports_),
      browser_(settings_, library_, disks_, browserServices()) {
  ProcessSinks::routeNotices(notifier_);
  // A keyring that refuses or does not answer: the user is told, on the window, where the secrets went.
  ProcessSinks::routeLogs([self = QPointer<AppModel>(this)](const QString& text) {
    Async::post(nullptr, [self, text] {
      if (self) self->report(text);
    });
  });
  connect(&cards_, &CardsModel::projectChosen, &disks_, &DisksModel::followProjectChoice);
  connect(&disks_, &DisksModel::volumeReady, &backups_, [this](const VolumeIdentity& volume, bool card) {
    if (!card) backups_.diskMounted(volume);
  });
  projects_.setParts(&disks_, &window_, [this] { return diskServices_ && diskBusy(); });
  DiskServices::Options diskOptions;
  diskOptions.thumbnails = thumbnails_.scanThumbnails();
  diskServices_ = std::make_unique<DiskServices>(diskInputs(), std::move(diskOptions));
  disks_.setServices(diskServices_.get());
  makeIntake();
  archives_ = std::make_unique<ArchivesModel>(settings_, library_, cards_, projects_, disks_, imports_, window_);
  archives_->setHooks({[this] { return diskServices_->sleep().wokenBySleep(); },
                       [this](const QString& folder, const QStringList& paths) {
                         editingApps_.queueProxies(folder, paths, std::nullopt, {});
                       }});
  connect(&disks_, &DisksModel::volumeReady, archives_.get(), &ArchivesModel::volumeMounted);
  wireImports();
  wireResolveServer();
  wireResolve();
  wireProxies();
  wireEvents();
  wireStudio();
  wireShare();
  wireDescriber();
  wireStatusPage();
  wireLink();
  wireTeam();
  wireAIShare();
  // The update center reads the settings and the card copies; what an interrupted install left goes now.
  UpdateCenter::Host updateHost;
  updateHost.settings = [this]() -> const AppSettings& { return settings_.settings(); };
  updateHost.changeSettings = [this](const std::function<void(AppSettings&)>& change) {
    settings_.changeSettings(change);
  };
  updateHost.copyRunning = [this] {
    return std::any_of(imports_.jobs().begin(), imports_.jobs().end(),
                       [](const ImportJob& j) { return j.unfinished(); });
  };
  updateHost.report = [this](const QString& text) { window_.report(text); };
  updates_ = std::make_unique<UpdateCenter>(std::move(updateHost));
  updates_->start();
  // The mount reaction hands the cards it finds to the intake.
  CardIntakeController& intake = *intake_;
  connect(&disks_, &DisksModel::volumeRead, &intake, [&intake] {
    intake.retryBlockedResumes();
    intake.checkArchiveReminders();
  });
  connect(&disks_, &DisksModel::cardToInspect, &intake,
          [&intake](const QString& path) { intake.inspectCard(path, false); });
  connect(&disks_, &DisksModel::shownCardUnmounted, &intake, &CardIntakeController::showNextCard);
  connect(&disks_, &DisksModel::volumeNotAnswering, &window_, [this](const QString& text) { window_.report(text); });
  connect(&disks_, &DisksModel::volumeListNotAnswering, &window_,
          [this](const QString& text) { window_.report(text); });
  // Every new list of mounted volumes is asked for its disks' health; a chosen shared folder is read at once.
  DiskServices& services = *diskServices_;
  connect(&disks_, &DisksModel::volumesChanged, &services, [&services] { services.health().checkDiskHealth(); });
  connect(&window_, &WindowModel::sharedFolderChosen, &services, [&services] { services.share().shareIndex(); });

  // The library opens on the pool (a restore chosen in the last run takes its place first): the window is built
  // meanwhile, and what needs the library follows once it is open.
  // The queue left by the last run is read there first, before anything can add to it.
  auto saved = std::make_shared<ImportsModel::SavedQueue>();
  auto pagesDue = std::make_shared<bool>(true);
  auto oneDiskKept = std::make_shared<std::optional<QSet<QString>>>();
  connect(
      &library_, &LibraryModel::opened, this,
      [this, saved, pagesDue, oneDiskKept] {
        pageCheckDue_ = *pagesDue;
        if (*oneDiskKept) projects_.keepOneDiskFiles(**oneDiskKept);
        startWithLibrary(*saved);
      },
      Qt::SingleShotConnection);
  library_.open([saved, pagesDue, oneDiskKept] {
    *saved = ImportsModel::readSavedQueue();
    const QString folder = AppDatabase::appSupport();
    const PageCheckSchedule schedule(folder, IndexBackup::libraryName());
    // A restored library, or a run that did not end cleanly, owes a check until one reads every page, and its
    // check of each project's files on two disks is made again: the start reads the whole library by one rule.
    *pagesDue = QFileInfo(folder + u'/' + IndexBackup::stagedFolderName()).isDir() ||
                schedule.due(QDateTime::currentDateTimeUtc());
    *oneDiskKept = schedule.takeOneDiskProjects();
    if (*pagesDue) {
      schedule.forget();
      oneDiskKept->reset();
    }
    schedule.runStarted();
    return IndexCopies::applyStagedRestore(folder);
  });
  warmUpKeychain();
  disks_.cleanStalePartialCopies();
  if (!settings_.settings().loginItemDefaultApplied) {
    // Writing the autostart entry is disk work: the flag is set once it is done.
    Async::run(
        this, [] { return LoginItem::registerApp() || LoginItem::isEnabled(); },
        [this](bool applied) {
          AppSettings changed = settings_.settings();
          changed.loginItemDefaultApplied = applied;
          settings_.setSettings(changed);
        });
  }
  intake_->startNotifier(notifier_);
}

namespace {

// The newest complete copy of the application memory in the copy folders reachable now.
std::optional<QString> latestCopy(const QStringList& folders) {
  std::optional<QString> newest;
  QDateTime newestDate;
  for (const QString& folder : folders) {
    QStringList copies;
    try {
      copies = IndexBackup::copies(folder);
    } catch (const std::exception&) {
      continue;  // a disk not plugged in
    }
    if (copies.isEmpty()) continue;
    const QFileInfo info(copies.first());
    const QDateTime date = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    if (!newest || date > newestDate) {
      newest = copies.first();
      newestDate = date;
    }
  }
  return newest;
}

QString damageMessage(const QString& found, const std::optional<QString>& copy, bool anyCopyFolder) {
  const QString start = QStringLiteral("La mémoire de l'app est abîmée (« ") + found +
                        QStringLiteral(" ») : des disques, des fichiers ou des recherches peuvent y manquer. ");
  // Without a copy folder there is none to plug in: a copy kept elsewhere is the only way back.
  if (!anyCopyFolder)
    return start + QStringLiteral(
                       "Aucun dossier de copie n'est choisi : si tu as une copie de la mémoire, restaure-la (Mes "
                       "disques › Copie de la mémoire de l'app › Restaurer…), puis choisis un dossier de copie "
                       "dans Réglages.");
  if (!copy)
    return start + QStringLiteral(
                       "Aucune copie de la mémoire n'est joignable : branche le dossier de tes copies puis "
                       "restaure la dernière (Mes disques › Copie de la mémoire de l'app › Restaurer…).");
  const QFileInfo info(*copy);
  return start + QStringLiteral("Restaure la dernière copie, « ") + info.fileName() + QStringLiteral(" » dans « ") +
         QDir::toNativeSeparators(info.absolutePath()) +
         QStringLiteral(" » : Mes disques › Copie de la mémoire de l'app › Restaurer…, puis choisis ce dossier.");
}

}  // namespace

void AppModel::checkLibraryPages() {
  if (!library_.db()) return;
  // Any copy or disk check that starts meanwhile has the disk: the start's reads of the whole library give way to
  // it (the one under way stops where it is), and each is made again once the disk is free.
  const auto diskChanged = [this] {
    if (!diskBusy()) {
      projects_.diskFreed();
      mergeFullText();
      return;
    }
    if (pageCheck_) pageCheck_->ask();
    if (fullTextMerge_) fullTextMerge_->ask();
    projects_.diskTaken();
  };
  connect(&imports_, &ImportsModel::jobsChanged, this, diskChanged);
  connect(&imports_, &ImportsModel::copyWorkChanged, this, diskChanged);
  connect(&disks_, &DisksModel::scansChanged, this, diskChanged);
  connect(&diskServices_->checks(), &DiskChecks::diskChecksChanged, this, diskChanged);
  if (!pageCheckDue_) return;
  // A big library is read once the window and its first screen have had the disk to themselves; its size is read
  // on the pool, as a busy disk may take its time to answer.
  Async::run(
      this,
      [file = AppDatabase::appSupport() + u'/' + IndexBackup::libraryName()] {
        return QFileInfo(file).size() > LibraryModel::readWholeAtOnceBytes;
      },
      [this](bool big) {
        QTimer::singleShot(big ? LibraryModel::readWholeAfterStartMs : 0, this, [this] { startPageCheck(); });
      });
}

bool AppModel::diskBusy() const {
  if (transferRunning() || !disks_.scans().isEmpty()) return true;
  const DiskChecks& checks = diskServices_->checks();
  const QList<QString> uuids = checks.diskChecks().keys();
  return std::any_of(uuids.cbegin(), uuids.cend(), [&checks](const QString& uuid) { return checks.isRunning(uuid); });
}

void AppModel::startPageCheck() {
  const std::shared_ptr<AppDatabase> db = library_.db();
  if (!db || pageCheck_) return;
  if (diskBusy()) {
    QTimer::singleShot(pageCheckRetryMs, this, [this] { startPageCheck(); });
    return;
  }
  pageCheck_ = std::make_shared<ReadInterrupt>();
  const QStringList folders = settings_.settings().indexBackupFolders;
  struct Outcome {
    bool ended = true;
    std::optional<QString> message;
  };
  Async::run(
      this,
      [db, folders, giveWay = pageCheck_]() -> Outcome {
        const AppDatabase::PageCheck check = db->checkPages(giveWay.get());
        if (!check.ended) return {false, std::nullopt};
        // Only a sound library is spared the next check; a damaged one is said at every start.
        if (!check.damage) {
          PageCheckSchedule(AppDatabase::appSupport(), IndexBackup::libraryName())
              .checked(QDateTime::currentDateTimeUtc());
          return {};
        }
        return {true, damageMessage(*check.damage, latestCopy(folders), !folders.isEmpty())};
      },
      [this](const Outcome& outcome) {
        pageCheck_.reset();
        if (!outcome.ended) {
          QTimer::singleShot(pageCheckRetryMs, this, [this] { startPageCheck(); });
          return;
        }
        if (outcome.message) report(*outcome.message);
      });
}

void AppModel::mergeFullText() {
  const std::shared_ptr<AppDatabase> db = library_.db();
  if (!db || fullTextMerge_) return;
  fullTextMerge_ = std::make_shared<ReadInterrupt>();
  Async::run(
      this,
      [db, giveWay = fullTextMerge_] {
        try {
          db->mergeFullText(giveWay.get());
        } catch (const std::exception& e) {
          // Searches find the same files unmerged, only slower: nothing for the user to do.
          ErrorLog::failure(QStringLiteral("Fusion de l'index de recherche"), e);
        }
        return true;
      },
      [this](bool) { fullTextMerge_.reset(); });
}

void AppModel::restoreLastProject() {
  // The project of the last copy is chosen again for the next card, once the listing finds it on a disk, unless a
  // project was chosen meanwhile (by the user, a resumed import or a running event).
  auto done = std::make_shared<QMetaObject::Connection>();
  const auto choose = [this, done] {
    if (cards_.selectedProject() || library_.event()) {
      disconnect(*done);
      return;
    }
    const std::optional<QString>& last = settings_.settings().lastProject;
    if (!last || last->isEmpty()) {
      disconnect(*done);
      return;
    }
    if (!projects_.projects().contains(*last)) return;  // not listed yet: perhaps its disk is still being read
    disconnect(*done);
    cards_.setSelectedProject(*last);
  };
  *done = connect(&projects_, &ProjectsModel::projectsChanged, this, choose);
}

void AppModel::startWithLibrary(const ImportsModel::SavedQueue& saved) {
  if (const std::optional<QString>& unsaved = settings_.notSavedLastRun()) report(*unsaved);
  for (const QString& problem : library_.openProblems()) report(problem);
  checkLibraryPages();
  restoreLastProject();
  projects_.refresh(true);
  projects_.refreshPending();
  TesterJournalWriter::launched(settings_.settings());
  library_.repairInBackground();
  // Mounts are followed from before the volumes are read, so that none falls between the two.
  disks_.startWatching();

  imports_.restoreQueue(saved);
  // A folder import is taken up at once; a card waits for its volume's inspection.
  for (const CardQueue::Entry& entry : std::as_const(imports_.resumeEntries()))
    if (!AppPaths::underMountRoots(entry.cardPath)) inspectCard(entry.cardPath, true);
  // The rest needs the mounted volumes, read in the background.
  disks_.start([this](const QList<VolumeIdentity>& volumes) {
    disks_.inspectMountedCards(volumes);
    disks_.startDueScans(volumes);
    diskServices_->share().findSharedFolder();
    intake_->checkArchiveReminders();
    backups_.completePendingBackups();
    proxies_.resumeProxies();
    studio_->start();  // with the volumes known, so that its first status is whole
  });
  // The model's own periodic work.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  heartbeat_.every(60, QStringLiteral("Resolve, mode nuit, fin de projet"), now, [this] {
    resolvePending_.follow();
    diskServices_->sleep().nightTick();
    archives_->pickEndOfProjectRequest();
  });
  heartbeat_.every(120, QStringLiteral("Inventaire du tournage"), now,
                   [this] { diskServices_->share().shootInventory(); });
  heartbeat_.every(600, QStringLiteral("2e copie, projets cochés, archive continue"), now, [this] {
    backups_.completePendingBackups();
    backups_.syncCheckedProjects(false);
    archives_->runContinuousArchive();
  });
  // An editing station is told once when the last expected file of the event has arrived on its disk.
  heartbeat_.every(30, QStringLiteral("Poste de montage : import arrivé"), now,
                   [this, missingBefore = std::make_shared<std::optional<qsizetype>>()] {
                     const std::optional<EventManifest::Comparison>& comparison = share_->comparison();
                     if (!library_.event() || settings().eventRole != StationRole::monteur || !comparison) {
                       missingBefore->reset();
                       return;
                     }
                     const qsizetype missing = comparison->missingCount();
                     if (missingBefore->value_or(0) > 0 && missing == 0 && settings().notifyDone) {
                       Notifier::Notification n;
                       n.title = QStringLiteral("Import arrivé sur ton disque");
                       n.body = QStringLiteral("Tous les fichiers attendus sont là : tu peux monter.");
                       n.sound = QStringLiteral("Glass");
                       notify(n);
                     }
                     *missingBefore = missing;
                   });
  heartbeat_.every(3600, QStringLiteral("Copie de la mémoire de l'app"), now, [this] {
    diskServices_->copies().backupIndexIfDue();
    diskServices_->share().shareIndex();
  });
  heartbeat_.start(5);
  resolveServer_->start(heartbeat_);
  describer_->start(heartbeat_);
  aiShare_->start(heartbeat_);
  resolvePending_.flush();  // what waited since the last run, when Resolve already runs
  diskServices_->copies().backupIndexIfDue();
  diskServices_->share().shareIndex();
}

AppModel::~AppModel() {
  // Funnel turned on by this run is turned off as the application quits.
  if (tunnel_) tunnel_->quit();
  // A clean stop: the next start need not read the whole library for it. The mark goes on the pool, and
  // the end of the run waits for it a bounded time: a disk that does not answer leaves the mark, and the next start
  // checks the pages once more, rather than hold the quit.
  if (pageCheck_) pageCheck_->ask();
  if (fullTextMerge_) fullTextMerge_->ask();
  auto ended = std::make_shared<QSemaphore>();
  // What the check of each project's files found is kept for the next start while no file row changed since.
  Async::run([ended, folder = AppDatabase::appSupport(), oneDisk = projects_.currentOneDiskFiles()] {
    const PageCheckSchedule schedule(folder, IndexBackup::libraryName());
    schedule.keepOneDiskProjects(oneDisk);
    schedule.runEnded();
    ErrorLog::writeWaiting();  // what waited for the application folder's disk, now plugged in
    ended->release();
  });
  ended->tryAcquire(1, runEndedWaitMs);
  ProcessSinks::clearNotices(notifier_);
}

void AppModel::warmUpKeychain() {
  const QString id = Keychain::identifier();
  const QStringList services{id + QStringLiteral(".equipe-a-distance.jeton"),  // the remote team's token
                             id + QStringLiteral(".equipe-a-distance.cle"),    // and its key
                             TeamSecrets::pairingService(), TeamSecrets::peerService(), Keychain::pageService()};
  // The pairing codes' store follows once the values are cached, so that making it never waits on the keyring.
  QPointer<AppModel> self(this);
  Keychain::warmUp(services, [self] {
    Async::post(nullptr, [self] {
      if (self) self->team();
    });  // from the keychain's thread
  });
}

TeamSecrets& AppModel::team() {
  if (!team_) {
    AppSettings moved = settings_.settings();
    team_ = std::make_unique<TeamSecrets>(moved);
    settings_.setSettings(moved);  // saved without the codes when it held some
    // Made before the keychain answered: the codes leave the settings once they are in it.
    connect(team_.get(), &TeamSecrets::settingsCodesMoved, this, [this] {
      settings_.changeSettings([](AppSettings& s) {
        s.pairingCode.clear();
        s.peerCodes.clear();
      });
    });
  }
  return *team_;
}

void AppModel::setDiskRole(const QString& uuid, std::optional<DiskUse> use) {
  settings_.setSettings(DiskRoles::withRole(settings(), uuid, use));  // an equal record is stored silently
}

QSet<QString> AppModel::archiveDiskUUIDs() const { return disks_.archiveDiskUUIDs(); }

QList<DiskRole> AppModel::allArchiveDisks() const { return DiskRoles::allArchiveDisks(settings(), archiveDiskUUIDs()); }

void AppModel::notify(const Notifier::Notification& notification) { UserNotices::post(notification); }

DiskActivity AppModel::diskActivity() const {
  DiskActivity a = disks_.diskActivity();
  a.projectSync = backups_.projectSyncRunning().has_value();
  a.projectCopy = backups_.projectCopyRunning().has_value();
  a.deferredBackups = backups_.backupRunning();
  a.archiveJob = archives_->archiveRunning();
  a.continuousArchive = archives_->continuousArchiveRunning();
  if (studio_) a.studioBusy = studio_->busy().has_value();
  if (events_) {
    a.mirrorBusy = events_->mirrorBusy();
    a.archiveBusy = events_->archiveBusy();
  }
  return a;
}

bool AppModel::transferRunning() const {
  if (!imports_.copyWork().isEmpty()) return true;
  const QList<ImportJob>& all = imports_.jobs();
  if (std::any_of(all.cbegin(), all.cend(), [](const ImportJob& j) { return j.unfinished(); })) return true;
  const DiskActivity a = diskActivity();
  return a.projectSync || a.projectCopy || a.archiveJob || a.continuousArchive || a.deferredBackups || a.studioBusy ||
         a.mirrorBusy || a.archiveBusy;
}

void AppModel::inspectCard(const QString& path, bool isFolder) {
  // Read before the library is open, a card would miss the copies it knows of, and its import the record.
  if (library_.opening()) {
    connect(
        &library_, &LibraryModel::opened, intake_.get(),
        [this, path, isFolder] { intake_->inspectCard(path, isFolder); }, Qt::SingleShotConnection);
    return;
  }
  intake_->inspectCard(path, isFolder);
}

void AppModel::showNextCard() { intake_->showNextCard(); }
