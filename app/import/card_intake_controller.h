#pragma once

#include "app/cards/detected_card.h"
#include "app/disks/disk_activity.h"
#include "app/model/card_choices.h"
#include "core/copy/card_queue.h"
#include "core/copy/verified_copier.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"
#include "common/cache_key.h"
#include "core/ingest/destination_problem.h"
#include "core/ingest/media_probe.h"
#include "core/ingest/project_match.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

class CardsModel;
class DisksModel;
class ImportsModel;
class LibraryModel;
class Notifier;
class ProjectsModel;
class SettingsModel;
class WindowModel;

// A card from its mounting to its place in the card queue: inspection and probing, which card is shown, the plan
// of the shown card and what blocks it, the project index the plan matches against, the archive station's road,
// withdrawing and resuming queued cards, and ejecting disks. Lives on the main thread, owned by the model for the
// whole run; only inspections, index builds, unmounts and open-file listings run off it.
class CardIntakeController : public QObject {
  Q_OBJECT

 public:
  using Ejector = std::function<void(const QString& mountPoint)>;  // throws VantelError when it stays mounted

  // The model's parts the controller reads and changes (each outlives it).
  struct Parts {
    SettingsModel& settings;  // the settings, this computer's name in an event
    LibraryModel& library;    // the library and the running event
    CardsModel& cards;        // the card shown, the waiting ones and the user's choices for it
    ProjectsModel& projects;  // the folders remembered for a project
    ImportsModel& imports;    // the queue, the jobs, the stopped and resumed entries, the copies under way
    DisksModel& disks;        // mounted volumes, the ejections and the import's destinations
    WindowModel& window;      // the messages to the user
  };

  // What the controller asks of the rest of the application: the import road, the disk services, the preview
  // player and the window; tests put stand-ins here. An absent function does nothing: enqueue refuses,
  // diskCheckRunning says no, the others answer nothing.
  struct Services {
    // The import road: true when the card was queued with the entry's choices; else the reasons are left in the
    // imports part (lastEnqueueProblems, lastEnqueueNothingToCopy).
    std::function<bool(const DetectedCard& card, const CardQueue::Entry& entry)> enqueue;
    // The long disk jobs running now.
    std::function<DiskActivity()> diskActivity;
    // The cached free space of a network volume; nothing when unknown.
    std::function<std::optional<qint64>(const VolumeIdentity& volume)> networkFreeSpace;
    // Wakes the sleeping disks that are not mounted, then runs the action.
    std::function<void(const QString& reason, std::function<void()> action)> withNightDisk;
    // The scans waiting for their turn, and the running scan of a volume stopped (the disk services').
    std::function<QList<VolumeIdentity>()> queuedScans;
    std::function<void(const QList<VolumeIdentity>& disks)> setQueuedScans;
    std::function<void(const QString& uuid)> cancelScan;
    // The mounted volumes read again from the system (in the background; the disks part takes them).
    std::function<void()> refreshVolumes;
    // Whether a full re-read of the disk runs and has no report yet; and starting one.
    std::function<bool(const QString& uuid)> diskCheckRunning;
    std::function<void(const VolumeIdentity& disk)> verifyDisk;
    // The file the shared preview player plays; stopping it (paused, its item removed and forgotten).
    std::function<std::optional<QString>()> sharedPlayerFile;
    std::function<void()> stopSharedPlayer;
    // A new card is shown and the settings ask for the menu-bar panel.
    std::function<void()> openMenuBarPanel;
    // The card and the choices the import road plans a queued entry with: a card taken up again is planned with
    // them on the pool before it is queued. Without it the road plans the card itself, on this thread.
    std::function<std::pair<DetectedCard, CardChoices>(const DetectedCard& card, const CardQueue::Entry& entry)>
        entryPlan;
  };

  CardIntakeController(Parts parts, Services services, QObject* parent = nullptr);
  // Inspection probes through this probe instead of the outside tools; for tests.
  CardIntakeController(Parts parts, Services services, std::shared_ptr<const MediaProbe> probe,
                       QObject* parent = nullptr);
  ~CardIntakeController() override;
  CardIntakeController(const CardIntakeController&) = delete;
  CardIntakeController& operator=(const CardIntakeController&) = delete;

  // Routes the actions of the user's notifications from `notifier` to the model. Once, at start-up.
  void startNotifier(Notifier& notifier);

  // --- Inspection
  // Inspects a mounted volume (folder false) or a chosen folder in the background, then shows, queues or
  // archives the card. Returns at once.
  void inspectCard(const QString& path, bool folder);
  const QStringList& stationReading() const { return stationReading_; }

