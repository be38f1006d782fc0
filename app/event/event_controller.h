#pragma once

#include "core/ingest/copy_progress.h"
#include "core/events/event_card.h"
#include "core/events/event_closing.h"
#include "core/events/event_journal.h"
#include "core/events/event_record.h"
#include "core/events/mirror_sync.h"
#include "core/integrations/resolve_prep_request.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class CardsModel;
class DisksModel;
class FolderWatcher;
class Heartbeat;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
class WindowModel;
struct Destination;
struct ImportJob;

// The engine of the one event (shoot) this computer runs or joins: the cards imported during it and their states,
// the Sauvegarde and Archive disks kept in step with Travail, the user's decisions on what copying cannot settle,
// the event's journal, the space and power warnings, the hand-off of new media to Resolve, and the closing. The
// event itself is the library part's; every operation reads it there when it runs. Main thread only: listings,
// copies, hashes and journal writes run on the pool and come back here before touching a field.
//
// The class is long, so its definition is spread over files named after what they hold: event_controller.cpp (state,
// activation, start, cancel), event_controller_log.cpp (the journal), event_controller_disks.cpp (disks, space,
// power), event_controller_cards.cpp (card states and announcements), event_controller_mirror.cpp (mirror, archive
// and resumed copies, folder counts), event_controller_decisions.cpp (changed files, decisions, renames),
// event_controller_closing.cpp (closing) and event_controller_resolve.cpp (Resolve hand-off).
class EventController : public QObject {
  Q_OBJECT

 public:
  // The model's parts the controller works through (each outlives it).
  struct Parts {
    SettingsModel& settings;
    LibraryModel& library;  // the library and the current event
    CardsModel& cards;      // the import's choices: project, two disks, sub-project
    ProjectsModel& projects;
    ImportsModel& imports;  // the jobs, the copy coordinator
    DisksModel& disks;      // mounted volumes and their destinations
    WindowModel& window;    // the screen shown and the messages to the user
    Heartbeat& heartbeat;   // the model's periodic jobs
  };

  // What the controller asks of the rest of the application and of the system; tests put stand-ins here. An absent
  // function does nothing.
  struct Services {
    // This computer's own name, for editorName when the setting is blank.
    std::function<QString()> computerName;
    // Keeps the computer awake while the returned object lives (taken on the pool: the call may block).
    std::function<std::shared_ptr<void>(const QString& reason)> keepAwake;
    // Whether the computer runs on its battery now; absent when that cannot be known.
    std::function<std::optional<bool>()> onBattery;
    // Watches a folder tree; the callback runs on the main thread after changes settle for `latencySeconds`.
    std::function<std::shared_ptr<void>(const QString& path, double latencySeconds, std::function<void()> onChange)>
        watchFolder;
    // Central computer's studio: started once an event turns studio mode on, every followed project synced, the
    // editing stations' exchange shares mounted.
    std::function<void()> startStudio;
    std::function<void()> syncStudioAll;
    std::function<void()> adoptPosteDisks;
    // Central computer: why the editing stations' cards of the project are not all on this computer's disks yet,
    // asked here when a closing starts; the returned check runs on the pool (empty: nothing to wait for).
    std::function<std::function<std::optional<QString>()>(const QString& project)> stationCardsAway;
    // Resolve: installed with its scripting support, the shared project's adaptation of a request, the run of a
    // request (on the pool) and the pending table for a project open elsewhere.
    std::function<bool()> resolveReady;
    std::function<ResolvePrepRequest(const ResolvePrepRequest&)> sharedResolve;
    std::function<ResolvePrepRequest(const ResolvePrepRequest&)> resolveMarks;
    struct ResolveOutcome {
      bool ok = false;
      QString message;  // the reply on success, the French description on failure
      bool otherProjectOpen = false;
    };
    std::function<ResolveOutcome(const ResolvePrepRequest&)> runResolve;
    std::function<void(const ResolvePrepRequest&)> addResolvePending;
  };

  // One journal line; the same JSON form in the journal file and in the central computer's status file.
  using LogEntry = EventLogEntry;

