/*
 * Takes an event from its set-up to running, and back to none. activate() stores it on the pool,
 * then activated() prepares the application for it and calls start(); resume() reaches start() by
 * a shorter way. cancel() and stopStation() empty the library's event and call the same start(),
 * which then only clears what ran before. Each step reads the event from the library part, so
 * setEvent() has to come before start(). The sleep token and the editor's folders come back from
 * the pool later and are kept only if they still fit the current state.
 */
#include "app/event/event_controller.h"

#include "app/cards/library_guard.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/cards/user_notices.h"
#include "common/sentence.h"
#include "common/vantel_error.h"
#include "core/schedule/heartbeat.h"
#include "core/database/app_database.h"
#include "core/events/event_library.h"
#include "core/events/studio_sync.h"
#include "core/events/sub_projects.h"
#include "core/ingest/project_name.h"
#include "platform/async.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString kHeartbeatJob = QStringLiteral("Tournage");

QString describe(const std::exception& error) {
  if (const auto* e = dynamic_cast<const VantelError*>(&error)) return e->description();
  return QString::fromUtf8(error.what());
}

// The name as a folder name: the system's separators made "-", then the rules of any path component.
std::optional<QString> usableName(QString name) {
  // Done before the check, so that "A/B:1" is judged, and used, as the single folder name "A-B-1".
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QLatin1Char(':'), QLatin1Char('-'));
  return ProjectName::pathComponent(name);
}

}  // namespace

EventController::EventController(Parts parts, Services services, QObject* parent)
    : QObject(parent), parts_(parts), services_(std::move(services)) {}

EventController::~EventController() {
  for (std::stop_source& s : copyTasks_) s.request_stop();
}

const std::optional<EventRecord>& EventController::event() const { return parts_.library.event(); }

void EventController::setLastGreen(const std::optional<qint64>& id) { assign(lastGreen_, id); }

void EventController::setBackupDisk(const std::optional<QString>& name) {
  assign(backupDisk_, name);
  refresh();
}

// The empty optional is spelled out because assign() deduces one type from both arguments;
// std::nullopt would not compile here.
void EventController::forgetInterrupted() { assign(interrupted_, std::optional<EventRecord>()); }

QString EventController::editorName() const {
  // The name becomes folder and file names and Resolve bins: one that cannot name a folder gives way to the
  // computer's.
  if (std::optional<QString> own = usableName(parts_.settings.settings().editorName.trimmed())) return *own;
  if (services_.computerName)
    if (std::optional<QString> computer = usableName(services_.computerName().trimmed())) return *computer;
  // Neither name can be used: makeEditorFolders() takes the empty name as nothing to make.
  return {};
}

// None means "not now" as much as "never": no event, a project that cannot name a folder, or a
// disk or destination not found at the moment. Callers skip their work then. cleanPath() removes a
// doubled slash: root "/mnt/a/" and project "Film" give "/mnt/a/Film".
std::optional<QString> EventController::projectDir(const std::optional<QString>& volumeUUID) const {
  const std::optional<EventRecord>& ev = event();
  if (!ev) return std::nullopt;
  const std::optional<QString> folder = ProjectName::pathComponent(ev->project);
  if (!folder) return std::nullopt;
  const std::optional<VolumeIdentity> disk = volume(volumeUUID);
  if (!disk) return std::nullopt;
  const std::optional<Destination> dest = parts_.disks.destination(disk);
  if (!dest) return std::nullopt;
  return QDir::cleanPath(dest->rootPath + QLatin1Char('/') + *folder);
}

// --- Activation