  // --- Presentation and queueing
  void present(const DetectedCard& card);
  void showNextCard();
  // The shown card waits behind the others and the next one is shown; nothing of it is lost.
  void skipCard();
  void updateDetected(const QString& volumePath, const std::function<void(DetectedCard&)>& change);
  void startImport();
  void resumeLater(const DetectedCard& card, const CardQueue::Entry& entry);
  void retryBlockedResumes();
  struct Blocked {
    DetectedCard card;
    CardQueue::Entry entry;
    QString cardUUID;  // the volume UUID of the card read, empty when unknown
  };
  const QMap<QString, Blocked>& resumeBlocked() const { return resumeBlocked_; }
  // Cards plugged back whose stopped import resumes once they are read again: card path -> card name. Until then
  // they are neither shown nor copied, and the screen names them instead of asking for a card.
  const QMap<QString, QString>& resumeReading() const { return resumeReading_; }

  // --- Withdrawing and resuming
  void removeFromQueue(const QUuid& job);
  void resumeImport(const QUuid& job);
  // The job panel's "Réessayer avec cette carte": the job's card comes back on screen for a new import, with the
  // project, names, disks and card options the job had.
  void retryCard(const QUuid& job);
  // The "Vérifier maintenant" action: the first known disk with exactly that UUID.
  void verifyFromNotice(const QString& diskUUID);

  // --- Plan of a card
  // What a plan is made of, read from the model on the main thread; planning from it may run on any thread.
  struct PlanInputs {
    DetectedCard card;
    std::optional<ProjectName> project;
    bool event = false;
    bool archiveStation = false;
    QString camera;
    QString operatorName;
    QString suffix;
    QString videoTemplate;
    QString photoTemplate;
    std::optional<Destinations> destinations;
    QSet<QString> held;  // project folders that running imports write into
    // Project folder name + "/" + a target that a running import will write: not yet on the disk, already taken.
    QSet<QString> heldTargets;
    bool rename = false;
    QString renamePattern;
    int renameStart = 1;
    int renameDigits = 3;
    bool rawOnly = false;
    std::optional<ProjectMatch::Index> index;
    // With the disk check, the card files that earlier imports copied are read from the card to be compared with
    // their copies; off, only those read already count (the review leaves the reading to readKnownFiles).
    bool readCard = true;
  };
  // What stands in the way of an import, read on the main thread; the checks of the disks run anywhere.
  struct BlockerInputs {
    std::optional<Destinations> destinations;
    bool twoDisks = false;
    bool archiveStation = false;
    bool workDisksKnown = false;
  };
  // The shown card as its screens draw it: its plan, what blocks it, the destinations' problems, the warnings and
  // how many disks already hold it whole. Computed off the main thread; `key` names the inputs it was made from.
  struct Review {
    CacheKey key;
    QUuid card;
    std::optional<IngestPlan> plan;
    QStringList blockers;
    QList<DestinationProblem> diskProblems;
    QStringList warnings;
    std::optional<int> savedCopies;
    std::optional<IngestPlan> importPlan;  // the plan with the disks checked, as an import of the card would run
    // The card-relative paths of the files the disks already hold, from the plan of the whole card (its selection
    // left out) with the disks checked.
    std::optional<QStringList> savedWhole;
    // The files of that plan the project already holds, their samples read from this card being the project file's
    // (a name and a size say nothing).
    QStringList inProjectWhole;
    // What it was made from besides its key: the library's count of file writes when it started, and the card's
    // listing (shared with the card, so an unchanged listing is the same list).
    quint64 fileWrites = 0;
    QList<CardFile> files;
  };

