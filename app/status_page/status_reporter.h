#pragma once

#include "core/database/app_database.h"
#include "core/events/event_record.h"
#include "core/events/event_status.h"
#include "core/status/status_report.h"
#include "core/team/team_library.h"
#include "core/volumes/volume_identity.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AIDescriber;
class ArchivesModel;
class CardsModel;
class DisksModel;
class EventController;
class EventShare;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
class StudioController;
class WindowModel;

// What the status page serves: this computer's report with its disks, projects and team, then one short report per
// editing station, then the central computer's. The model's state is read on the main thread into a snapshot; the
// library and the disks are read from it on the pool; the encoded list is kept for the page's thread, rebuilt at
// most once a second while the page is asked for. A list older than that rule (the first read after a pause) is
// built again before it is served.
class StatusReporter : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    SettingsModel& settings;
    LibraryModel& library;
    CardsModel& cards;        // the selected project
    ProjectsModel& projects;  // second copies still to make
    ImportsModel& imports;
    DisksModel& disks;
    WindowModel& window;  // the last error
    ArchivesModel& archives;
    EventController& events;
    EventShare& share;
    StudioController& studio;
    AIDescriber& describer;
  };

  struct Services {
    std::function<QDateTime()> now;
    std::function<bool(const QString& uuid)> isSleeping;
    std::function<QString()> appVersion;  // short version and build: "1.2 (345)"
    // The remote team's holders and report, absent without a team.
    std::function<QList<TeamHolder>()> teamHolders;
    std::function<std::optional<StatusReport::Team>()> teamReport;
    // Free space of a local disk's root (blocking: on the pool).
    std::function<std::pair<std::optional<qint64>, std::optional<qint64>>(const QString& root)> space;
    // At most one write of the disks' last free space per this many seconds.
    double rememberEvery = 60;
  };

  // What the main thread reads of the model for one build.
  struct Snapshot {
    QDateTime now;
    QString me;
    StatusReport base;  // without recentImports, backups, disks, projects
    QList<StatusReport> others;
    std::shared_ptr<AppDatabase> db;
    QList<VolumeIdentity> mounted;
    QList<StatusReport::Disk> otherMacDisks;
    QHash<QString, QString> roles;  // volume identity → role word, for every identity with a role
    QSet<QString> roleUUIDs;
    QMap<QString, qint64> lastFree;
    QList<TeamHolder> holders;
    std::optional<StatusReport::Team> team;
    std::optional<QString> currentProject;
    QSet<QString> sleeping;
    std::function<std::pair<std::optional<qint64>, std::optional<qint64>>(const QString&)> space;
  };

  struct Built {
    QList<StatusReport> reports;
    QMap<QString, qint64> freeSeen;  // identity → free space read now
  };

  StatusReporter(Parts parts, Services services, QObject* parent = nullptr);
  ~StatusReporter() override;

  Services& services() { return services_; }

  // The bytes of "/status.json"; any thread. Asking marks the page as followed, so that the list is kept fresh. From
  // another thread, a list built more than `freshMs` ago is built again first, waited for at most `waitMs`.
  QByteArray json();
  static constexpr qint64 freshMs = 2000;
  static constexpr int waitMs = 1500;
  // Builds the list again (main thread; the reading happens on the pool), then `done` on the main thread.
  void refresh(const std::function<void()>& done = {});
  // While the page is followed: a build every second.
  void follow(bool on);

  Snapshot snapshot() const;              // main thread
  static Built build(const Snapshot& s);  // any thread; reads the library and the disks
  QString diskRole(const QString& uuid) const;

  // A transfer another computer published, as the page shows it.
  static StatusReport::Transfer transfer(const EventStatus::Transfer& t, const QString& project, const QDateTime& now);
  static std::optional<qint64> etaSeconds(const std::optional<QDateTime>& finishAt, const QDateTime& now);

 private:
  QList<StatusReport::Transfer> currentTransfers(const QDateTime& now, const QString& project) const;
  QList<StatusReport::Disk> otherMacDisks(const QDateTime& now, const QString& me) const;
  void remember(const QMap<QString, qint64>& freeSeen);

  Parts parts_;
  Services services_;
  // The standard ones rather than Qt's: the server's thread waits on them, and the thread checker follows these.
  std::mutex lock_;
  QByteArray cache_;
  qint64 cacheAt_ = -1;  // steady clock, msecs: when the model was read for cache_
  std::condition_variable built_;
  bool again_ = false;               // a build for a reader waits for the one under way
  std::atomic<qint64> askedAt_ = 0;  // msecs since the epoch of the last ask
  bool building_ = false;
  QMap<QString, qint64> freeToSave_;
  QDateTime savedAt_;
  class QTimer* timer_ = nullptr;
};