void EventController::activate(const QString& project, const QString& work, const std::optional<QString>& mirror,
                               const std::optional<QString>& archive) {
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  if (!db) return;
  // Refused before anything is stored: projectDir() applies the same rule, so such an event would
  // run without ever having a project folder.
  if (!ProjectName::pathComponent(project)) {
    parts_.window.report(QStringLiteral("Impossible de démarrer le tournage : « ") + project +
                         QStringLiteral(" » ne peut pas nommer un dossier. Choisis un autre projet, puis réessaie."));
    return;
  }
  EventRecord record;
  record.project = project;
  record.workUUID = work;
  // A blank choice is stored as no backup disk, since applyDiskCount() and cancel() take a present
  // value for a chosen disk.
  if (mirror && !mirror->isEmpty()) record.mirrorUUID = mirror;
  record.archiveUUID = archive;
  record.startedAt = QDateTime::currentDateTimeUtc();
  struct Stored {
    std::optional<EventRecord> event;
    QString error;
  };
  // The library closes the open event and stores this one off the main thread; the rest follows here.
  Async::run(
      this,
      [db, record]() -> Stored {
        // Runs on the pool, so a failure travels back as text with the event left empty; the
        // callback tells success from failure by that alone.
        try {
          return {EventLibrary::startEvent(*db, record), {}};
        } catch (const std::exception& e) {
          return {std::nullopt, describe(e)};
        }
      },
      [this](const Stored& stored) {
        if (!stored.event) {
          parts_.window.report(Sentence::then(QStringLiteral("Impossible de démarrer le tournage : ") + stored.error,
                                              QStringLiteral("Vérifie les disques choisis, puis réessaie.")));
          return;
        }
        activated(*stored.event);
      });
}

void EventController::applyDiskCount(const EventRecord& ev) {
  bool twoDisks = ev.mirrorUUID.has_value() && !parts_.settings.settings().oneDiskFirst;
  if (twoDisks) {
    const std::optional<VolumeIdentity> mirror = DisksModel::firstWithUUID(parts_.disks.volumes(), *ev.mirrorUUID);
    // Only a backup disk found among the volumes with a "net:" identifier brings the imports down
    // to one disk. One that is not plugged in keeps two, as its volume cannot be looked at.
    if (mirror && mirror->uuid.startsWith(QLatin1String("net:"))) twoDisks = false;
  }
  parts_.cards.setTwoDisks(twoDisks);
}

// Unlike activated(), leaves the studio settings, the selected project, the screen and the closing
// result as they are: the event was set up earlier and only has to run again.
void EventController::resume(const std::optional<EventRecord>& open) {
  parts_.library.setEvent(open);
  // Imports go on as the event set them up: an event without a backup disk imports on one disk.
  if (open) applyDiskCount(*open);
  start();
  // After a restart too: what could not be made the last time (a disk not yet open to this user) is made now.
  makeEditorFolders();
}

void EventController::activated(const EventRecord& ev) {
  const AppSettings settings = parts_.settings.settings();  // a copy: the central set-up writes them
  const QList<VolumeIdentity> volumes = parts_.disks.volumes();
  // Comes first because setUpCentral(), makeEditorFolders() and start() all read the event from
  // the library rather than from `ev`.
  parts_.library.setEvent(ev);
  assign(closingResult_, std::optional<ClosingResult>());
  setupDraft_.reset();  // the next set-up starts from what the model says then
  parts_.cards.setSelectedProject(ev.project);

  applyDiskCount(ev);

  parts_.projects.makeStructure(ev.project, QString());
  if (const std::shared_ptr<AppDatabase> db = parts_.library.db())
    Async::run([db, project = ev.project] {
      LibraryGuard::dbTry(QStringLiteral("Sous-projet Général"),
                          [&] { db->addSubProject(project, SubProjects::general); });
    });
  parts_.cards.setCardSubProject(SubProjects::general);
  makeEditorFolders();
  const StationRole role = settings.eventRole;
  if (role == StationRole::central) setUpCentral(ev.workUUID, ev.mirrorUUID);

  // Set before start(), whose loadLog() is the load this flag speaks of. A start() without an
  // event lowers it again, so it does not carry over to a later one.
  freshJournal_ = true;
  start();

  auto nameOf = [this, &volumes](const QString& uuid) -> std::optional<QString> {
    if (const std::optional<VolumeIdentity> v = DisksModel::firstWithUUID(volumes, uuid))
      return shownName(v->name, v->uuid);
    return std::nullopt;
  };
  QString line = role == StationRole::monteur ? QStringLiteral("Poste de montage démarré : ")
                                              : QStringLiteral("Tournage démarré : ");
  // A work or backup disk that is no longer listed shows as "?", while an archive disk in that
  // case is left out: "Tournage démarré : Travail SSD1, Sauvegarde ?".
  line += QStringLiteral("Travail ") + nameOf(ev.workUUID).value_or(QStringLiteral("?"));
  if (ev.mirrorUUID) line += QStringLiteral(", Sauvegarde ") + nameOf(*ev.mirrorUUID).value_or(QStringLiteral("?"));
  if (ev.archiveUUID)
    if (const std::optional<QString> name = nameOf(*ev.archiveUUID)) line += QStringLiteral(", Archive ") + *name;
  note(line, 0);
  parts_.window.setScreen(Screen::event);
}