  std::optional<IngestPlan> plan(const DetectedCard& card, bool checkDisk = false);
  std::optional<IngestPlan> computePlan(const DetectedCard& card, bool checkDisk);
  // The same with a card's own choices (a queued card's) in place of the shown card's.
  std::optional<IngestPlan> computePlan(const DetectedCard& card, bool checkDisk, const CardChoices& choices);
  // The plan made ready off the main thread ("Importer", a card taken up again) for the card being queued, taken
  // once by the import road, and only when it was made for these choices and the destinations they lead to now
  // (the outer optional: whether one is ready; the inner one: none when the card cannot be planned).
  std::optional<std::optional<IngestPlan>> takePreparedPlan(const DetectedCard& card, const CardChoices& choices);
  // What blocks that plan once taken, its resumed targets put in, with nothing to copy a problem; checked where it
  // was made. None when no such plan was taken.
  std::optional<QStringList> preparedBlockers(const DetectedCard& card, const CardChoices& choices) const;
  // Whether each of these destinations still lies on the mount that held it where that plan was made; none when
  // the plan was made for others.
  VerifiedCopier::Presence preparedPresence(const DetectedCard& card, const Destinations& destinations) const;
  // "Importer" was pressed and the card's plan is being made ready in the background; the card is queued after.
  bool preparingImport() const { return preparing_.has_value(); }
  // Whether each file the plan calls saved still is so on every destination: its copy there, at its size, verified
  // against the digest of the card's bytes read so far. Reads the disks.
  static bool stillSaved(const IngestPlan& plan, const PlanInputs& in);
  PlanInputs planInputs(const DetectedCard& card) const;
  PlanInputs planInputs(const DetectedCard& card, const CardChoices& choices) const;
  // The plan itself; touches the disks (folders taken, renamed targets, and with checkDisk the copies and the
  // project's files). `skippedNumbers` receives the rename numbers already taken on the work disk; `sameInProject`,
  // with checkDisk, the card-relative paths of the files whose samples read from the card are the project file's.
  static std::optional<IngestPlan> planFrom(const PlanInputs& in, bool checkDisk, QList<int>* skippedNumbers = nullptr,
                                            QSet<QString>* sameInProject = nullptr);
  BlockerInputs blockerInputs() const;
  BlockerInputs blockerInputs(const CardChoices& choices) const;
  static QStringList blockersFrom(const BlockerInputs& in, const IngestPlan& plan,
                                  const std::optional<DetectedCard>& card, bool nothingToCopyIsProblem);
  // The first problem of a destination for the plan. Room is asked only for what the copier will write there: a
  // copy whose target already lies on that disk at the card file's size is checked in place, not written again (a
  // resumed card). Those targets are looked at only when the whole plan does not fit. The room promised to the
  // copies running now counts as taken, as their start counts it.
  static std::optional<DestinationProblem> destinationProblem(const Destination& destination, const IngestPlan& plan);

  // How many physical disks hold the whole card, from its plan with the disks checked and its selection left out;
  // none when something is still to copy, or when folders of the card could not be read.
  static std::optional<int> savedOn(const DetectedCard& card, const std::optional<IngestPlan>& checkedWhole,
                                    const std::optional<Destinations>& destinations);

  // The last review of the shown card; when the card or the choices it depends on changed since, a new one is
  // computed in the background and reviewChanged tells when it is there. Before the first one, nothing.
  const Review& review(const DetectedCard& card);
  const Review& lastReview() const { return review_; }
  // What the last review, when it is of the card as it is now, says the disks already hold of the whole card
  // (card-relative paths); none until that review is made.
  std::optional<QStringList> savedOnDisks(const DetectedCard& card) const;
  // The files of the card the project holds by that review's reading of them; empty until it is made.
  QStringList inProjectOnDisks(const DetectedCard& card) const;
  // A review is being computed, or the last one is not for the current choices.
  bool reviewing() const { return reviewBusy_ || reviewPending_ || preparing_; }
  static constexpr std::chrono::seconds savedFresh{20};
  // Test hook: plans computed on the main thread since the start.
  static int plansOnMainThread();
  bool rawOnly(const DetectedCard& card) const;
  // The shown card's raw choice; its camera keeps it for its next cards.
  void setRawOnly(bool on);
  void setFolder(const QString& folder, bool photos);
  QString subfolderName() const;
  void setSubfolderName(const QString& name);
  void setByDay(bool on);
  const QList<int>& renameTaken() const { return renameTaken_; }
  static constexpr int planMemoLimit = 8;

  // --- Blockers and space warnings
  QStringList blockers(const IngestPlan& plan, const std::optional<DetectedCard>& card, bool nothingToCopyIsProblem);
  QStringList blockers(const IngestPlan& plan, const DetectedCard& card, bool nothingToCopyIsProblem,
                       const CardChoices& choices);
  QStringList spaceWarnings(const IngestPlan& plan);
  // Warnings that let the import start: two copies asked for on one physical disk.
  QStringList diskWarnings() const;
  static QStringList diskWarningsFrom(const std::optional<Destinations>& destinations, bool twoDisks);
  static QString describe(const DestinationProblem& problem);

