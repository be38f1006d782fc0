#pragma once

#include "app/model/projects_model.h"
#include "core/events/event_status.h"
#include "core/ingest/copy_progress.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DisksModel;
class Heartbeat;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
class WindowModel;
namespace StudioSync {
class PrefixReads;
}

// The central computer's sync of the editing stations' disks: for every followed project, a shared file missing
// on one editor's disk is copied there (unless that editor's sub-projects leave it out), every file goes to the
// backup disk, nothing is overwritten, and a backup receipt per project tells the stations what the backup disk
// holds verified. One project at a time; listings, planning and copies on the pool, fields on the main thread.
class StudioController : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    SettingsModel& settings;
    LibraryModel& library;    // the running event
    ImportsModel& imports;    // the import jobs, the copy coordinator
    DisksModel& disks;        // volumes and destinations
    ProjectsModel& projects;  // the sub-project filter
    WindowModel& window;
    Heartbeat& heartbeat;  // the model's periodic jobs
  };

  struct Services {
    // Keeps the computer from idle sleep while the returned object lives (taken on the pool).
    std::function<std::shared_ptr<void>(const QString& reason)> keepAwake;
    // The event exchange folder, where receipts go; absent when there is none.
    std::function<std::optional<QString>()> exchangeFolder;
    // The sub-project choices of the editing stations, by their work disks (from their station files; a station
    // that published none receives everything). Nothing else of those files is used here: sizes are our own.
    std::function<QList<ProjectsModel::StationChoice>()> stationSubProjects;
    std::function<QDateTime()> now;
    // The file of the private key the receipts are signed with (read or made on the pool); empty: unsigned.
    QString sealFile;
    // The file a sync leaves while its copies run, removed when it ends without error: found at start, the last
    // run was cut in the middle of a sync, which is taken up at once. Empty: not kept (tests).
    QString cutFile;
  };

  struct Status {
    int transfers = 0;
    qint64 bytes = 0;
    QStringList conflicts;
    int disks = 0;
    // Paths a station reached over the network cannot receive under their name: never copied there.
    QStringList untransferable;
    // Followed disks that are not mounted here: what they lack is not known.
    int absent = 0;
    friend bool operator==(const Status&, const Status&) = default;
  };

  struct Copies {
    QStringList dirs;
    QList<Destination> dests;
    std::optional<qsizetype> backup;
    // The copies on stations' disks reached over the network.
    QSet<qint64> network() const;
  };

  // What a connected station says it still lacks of this computer's manifest, as its own screen counts it.
  struct StationLack {
    QString station;
    qint64 files = 0;
    qint64 bytes = 0;
    friend bool operator==(const StationLack&, const StationLack&) = default;
  };

  struct Summary {
    QString text;
    int level = 0;
    friend bool operator==(const Summary&, const Summary&) = default;
  };

  // How one copy task ended (defined with the controller).
  struct Outcome;

  // Waits of the sync; tests shorten them.
  struct Delays {
    int stableMs = 2000;      // a source file's size must hold still this long before it is copied
    int periodSeconds = 300;  // the periodic sync
    int retryFirstMs = 5000;  // after a failed pass, the first retry; each failed retry doubles the wait
    int retryMostMs = 300000;
    // Copies that began and then report nothing for this long are said to be stuck: a disk reached over the
    // network that stopped answering holds them in a call that only its network ends.
    int stallMs = 30000;
  };

  StudioController(Parts parts, Services services, QObject* parent = nullptr);
  ~StudioController() override;
  StudioController(const StudioController&) = delete;
  StudioController& operator=(const StudioController&) = delete;

  Services& services() { return services_; }
  const Delays& delays() const { return delays_; }
  void setDelays(const Delays& delays) { delays_ = delays; }

  void start();
  void syncAll();
  // Syncs one project; `then` runs on the main thread when the sync has ended (also when it returned early).
  void sync(const QString& project, std::function<void()> then = {});
  void volumeMounted(const QString& uuid);
  void importFinished(const QString& project, const QString& workUUID);
  void refresh();
  // What the sync of the project still has to do, or cannot see. Never « à jour » while a station says it lacks
  // files: after a restart, before this computer sees the stations' disks again, their own counts are said.
  std::optional<Summary> summary(const QString& project) const;
  // The share's latest reading of the project's connected stations that lack files (changed() on a change).
  void setStationsLacking(const QString& project, const QList<StationLack>& lacking);
  const QList<StationLack> stationsLacking(const QString& project) const { return lacking_.value(project); }
  // Why the stations' cards of the project are not all on this computer's backup of the stations yet, for the
  // event's end: its verification reads only this computer's disks. Gathered here from the stations' files (what
  // a station imports and whether its disk is reached, only while it is connected); the returned check lists the
  // disks and runs on the pool (empty: no station has a card).
  std::function<std::optional<QString>()> stationCardsAway(const QString& project,
                                                           const QList<StationStatus>& stations) const;
  QStringList availableProjects() const;  // lists disk roots: call off the main thread
  Copies disks(const QString& project) const;
  // The followed disks (the editors' and the backup) that are not mounted here.
  int absentDisks() const;
  std::optional<VolumeIdentity> volume(const std::optional<QString>& uuid) const;

  // --- Observed state
  const QMap<QString, Status>& status() const { return status_; }
  const std::optional<QString>& busy() const { return busy_; }
  const std::optional<CopyProgress>& progress() const { return progress_; }
  const std::optional<std::pair<int, int>>& checking() const { return checking_; }
  const std::optional<QDateTime>& lastSync() const { return lastSync_; }
  // Also, while a running copy is stuck, what holds it; gone as soon as it moves again or ends.
  const std::optional<QString>& message() const { return message_; }
  // Why the last pass made no sync, in French ("Pas de synchro : …"); absent once a sync has run. A pass that
  // made none never moves lastSync.
  const std::optional<QString>& lastSkip() const { return lastSkip_; }
  // The projects offered for following, as last listed on the pool by refresh().
  const QStringList& offeredProjects() const { return offered_; }
  // The wait before the next retry of a failed pass; absent when the last pass had no failure.
  std::optional<int> retryInMs() const;

 signals:
  void changed();
  void progressChanged();

 private:
  struct Tasks;
  enum class Ended { ran, failed, skipped, busy };
  // One project's sync; `done` on the main thread with how it ended and, when it did not run, why.
  void runSync(const QString& project, std::function<void(Ended, const std::optional<QString>& why)> done);
  std::optional<QString> refusal(const Copies& d) const;
  // The end of a pass started by syncAll() or by an import: a pass that ran is the last sync, one that was refused
  // says why, one that stopped leaves both to the message.
  void passEnded(Ended ended, const std::optional<QString>& why);
  void finish(const Outcome& outcome, const QString& project, const Copies& d);
  // A report of the running copy came: it moves.
  void moved();
  // The editors' project roots the screens offer to follow, listed on the calling thread.
  static QStringList projectsIn(const QStringList& roots);
  QStringList editorRoots() const;
  QDateTime now() const;

  Parts parts_;
  Services services_;
  Delays delays_;
  std::shared_ptr<Tasks> tasks_;
  quint64 refreshes_ = 0;  // a refresh that is not the latest one is dropped
  QMap<QString, Status> status_;
  QMap<QString, QList<StationLack>> lacking_;
  std::optional<QString> busy_;
  std::optional<CopyProgress> progress_;
  std::optional<std::pair<int, int>> checking_;
  std::optional<QDateTime> lastSync_;
  std::optional<QString> message_;
  std::optional<QString> lastSkip_;
  QStringList offered_;
  bool failedInPass_ = false;  // a copy of the pass stopped or did not verify
  int retryMs_ = 0;            // the wait of the retry planned, 0: none
  QTimer* retry_ = nullptr;
  QTimer* stall_ = nullptr;  // runs while a started copy waits for its next report
  bool stalled_ = false;     // message_ says the running copy is stuck
  // The project copies on stations' disks reached over the network that a sync found standing ("<uuid>/<project>"):
  // one gone since is a disk pulled out behind its share, never made again there.
  QSet<QString> standing_;
  QSet<QString> pendingProjects_;
  // What the plans of the current pass read of copies that may be cut short: the sync's plan and the status
  // around it read each such file once; a new pass reads afresh.
  std::shared_ptr<StudioSync::PrefixReads> reads_;
};
