#pragma once

#include "platform/async.h"
#include "app/import/card_import.h"
#include "app/cards/detected_card.h"
#include "app/cards/import_job.h"
#include "app/editing/editing_apps.h"
#include "app/import/stop_answer.h"
#include "app/cards/user_notices.h"
#include "app/model/card_choices.h"
#include "common/cache_key.h"
#include "core/copy/verified_copier.h"
#include "core/ingest/ingest_plan.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

class CardsModel;
class DisksModel;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
class ThumbnailGenerator;

// The road of a card from the import button to its closing: queueing with the card's choices, the start of the
// copy, and the import run itself. Lives on the main thread, owned by the application model for the whole run.
// Each import is one worker thread; it waits for its queue turn and its copy turn there, and every change the
// screens see is made on the main thread.
class ImportController : public QObject {
  Q_OBJECT

 public:
  // The model's parts the controller works through (each outlives it).
  struct Parts {
    SettingsModel& settings;
    LibraryModel& library;    // the library, its index version and the running event
    CardsModel& cards;        // the card shown, the cards waiting and the user's choices for the card
    ProjectsModel& projects;  // the projects' folders and lists
    ImportsModel& imports;    // the queue, the jobs and the copy coordinator
    DisksModel& disks;        // the mounted volumes, the work and backup disks and their destinations
    EditingApps& apps;        // what the hand-offs prepare; used from the workers too
  };

  // What the controller asks of the rest of the application; tests put stand-ins here. An absent function does
  // nothing (no plan, no blockers, not raw only, no thumbnails).
  struct Services {
    // The card intake's planning of a card with the given choices, its reasons not to import, and the eject of a
    // finished job's card.
    std::function<std::optional<IngestPlan>(const DetectedCard& card, bool checkDisk, const CardChoices& choices)>
        computePlan;
    std::function<QStringList(const IngestPlan& plan, const DetectedCard& card, bool nothingToCopyIsProblem,
                              const CardChoices& choices)>
        blockers;
    // Whether each destination still lies on the mount that held it, as looked at where the card's plan was made
    // ready; none: looked at when the import's thread starts.
    std::function<VerifiedCopier::Presence(const DetectedCard& card, const Destinations& destinations)> presence;
    std::function<bool(const DetectedCard& card)> rawOnly;
    std::function<void(const QUuid& job)> eject;
    // The library thumbnails' generator, used from the import's workers; none: no import thumbnails.
    std::function<std::shared_ptr<const ThumbnailGenerator>()> thumbnails;
    // The reactions of the event, the studio, the describer and the tester journal to an import.
    std::function<void()> eventCheckSpace;
    std::function<void(const std::optional<ImportJob>& job)> eventImportFinished;
    std::function<void(const QString& project, const QString& workUUID)> studioImportFinished;
    std::function<void()> describerImportFinished;
    std::function<void()> describerKick;
    std::function<void(int files, qint64 bytes, int seconds, bool ok)> journalImportFinished;
  };

  ImportController(Parts parts, Services services, QObject* parent = nullptr);
  // Stops the imports still running (their queue entries stay for the next launch) and waits for them.
  ~ImportController() override;
  ImportController(const ImportController&) = delete;
  ImportController& operator=(const ImportController&) = delete;

  // The seams, replaced one by one by tests before the first import.
  Services& services() { return services_; }

  // The queue road: the card is planned and started with the entry's choices; the shown card's stay as they are.
  bool enqueue(const DetectedCard& card, const CardQueue::Entry& entry);
  // The entry's choices over the shown card's: another project than the shown one comes with its own disks, as
  // choosing it on screen does outside an event (DisksModel::followProjectChoice).
  static CardChoices entryChoices(const CardChoices& shown, const CardQueue::Entry& entry, bool inEvent);
  // The card and the choices the queue road plans and copies an entry with: the entry's selection, clock and raw
  // choice on the card, its choices over the shown ones.
  std::pair<DetectedCard, CardChoices> entryPlan(const DetectedCard& card, const CardQueue::Entry& entry) const;
  // A resumed import files the card where the attempt it takes up did (the entry's targets).
  static void keepResumedTargets(IngestPlan& plan, const CardQueue::Entry& entry);
  std::optional<IngestPlan> diskCheckedPlan(const DetectedCard& card);
  std::optional<int> savedCopies(const DetectedCard& card);
  std::optional<QDateTime> queueFinish() const;

  // The one-at-a-time turn of the hand-offs to the editing applications, first come first served: `granted` runs
  // on the main thread once the caller holds the turn; the holder gives it back with releaseAppTurn.
  void acquireAppTurn(std::function<void()> granted);
  void releaseAppTurn();
  bool appBusy() const { return appBusy_; }

  // The copy notices of a job, and the finish time of a planned import.
  void progressNotice(const QUuid& job);
  std::optional<QDateTime> estimatedFinish(const IngestPlan& plan) const;

  // The job panel's Resolve retry, and the wait for a library the user adds in Resolve.
  void retryResolve(const QUuid& job);
  // Runs one Resolve preparation off the main thread; `done` gets its outcome on the main thread, unless the
  // controller goes away first.
  void runResolve(const ResolvePrepRequest& request, std::function<void(const EditingApps::ResolveOutcome&)> done);
  void waitForLibrary(const QUuid& job, const QString& path);