  // --- Import base and keywords
  QStringList projectSubfolders(const QString& project, const QStringList& path) const;
  QStringList projectBaseChoices(const QString& project) const;
  void setImportBase(const QString& base);
  int projectMediaCount(const QString& project, const QStringList& path) const;
  QStringList existingRushFolders(const QString& folder) const;
  QList<QPair<QString, int>> autoKeywords(const DetectedCard& card) const;

  // --- Project index
  std::optional<ProjectMatch::Index> projectIndex(const QString& project, bool wait);
  // Answered from what was last read; the first question for a project is answered in the background (false until
  // then, and indexTickChanged tells when it is known).
  bool projectHasPhotoFolders(const QString& project);
  // The photo day folders of a project folder, Capture One's own folder left out; reads the disk.
  static bool hasPhotoFolders(const QString& projectDir);
  // The card's files found in the selected project's index by name and size, in two halves: what the look-up needs,
  // read on the main thread, and the answer made from it on any thread (a card of many files takes long to match).
  struct FoundInputs {
    DetectedCard card;
    std::optional<QString> project;
    std::optional<ProjectMatch::Index> index;
  };
  FoundInputs foundInputs(const DetectedCard& card);
  static QHash<QString, QString> foundFrom(const FoundInputs& in);
  QStringList projectFolders(const std::optional<DetectedCard>& card);
  int indexTick() const { return indexTick_; }
  const QSet<QString>& indexing() const { return indexing_; }
  static constexpr std::chrono::seconds indexFresh{60};
  static constexpr std::chrono::seconds photoFoldersFresh{30};
  // A project index read at `read` still answers at `now`; one dated ahead of the clock (it was set back) does not.
  static bool indexStillFresh(const QDateTime& read, const QDateTime& now) {
    return read <= now && read.secsTo(now) < indexFresh.count();
  }

  // --- Archive station and archive reminders
  // The card queued for the station's project, planned on the pool; one the road does not queue is then said
  // archived or not.
  void stationArchive(const DetectedCard& card);
  void checkArchiveReminders();

  // --- Ejecting
  void eject(const QUuid& job);
  // Asynchronous: `done` runs on the main thread once the ejection is over (at once after a refusal).
  void ejectDisk(const VolumeIdentity& volume, std::function<void()> done = {});
  std::optional<QString> ejectRefusal(const VolumeIdentity& volume) const;
  // The disk's name in what is said of it: with the beginning of its UUID while another plugged disk has its name.
  QString shownName(const VolumeIdentity& volume) const;
  bool copyRunningExceptReading() const;
  void stopPlayer(const QString& volumePath);
  // The sorted names of the processes holding files open on the disk mounted there (the application's own helpers
  // named as the application), absent when that could not be found out; `answer` runs on the main thread.
  void appsUsing(const QString& volumePath, std::function<void(std::optional<QStringList>)> answer);
  static QString ejectFailure(const QString& volumeName, const std::optional<QStringList>& processes);
  // Whether the volume is being ejected by the button road.
  bool ejecting(const QString& uuid) const;
  static constexpr int ejectAttempts = 10;

  // Test hooks: the ejection itself, the wait between two attempts, and the clock of the caches.
  void setEjector(Ejector ejector) { ejector_ = std::move(ejector); }
  void setEjectRetryInterval(std::chrono::milliseconds interval) { ejectRetry_ = interval; }
  void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

 signals:
  void stationReadingChanged();
  void indexTickChanged();
  void renameTakenChanged();
  void ejectingChanged();
  void reviewChanged();
  void resumeBlockedChanged();
  void resumeReadingChanged();

 private:
  struct Memo {
    QDateTime date;
    ProjectMatch::Index index;
    bool told = false;       // indexTickChanged said it
    quint64 generation = 0;  // which index kept this is: each one kept has a new one
  };
  struct PhotoMemo {
    QDateTime date;
    bool has = false;
  };