// --- Start

void EventController::start() {
  ++generation_;
  watcher_.reset();
  parts_.heartbeat.remove(kHeartbeatJob);
  knownFormatable_.reset();
  spaceAlerted_.clear();
  assign(lastGreen_, std::optional<qint64>());
  sleepToken_.reset();

  const std::optional<EventRecord>& ev = event();
  if (!ev) {
    freshJournal_ = false;
    logEvent_.reset();
    ++logLoadTicket_;
    log_.clear();
    emit logChanged();
    refresh();  // no event: no cards
    return;
  }
  loadLog();
  refresh();

  watchProject();
  QPointer<EventController> self(this);
  parts_.heartbeat.every(delays_.heartbeatSeconds, kHeartbeatJob, QDateTime::currentDateTimeUtc(), [self] {
    // The heartbeat outlives the controller, so this job can still be called once the controller
    // is gone.
    if (!self) return;
    // A project folder still being made at the start has none yet.
    if (!self->watcher_) self->watchProject();
    self->syncMirror();
    self->checkSpace();
    self->checkPower();
    self->resolveAutoImport();
  });

  if (services_.keepAwake) {
    // Taking the inhibitor may block on the system bus; a start that came since has its own.
    const quint64 generation = generation_;
    Async::run(
        this, [keepAwake = services_.keepAwake] { return keepAwake(QStringLiteral("Mode événement actif")); },
        [this, generation](std::shared_ptr<void> token) {
          // A token that is not kept is released with this callback, which lets the computer sleep
          // again. If start() ran as generation 4 and a cancel made it 5 before the token came, 4
          // no longer matches and the token is dropped.
          if (generation == generation_ && event()) sleepToken_ = std::move(token);
        });
  }

  syncMirror();
  // Renames waiting for the archive disk take the place of the copy pass here; only one of the two
  // is started.
  if (archiveMounted()) {
    if (!pendingArchiveMoves().isEmpty())
      applyArchiveMoves();
    else
      archiveNow();
  }
}

void EventController::watchProject() {
  const std::optional<EventRecord>& ev = event();
  if (!ev || !services_.watchFolder) return;
  const std::optional<QString> dir = projectDir(ev->workUUID);
  if (!dir) return;
  QPointer<EventController> self(this);
  // The delay is set in milliseconds and the service takes seconds; dividing by 1000.0 keeps the
  // fraction, so 1500 gives 1.5 and not 1.
  watcher_ = services_.watchFolder(*dir, delays_.watcherLatencyMs / 1000.0, [self] {
    if (self) self->syncMirror();
  });
}

// --- Ending without closing

void EventController::closeInLibrary(qint64 id) {
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  if (!db) return;
  // Captures the database and not the controller, and reports nothing back: callers empty the
  // library's event at once without waiting for this write.
  Async::run(
      [db, id] { LibraryGuard::dbTry(QStringLiteral("fin du tournage"), [&] { EventLibrary::closeEvent(*db, id); }); });
}

void EventController::cancel() {
  // A copy, as event() returns a reference to what setEvent() replaces below. A running closing
  // blocks the cancel.
  const std::optional<EventRecord> ev = event();
  if (!ev || !ev->id || closing_) return;
  // Written while the event is still set, because the journal file is that of the current event.
  note(QStringLiteral("Événement annulé (rien n'est supprimé sur les disques)."), -1);
  const bool copying = mirrorBusy_ || archiveBusy_;
  // The running passes hold the same stop state, so they still see the request after the list is
  // emptied. `copying` is read before this, while the flags still tell what the cancel cuts short.
  for (std::stop_source& s : copyTasks_) s.request_stop();
  copyTasks_.clear();
  if (copying && ev->mirrorUUID) assign(interrupted_, ev);
  releaseStudioMode();
  closeInLibrary(*ev->id);
  parts_.library.setEvent(std::nullopt);
  parts_.window.setScreen(Screen::importer);
  start();
}

void EventController::stopStation() {
  const std::optional<EventRecord> ev = event();
  if (!ev || !ev->id) return;
  note(QStringLiteral("Poste de montage arrêté."), -1);
  closeInLibrary(*ev->id);
  releaseStudioMode();
  parts_.library.setEvent(std::nullopt);
  parts_.window.setScreen(Screen::importer);
  start();
}