  // File counts of one shooting folder of the event's project ("2-RUSHS/<first folder>" or
  // "7-PHOTOS/BRUTES/<first folder>").
  struct FolderState {
    QString id;
    int files = 0;
    qint64 bytes = 0;
    int onMirror = 0;
    int onArchive = 0;
    friend bool operator==(const FolderState&, const FolderState&) = default;
  };
  // Whether a file counts in a folder's numbers: the clips and photos, as the shot list and triage list them; a
  // clip's XML and the card's own files do not (they are copied all the same).
  static bool countsInFolders(const QString& relativePath);

  struct ClosingResult {
    std::optional<QString> report;  // the end-of-event report written in the project on Travail
    QStringList formatable;
    QStringList notFormatable;
    QMap<QString, EventClosing::Check> checks;  // "Sauvegarde", "Archive"
    friend bool operator==(const ClosingResult&, const ClosingResult&) = default;
  };

  // Space of one event disk: 0 enough room, 1 almost full, 2 full.
  struct DiskSpace {
    QString role;  // "Travail", "Sauvegarde", "Archive"
    QString uuid;
    QString name;
    qint64 free = 0;
    qint64 total = 0;
    qint64 pending = 0;
    std::optional<int> cardsLeft;
    int level = 0;
    friend bool operator==(const DiskSpace&, const DiskSpace&) = default;
  };

  struct Lag {
    int files = 0;
    qint64 bytes = 0;
    friend bool operator==(const Lag&, const Lag&) = default;
  };

  EventController(Parts parts, Services services, QObject* parent = nullptr);
  ~EventController() override;
  EventController(const EventController&) = delete;
  EventController& operator=(const EventController&) = delete;

  // The system seams, replaced one by one by tests before start().
  Services& services() { return services_; }

  // --- Observable state (written only by the controller's operations)
  const QList<EventCard>& cards() const { return cards_; }
  bool mirrorBusy() const { return mirrorBusy_; }
  const std::optional<CopyProgress>& mirrorProgress() const { return mirrorProgress_; }
  const std::optional<Lag>& mirrorLag() const { return mirrorLag_; }
  const QStringList& mirrorModified() const { return mirrorModified_; }
  const QStringList& mirrorDeleted() const { return mirrorDeleted_; }
  const QList<MirrorSync::Diff::Move>& mirrorMoved() const { return mirrorMoved_; }
  const std::optional<QDateTime>& lastMirrorSync() const { return lastMirrorSync_; }
  const QList<FolderState>& folders() const { return folders_; }
  const QSet<QString>& onMirror() const { return onMirror_; }
  const QSet<QString>& onArchive() const { return onArchive_; }
  const QList<LogEntry>& log() const { return log_; }
  bool archiveBusy() const { return archiveBusy_; }
  const std::optional<CopyProgress>& archiveProgress() const { return archiveProgress_; }
  const std::optional<Lag>& archiveLag() const { return archiveLag_; }
  const std::optional<QDateTime>& lastArchive() const { return lastArchive_; }
  const std::optional<QString>& closing() const { return closing_; }
  const std::optional<ClosingResult>& closingResult() const { return closingResult_; }
  const std::optional<qint64>& lastGreen() const { return lastGreen_; }
  void setLastGreen(const std::optional<qint64>& id);  // the dashboard may also write it
  const std::optional<QString>& backupDisk() const { return backupDisk_; }
  // The central computer's backup disk named by its last receipt (editing stations); refresh() follows.
  void setBackupDisk(const std::optional<QString>& name);
  const std::optional<QString>& resolveImportStatus() const { return resolveImportStatus_; }
  // This editor's own folders (of StudioSync::perEditorFolders) that exist on the work disk, and why the others
  // could not be made there.
  const QStringList& editorFolders() const { return editorFolders_; }
  const std::optional<QString>& editorFoldersProblem() const { return editorFoldersProblem_; }
  // Why the shared project's link could not be made at the last preparation for Resolve; none once it was.
  const std::optional<QString>& sharedLinkProblem() const { return sharedLinkProblem_; }
  void setSharedLinkProblem(const std::optional<QString>& problem) { assign(sharedLinkProblem_, problem); }
  const std::optional<EventRecord>& interrupted() const { return interrupted_; }
  // "Plus tard" on the interrupted-copy banner.
  void forgetInterrupted();
  // The last measured space of each event disk, Travail, Sauvegarde, Archive (measured on the pool by checkSpace).
  const QList<DiskSpace>& spaces() const { return spaces_; }