  // Whether an import other than `job` waits for or copies the card at that place; said on screen when one does.
  bool copiedElsewhere(const QString& cardPath, const QUuid& job);
  // Whether a job's card is the card at that place: the same mount, or another mount of the same volume (the card
  // on a second reader, or its clone). From the mounted volumes already read: no disk is asked.
  bool sameCard(const std::optional<QString>& jobCard, const QString& cardPath) const;
  // Whether an unfinished import copies or waits to copy that card into that project; said on screen when one does.
  bool copiedIntoProject(const DetectedCard& card, const QString& project);
  // The same, unsaid.
  bool importsIntoProject(const DetectedCard& card, const QString& project) const;
  // Whether the card mounted at that place is a held resumption's own card: held, being tried again, or taken up
  // from the hold and not over. It is no new card.
  bool heldHere(const QString& cardPath) const;
  void endResumeReading(const QString& cardPath);
  // The held resumptions that waited for an import of their card into their project taken up once it is over.
  void takeUpAfterImports();
  // The volume UUID of what is mounted at that place, from the mounted volumes already read; empty when unknown.
  QString uuidAt(const QString& root) const;
  // The same volume's name (its label read at mount); empty when unknown.
  QString nameAt(const QString& root) const;
  // What is mounted at that place, among the mounted volumes already read.
  std::optional<VolumeIdentity> mountedAt(const QString& root) const;
  // Whether the card mounted at that place takes up the import resumed there: not another card of the same name.
  bool resumesHere(const QString& cardPath) const;
  // Inspection, on the main thread.
  void notACard(const QString& path, bool folder, const std::optional<QString>& readError = std::nullopt);
  void cameraFound(const QString& path, const QString& camera);
  // Queues a card with its entry again; a refusal goes to resumeLater. `then` is told whether it was queued.
  void takeUp(const DetectedCard& card, const CardQueue::Entry& entry, std::function<void(bool)> then = {});
  // The import road's plan of the card for the entry made on the pool, then the card queued with it on this
  // thread; `then` is told whether it was queued. `importing`: the road of "Importer", whose preparation ends then.
  // `oncePerCard`: a plan with files to copy is not queued while another import copies that card into its project;
  // that is said on screen and `then` is not called.
  void enqueuePlanned(const DetectedCard& card, const CardQueue::Entry& entry, std::function<void(bool)> then,
                      bool importing = false, bool oncePerCard = false);
  struct PrepareJob;
  struct PrepareDone;
  // On the pool: the plan, then what the road checks next.
  static PrepareDone planPrepared(PrepareJob& job);
  static PrepareDone runPrepare(PrepareJob job);
  // A card's plan made ready on the pool, and what it was made for.
  struct Prepared {
    QUuid card;
    CardChoices choices;                       // the road's
    std::optional<Destinations> destinations;  // where they led: what the blockers and the mounts were checked on
    std::optional<QString> project;            // the plan's own project and destinations
    std::optional<Destinations> planDestinations;
    std::optional<IngestPlan> plan;
    bool taken = false;
    QStringList problems;
    VerifiedCopier::Presence present;
  };
  // The card and the choices the import road plans and checks the entry with now.
  std::pair<DetectedCard, CardChoices> roadPlan(const DetectedCard& card, const CardQueue::Entry& entry) const;
  // The job made ready on the pool, then the card queued with it on this thread when the road's choices and their
  // destinations are still those it was made for; else planned again for the new ones.
  void runPrepared(const DetectedCard& card, const CardQueue::Entry& entry, PrepareJob job,
                   std::function<void(bool)> then, bool importing, bool oncePerCard = false);
  bool preparedFor(const Prepared& prepared, const DetectedCard& card, const CardChoices& choices) const;
  // The blocked resumptions whose card is still there taken up, one after the other in their order.
  void retryBlocked(QList<Blocked> left);
  // The same once the card's files that the library holds verified copies of, in the entry's project, are read
  // from the card (in the background): a copy that had ended before a quit is then found whole and said done,
  // not planned again in full.
  void takeUpAfterReading(const DetectedCard& card, const CardQueue::Entry& entry);
  void probeEnded(const DetectedCard& card, bool station);
  // The archive station's card the import road did not queue: archived when nothing was new, else not.
  void stationRefused(const DetectedCard& card, const CardQueue::Entry& entry);

  // Plan helpers.
  std::optional<QString> currentProject() const;  // the event's project, else the selected one
  CacheKey planMemoKey(const DetectedCard& card, bool indexDate = true) const;
  // The project's folder on the work disk, named without looking at the disk.
  std::optional<QString> projectFolderOnWork(const QString& project) const;
  // The cached index of that folder; a missing or old one is rebuilt in the background.
  std::optional<ProjectMatch::Index> cachedIndex(const QString& folder);
  // Keeps `index` as the folder's, read now, under a new generation.
  void keepIndex(const QString& folder, ProjectMatch::Index index, bool told = false);
  // The order a file browser shows: case-blind, runs of digits by value.
  static QStringList browserOrder(QStringList names);