  // Workers still running: imports (their hand-offs included), Resolve retries and library waits.
  int workers() const;

  // The wait between two looks at Resolve's library list (5 seconds; tests shorten it).
  void setLibraryCheckInterval(std::chrono::milliseconds interval) { libraryCheck_ = interval; }
  // Hooks every later card copy gets (tests use them to pull a disk or a card away at a chosen file).
  void setCopyHooks(VerifiedCopier::Hooks hooks) { copyHooks_ = std::move(hooks); }

 signals:
  // The worker of an import returned.
  void importEnded(const QUuid& job);

 private:
  struct Stopped {};  // the controller is going away

  std::optional<IngestPlan> computePlan(const DetectedCard& card, const CardChoices& choices) const;
  bool startCopy(const DetectedCard& card, const CardQueue::Entry& entry, CardChoices choices);
  // An entry the last run left in the queue file whose card is already whole on its disks: its copy had ended
  // before the quit. It is shown finished, with the card's verdict, and leaves the queue. False when it is not such
  // an entry.
  bool finishedBefore(const DetectedCard& card, const CardQueue::Entry& entry, const IngestPlan& plan,
                      const QStringList& problems, const CardChoices& choices);
  CardImport makeImport(const DetectedCard& card, const IngestPlan& plan, const QUuid& id, const Destinations& dests,
                        const VolumeIdentity& work, const std::optional<VolumeIdentity>& backup,
                        const CardChoices& choices);

  // Worker side.
  void runCardImport(const CardImport& card, const std::stop_token& stop);
  // `carried` receives the progress bytes found already copied by an earlier run, which this run did not move.
  QList<CopyResult> copyCard(const CardImport& card, const QDateTime& asked, const VerifiedCopier::Presence& present,
                             std::stop_token stop, qint64& carried);
  // The card's facts with the clock correction shown last; `read` receives the files a tool read.
  QHash<QString, MediaInfo> finalInfos(const CardImport& card, std::stop_token stop, QSet<QString>& read);
  void cardStopped(const CardImport& card, const QDateTime& started);
  // Starts a worker kept by the controller, so that going away stops and waits for it.
  void startWorker(std::function<void(std::stop_token)> work);
  void prepareApps(const CardImport& card, const QList<CopyResult>& results,
                   const std::optional<ResolvePrepRequest>& request, const std::stop_token& stop);
  // The photos and videos an import verified: their targets in the project (the plan's own strings, shared), the
  // project's library path on the work disk, and where that disk is mounted.
  struct ThumbnailWork {
    QString volume;
    QString root;
    QString prefix;
    QStringList targets;
  };
  static ThumbnailWork thumbnailWork(const CardImport& card, const QList<CopyResult>& results);
  void importThumbnails(const ThumbnailWork& work, const std::stop_token& stop);

  // Main-thread side.
  void cardFinished(const CardImport& card, const QList<CopyResult>& results, const CardVerdict& verdict,
                    const std::optional<qint64>& ingest, const std::optional<QString>& report,
                    const std::optional<ResolvePrepRequest>& request, double speed, double moved);
  // `message` and `notice` tell what stopped the import (made on the worker from its error).
  void importStoppedOnScreen(const CardImport& card, const QString& message, const UserNotice& notice);
  std::optional<ImportJob> job(const QUuid& id) const;
  void changeJob(const QUuid& id, const std::function<void(ImportJob&)>& change);

  // Runs fn on the main thread and waits for it; throws Stopped when the controller goes away first.
  template <typename F>
  auto onMain(std::stop_token stop, F fn) -> decltype(fn());
  // Waits for a one-shot answer given on the main thread.
  template <typename T>
  T await(std::stop_token stop, StopAnswer::Future<T> future);

  Parts parts_;
  Services services_;
  bool appBusy_ = false;
  std::deque<std::function<void()>> appWaiters_;
  struct Memo {
    QDateTime date;
    std::optional<IngestPlan> plan;
  };
  QHash<CacheKey, Memo> diskPlanMemo_;
  std::chrono::milliseconds libraryCheck_{5000};
  std::optional<VerifiedCopier::Hooks> copyHooks_;

  mutable std::mutex runsLock_;
  // Resumed imports (guarded by runsLock_): the file names whose partial copies an earlier attempt may have left,
  // swept from the project folders once the copy has settled every file.
  QHash<QUuid, QSet<QString>> leftPartNames_;
  // Imports whose copy ended and was recorded (guarded by runsLock_): their queue entries leave the queue file even
  // when the application goes before the main thread takes the end in.
  QSet<QUuid> settled_;
  std::list<std::jthread> runs_;
  int running_ = 0;
};

template <typename T>
T ImportController::await(std::stop_token stop, StopAnswer::Future<T> future) {
  // Abandoned: the main-thread side went away without answering.
  if (future.wait(stop) != StopAnswer::Future<T>::Outcome::answered) throw Stopped();
  return future.take();
}

template <typename F>
auto ImportController::onMain(std::stop_token stop, F fn) -> decltype(fn()) {
  using R = decltype(fn());
  auto promise = std::make_shared<StopAnswer::Promise<R>>();
  auto future = promise->get_future();
  Async::fromWorker(this, [promise, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        promise->set_value();
      } else {
        promise->set_value(fn());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return await(stop, std::move(future));
}