  // --- Derived values
  QString editorName() const;
  std::optional<QString> projectDir(const std::optional<QString>& volumeUUID) const;
  std::optional<VolumeIdentity> volume(const std::optional<QString>& uuid) const;
  // A disk's name as it reads beside the disks plugged now: of two of one name, with the beginning of its UUID.
  QString shownName(const QString& name, const QString& uuid) const;
  std::optional<QString> role(const QString& uuid) const;
  bool mirrorMounted() const;
  bool archiveMounted() const;
  qint64 pendingImportBytes() const;
  bool importRunning() const;
  QString secondCopy() const;
  QString stateText(EventCard::State state) const;
  QString stateText(const EventCard& card) const;
  const std::optional<EventRecord>& event() const;

  // --- Activation, start, cancel
  void activate(const QString& project, const QString& work, const std::optional<QString>& mirror,
                const std::optional<QString>& archive);
  void start();
  // At start-up, the library's open event (or none) taken back with the disks it imports on, then start().
  void resume(const std::optional<EventRecord>& open);
  void cancel();
  void stopStation();
  void releaseStudioMode();
  // The set-up screen's answers while no shoot runs: that screen is made again each time it is shown, and what the
  // user chose on it (the archive disk as much as the others) waits here until a shoot starts.
  struct SetupDraft {
    QString project;
    QString work;
    QString mirror;
    QString archive;
  };
  const std::optional<SetupDraft>& setupDraft() const { return setupDraft_; }
  void keepSetupDraft(const SetupDraft& draft) { setupDraft_ = draft; }

  // --- Journal
  void note(const QString& text, int level);
  void loadLog();

  // --- Disks, space, power
  void volumeMounted(const QString& uuid);
  void volumeUnmounted(const QString& uuid, const QString& name);
  void checkSpace();
  void checkPower();

  // --- Cards
  void refresh();
  void importFinished(const std::optional<ImportJob>& job);

  // --- Copies
  void syncMirror();
  void applyModified(const QStringList& paths);
  void refreshFolders();
  void archiveNow();
  void resumeInterrupted();

  // --- Decisions and renames
  void decide(const QStringList& paths, bool accept);
  void applyMoves();
  void applyArchiveMoves();
  QList<MirrorSync::Diff::Move> pendingArchiveMoves() const;
  void setPendingArchiveMoves(const QList<MirrorSync::Diff::Move>& moves);
  QString archiveMovesKey() const;

  // --- Closing and Resolve
  void close();
  void resolveAutoImport();

  // Test seams: the delays of the engine (stability wait, retry) in milliseconds.
  struct Delays {
    int stableMs = 3000;
    int retryMs = 5000;
    int heartbeatSeconds = 60;
    int watcherLatencyMs = 3000;
  };
  void setDelays(const Delays& delays) { delays_ = delays; }
  const Delays& delays() const { return delays_; }

 signals:
  // Any observed field changed (cards, flags, lags, lists, dates, closing, statuses).
  void changed();
  // Progress of a copy or of the closing: frequent, drawn by the progress rows only.
  void progressChanged();
  void logChanged();
  void foldersChanged();
  void spacesChanged();