  // The review's key: the plan's inputs, the room other copies hold on the disks and the minute of the disk checks.
  CacheKey reviewKey(const DetectedCard& card) const;
  // The shown card reviewed again when the room promised to running copies has changed since the last look.
  void followHeldRoom();
  // The shown card reviewed again once its last review is older than savedFresh, though nothing else moved on
  // screen: a card file changed on the card since it was read is then seen.
  void followSavedTurn();
  // The finished imports of the card still plugged in follow its last review: one that finds files of the card not
  // saved takes back their invitation to format it, until the card is saved again or leaves.
  void followCardJobs();
  void startReview(const DetectedCard& card, const CacheKey& key);
  // Reads from the card, in the background, the files of the shown card that earlier imports of its project
  // copied, so that the next review can tell which of them are saved; the review is made again when it is done.
  void readKnownFiles(const DetectedCard& card);
  // The card's files that copies in the project carry a digest for, not yet read from the card: the ones a read
  // can find saved.
  static QList<CardFile> filesToCompare(const DetectedCard& card, const QString& project);
  // Reads them from the card, in the background, then runs done on this thread.
  void readFromCard(const DetectedCard& card, QList<CardFile> files, std::function<void()> done);
  // The project's index for a plan, from the cache while it is fresh; else the folder to index again (none when
  // the plan has no project folder on the work disk to match).
  std::optional<QString> takeCachedIndex(PlanInputs& plan) const;
  quint64 fileWrites() const;
  // The last review's import plan may stand for the card as it is now: same card, choices, listing and library.
  bool reviewStillHolds(const DetectedCard& card) const;
  // The card's plan made ready off the main thread, then the card queued with it.
  void prepareImport(const DetectedCard& card, const CardQueue::Entry& entry);

  // Ejection.
  void ejectAttempt(const VolumeIdentity& volume, int attempt, const std::function<void()>& done);
  void ejectEnded(const VolumeIdentity& volume, const std::function<void()>& done);

  QDateTime now() const { return now_(); }

  // The import road, through the service.
  bool enqueue(const DetectedCard& card, const CardQueue::Entry& entry);

  Parts parts_;
  Services services_;
  std::shared_ptr<const MediaProbe> probe_;
  QStringList stationReading_;
  QMap<QString, Blocked> resumeBlocked_;
  QMap<QString, QString> resumeReading_;
  QHash<QString, QString> retryingBlocked_;  // card path -> card UUID of a held resumption being tried again
  // Card path -> the job of the resumption taken up from the hold, and its card's UUID.
  QHash<QString, std::pair<QUuid, QString>> takenUpFromHold_;
  QSet<QString> heldForImport_;                   // held card paths waiting for an import of that card to end
  QMap<QString, CardQueue::Entry> retryChoices_;  // by card path, until that card is shown
  QSet<QString> retryReading_;                    // card paths a retry reads, until the reading answers
  QHash<QString, QString> resumedCards_;          // card path -> the volume UUID of the card a resume waits for
  QHash<CacheKey, std::optional<IngestPlan>> planMemo_;
  QList<int> renameTaken_;
  QHash<QString, Memo> projectIndexCache_;
  quint64 indexGenerations_ = 0;
  QSet<QString> indexing_;
  int indexTick_ = 0;
  QHash<QString, PhotoMemo> photoFoldersMemo_;
  Review review_;
  bool reviewBusy_ = false;     // one review in the background at a time
  bool reviewPending_ = false;  // asked for while one ran: another follows it
  // Off once the card whose review runs has left the screen: the review then stops between its plans.
  std::shared_ptr<std::atomic<bool>> reviewWanted_;
  quint64 reviewGeneration_ = 0;
  std::optional<QUuid> preparing_;     // the card whose import is being made ready
  std::optional<Prepared> prepared_;   // while that card is queued
  std::function<void()> afterReview_;  // a preparation waiting for the review under way to end
  QSet<QUuid> readingCards_;           // cards whose known files are being read
  QSet<QString> archiveReminded_;
  Ejector ejector_;
  // Asked when the controller goes (the application quits): the inspections under way and the card's hash reads
  // stop at their next file; neither is waited for.
  std::stop_source stop_;
  std::chrono::milliseconds ejectRetry_{2000};
  // While copies run, their promises are looked at now and then: one starting promises its room only once it has
  // begun, after the copies listed have changed.
  QTimer heldRoomWatch_;
  quint64 promisesSeen_ = 0;
  QTimer savedWatch_;
  qint64 savedTurn_ = 0;
  std::function<QDateTime()> now_ = [] { return QDateTime::currentDateTimeUtc(); };
};