void EventController::releaseStudioMode() {
  // The mark is set by setUpCentral() only when it turned studio mode on itself, so a mode the
  // user already had on survives the end of the event.
  if (!parts_.settings.settings().studioModeByEvent) return;
  // Two writes, as the studio's own switch is read apart from the event's mark.
  parts_.settings.changeSettings([](AppSettings& s) { s.studioMode = false; });
  parts_.settings.changeSettings([](AppSettings& s) { s.studioModeByEvent = false; });
}

// --- The central computer and this computer's folders

void EventController::setUpCentral(const QString& work, const std::optional<QString>& mirror) {
  const AppSettings snapshot = parts_.settings.settings();
  // A disk that is already the studio's backup is not listed among its working disks as well.
  if (!snapshot.studioDisks.contains(work) && snapshot.studioBackup != work)
    parts_.settings.changeSettings([&work](AppSettings& s) { s.studioDisks.append(work); });
  if (!snapshot.studioBackup && mirror && !mirror->isEmpty()) {
    const std::optional<VolumeIdentity> disk = volume(*mirror);
    // Reads the settings again instead of the snapshot, because the work disk may just have been
    // added. With work and mirror both "A" and no studio disks before, the snapshot would let "A"
    // become its own backup.
    if (disk && !mirror->startsWith(QLatin1String("net:")) && !parts_.settings.settings().studioDisks.contains(*mirror))
      parts_.settings.changeSettings([&mirror](AppSettings& s) { s.studioBackup = mirror; });
  }
  if (!snapshot.studioMode) {
    parts_.settings.changeSettings([](AppSettings& s) { s.studioMode = true; });
    parts_.settings.changeSettings([](AppSettings& s) { s.studioModeByEvent = true; });
    if (services_.startStudio) services_.startStudio();
  }
  if (const std::optional<EventRecord>& ev = event();
      ev && !parts_.settings.settings().studioProjects.contains(ev->project))
    parts_.settings.changeSettings([project = ev->project](AppSettings& s) { s.studioProjects.append(project); });
  // Called last, once the disks, the mode and the project are in the settings, so that the sync
  // starts from the complete set-up.
  if (services_.adoptPosteDisks) services_.adoptPosteDisks();
  if (services_.syncStudioAll) services_.syncStudioAll();
}

void EventController::makeEditorFolders() {
  const std::optional<EventRecord>& ev = event();
  if (!ev) return;
  const std::optional<QString> dir = projectDir(ev->workUUID);
  const QString name = editorName();
  if (!dir || name.isEmpty()) return;
  const std::optional<VolumeIdentity> disk = volume(ev->workUUID);
  struct Made {
    QStringList folders;
    std::optional<QString> problem;
  };
  Async::run(
      this,
      [root = *dir, name, diskName = disk ? shownName(disk->name, disk->uuid) : QString()] {
        Made made;
        // One refusal does not stop the others, and only the first is told: if the second of three
        // fails, `folders` holds the first and third and `problem` speaks of the second. mkpath()
        // also succeeds on folders that exist, so a later run lists them again.
        for (const QString& folder : StudioSync::perEditorFolders()) {
          const QString path = root + QLatin1Char('/') + folder + QLatin1Char('/') + name;
          if (QDir().mkpath(path) && QFileInfo(path).isDir()) {
            made.folders.append(folder);
          } else if (!made.problem) {
            made.problem = QStringLiteral("Tes dossiers n'ont pas pu être créés sur ") + diskName +
                           (ProjectsModel::writeRefused(path)
                                ? QStringLiteral(". ") + ProjectsModel::refusedText(diskName)
                                : QStringLiteral(" : vérifie qu'il est branché et n'est pas plein."));
          }
        }
        return made;
      },
      [this, name](const Made& made) {
        // The editor's name may have been changed while the pool worked; the result then describes
        // folders of the old name and is dropped. Otherwise an empty problem clears the one told
        // before.
        if (name != editorName()) return;
        assign(editorFolders_, made.folders);
        assign(editorFoldersProblem_, made.problem);
      });
}

void EventController::warn(const QString& title, const QString& body) {
  UserNotice notice;
  notice.title = title;
  notice.body = body;
  notice.sound = QStringLiteral("Glass");
  UserNotices::post(notice);
}