 private:
  // Writes a field and tells the observers only when it changed.
  template <typename T>
  void assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    emit changed();
  }

  // The copy pass shared by the mirror, archive and resumed copies (event_controller_mirror.cpp).
  using PathFilter = std::function<bool(const QString&)>;
  using Done =
      std::function<void(const std::optional<MirrorSync::Diff>&, const std::optional<QString>& error, int copied)>;
  void replicate(const EventRecord& ev, const QString& src, const Destination& dest, bool low, const PathFilter& only,
                 std::function<void(const CopyProgress&)> progress, Done done);
  // What holds a copy from src (on the disk of srcUUID) to dest while a clone of either disk is plugged in beside it,
  // from the volumes last read; nothing otherwise. `copy` names the copy held.
  // The disks a click on a copy or a decision waits for, as its sentence names them: « le disque Travail »…
  static QString unpluggedWords(bool workMissing, bool mirrorMissing);
  std::optional<QString> heldForClone(const QString& copy, const QString& srcUUID, const QString& src,
                                      const Destination& dest) const;
  void mirrorDone(const std::optional<MirrorSync::Diff>& diff, const std::optional<QString>& error, int copied);
  void retryMirrorLater();

  // Central computer's set-up and this computer's folders (event_controller.cpp).
  void setUpCentral(const QString& work, const std::optional<QString>& mirror);
  void makeEditorFolders();
  std::optional<QString> logFile() const;  // the journal file of the current event

  // Where a warning goes besides the journal: the sound and a notification at once.
  void warn(const QString& title, const QString& body);

  Parts parts_;
  Services services_;
  Delays delays_;

  QList<EventCard> cards_;
  bool mirrorBusy_ = false;
  std::optional<CopyProgress> mirrorProgress_;
  std::optional<Lag> mirrorLag_;
  // The clone plugged in beside Travail or Sauvegarde last told, so that each pass held for it does not tell it again.
  QString mirrorClone_;
  QStringList mirrorModified_;
  QStringList mirrorDeleted_;
  QList<MirrorSync::Diff::Move> mirrorMoved_;
  std::optional<QDateTime> lastMirrorSync_;
  QList<FolderState> folders_;
  QSet<QString> onMirror_;
  QSet<QString> onArchive_;
  QList<LogEntry> log_;
  bool archiveBusy_ = false;
  std::optional<CopyProgress> archiveProgress_;
  std::optional<Lag> archiveLag_;
  std::optional<QDateTime> lastArchive_;
  std::optional<QString> closing_;
  std::optional<ClosingResult> closingResult_;
  std::optional<SetupDraft> setupDraft_;
  std::shared_ptr<void> watcher_;
  std::shared_ptr<void> sleepToken_;
  bool pendingResync_ = false;
  std::optional<QSet<qint64>> knownFormatable_;
  QMap<QString, int> spaceAlerted_;
  std::optional<qint64> lastGreen_;
  std::optional<QString> backupDisk_;
  qint64 resolveSignature_ = 0;
  bool resolveImporting_ = false;
  std::optional<QString> resolveImportStatus_;
  QStringList editorFolders_;
  std::optional<QString> editorFoldersProblem_;
  std::optional<QString> sharedLinkProblem_;
  bool onBatteryAlerted_ = false;
  // The running copy passes' stop sources, so that a cancel stops them.
  QList<std::stop_source> copyTasks_;
  std::optional<EventRecord> interrupted_;
  QList<DiskSpace> spaces_;
  bool spaceReading_ = false;
  // The journal file the lines of this event go to, found once per start (a same-second twin gets its own).
  std::optional<QString> journalFile_;
  // A pass that ended in an error backs off: the last error logged, so a repeated one is logged once.
  std::optional<QString> lastMirrorError_;
  // The changed files whose last recopy failed, already said: the same ones failing again are not said again.
  QSet<QString> modifiedFailures_;
  // Bumped by every start(): a background result of an older start is dropped.
  quint64 generation_ = 0;

  // Decisions and closing
  // The passes a closing holds back while it verifies; they run once after it when the event goes on.
  enum HeldPass : int { heldMirror = 1, heldArchive = 2 };
  int heldByClosing_ = 0;
  // During a closing: notes the pass and gives true, and the caller returns.
  bool holdForClosing(HeldPass pass);
  // The closing's verification, once the copies running when it was asked have ended.
  void verifyWhenIdle(quint64 run);
  void releaseHeldPasses();
  quint64 closingRun_ = 0;
  std::optional<qint64> closingEvent_;  // the event the running closing is for
  std::optional<std::stop_source> closingStop_;

  // Core: activation, journal, cards
  // The journal's loads and appends, run on the pool one at a time in the order asked, and the file each event's
  // lines go to, known only to those jobs.
  struct JournalState;
  std::shared_ptr<JournalState> journal_;
  void onJournal(std::function<void()> job);
  // The next load is the first of a new event: a file of its plain name is another event's.
  bool freshJournal_ = false;
  // The event whose lines log_ holds, and how many of them were there when the last load was asked: the lines
  // noted while the file is read are kept after the file's.
  std::optional<qint64> logEvent_;
  qsizetype logLoadBase_ = 0;
  quint64 logLoadTicket_ = 0;
  // Only the latest card query is applied.
  quint64 refreshTicket_ = 0;
  void activated(const EventRecord& stored);
  // One disk or two for the imports of the event: two only with a local backup disk and no one-disk-first choice.
  void applyDiskCount(const EventRecord& ev);
  void closeInLibrary(qint64 id);
  // The watcher of the project folder on Travail, when the folder can be watched.
  void watchProject();

  // Disks, space, power
  // A space check asked while a measure runs is run once more after it.
  bool spaceAgain_ = false;
  bool powerReading_ = false;
  // One event disk to measure: its role, its volume and the bytes still to arrive on it.
  struct SpaceTarget {
    QString role;
    VolumeIdentity volume;
    qint64 pending = 0;
    std::optional<qint64> free;  // known at once for a network disk (cached), else read on the pool
    std::optional<qint64> capacity;
  };
  void spaceMeasured(quint64 generation, const QList<SpaceTarget>& read);
  void warnSpace(const DiskSpace& space);
  void powerRead(std::optional<bool> onBattery);

  // Resolve hand-off
  struct ResolveFiles;
  void resolveListed(quint64 generation, const std::shared_ptr<ResolveFiles>& files);
  void resolveSettled(quint64 generation, const std::shared_ptr<ResolveFiles>& files);
  void resolveRan(quint64 generation, const std::shared_ptr<ResolveFiles>& files, const Services::ResolveOutcome& out);

  // Mirror copies
  // The Sauvegarde side idle again: the flag down, the progress gone.
  void mirrorIdle();
  // The wait before the next pass after one that ended in an error or whose changed files could not be recopied,
  // doubled each time up to the heartbeat's period; 0 once a pass ends without either.
  int mirrorBackoffMs_ = 0;
  // Only the latest retry asked for runs.
  quint64 mirrorRetryTicket_ = 0;
  // Only the latest folder count is applied.
  quint64 foldersTicket_ = 0;
  // The copy passes and changed-files jobs still on the pool use the model's copy coordinator: when the controller
  // goes, they are asked to stop and waited for, so that none outlives the parts it works through.
  class PoolJobs {
   public:
    struct State;
    PoolJobs();
    ~PoolJobs();
    PoolJobs(const PoolJobs&) = delete;
    PoolJobs& operator=(const PoolJobs&) = delete;
    // Taken on the main thread when a job starts; the job's Leave gives it back when its pool work ends.
    std::shared_ptr<State> enter(const std::stop_source& stop);
    struct Leave {
      std::shared_ptr<State> state;
      std::stop_source stop;
      ~Leave();
    };

   private:
    std::shared_ptr<State> state_;
  };
  PoolJobs poolJobs_;
  // Files read again after a stopped pass and found unlike their card: not read at every pass.
  std::shared_ptr<struct CheckedFiles> checkedFiles_;
  // Changed files whose Travail copy still matches its card: they wait for the user's decision.
  QSet<QString> modifiedForUser_;
  // Changed files settled by their dates while Travail no longer matched their card: neither disk holds the card's
  // bytes there now, so their cards are not to be formatted. Kept for the event they were found in.
  std::optional<qint64> unlikeEvent_;
  QSet<QString> unlikeTheirCard_;
};
