#pragma once

#include "core/volumes/disk_controller.h"
#include "core/volumes/night_policy.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// Puts idle external disks to sleep by unmounting them through a DiskController, wakes them by mounting them again,
// and remembers which disks it put to sleep. Safe from any thread; its state is held only between controller calls,
// so a slow unmount never holds up another caller. Every operation blocks while the controller works: call them off
// the main thread.
class NightMode {
 public:
  // One disk of a night pass, as the application saw it on the main thread.
  struct Candidate {
    QString uuid;
    QString name;
    QString root;              // the mount folder
    bool busyByApp = false;    // a copy, a read or a scan of it runs
    bool isProtected = false;  // a disk of the shoot in progress
    QDateTime lastActivity;
  };

  // The facts of one night pass.
  struct Pass {
    NightPolicy policy;
    QStringList sleepingDisks;  // the disks recorded as asleep
    QSet<QString> mounted;      // the uuids of the volumes mounted now
    QList<Candidate> candidates;
    QDateTime now;
  };

  struct PassResult {
    QStringList active;    // uuids found in use: their last activity becomes now
    QStringList slept;     // names of the disks this pass put to sleep, in candidate order
    QStringList sleeping;  // the disks asleep after the pass, sorted
    friend bool operator==(const PassResult&, const PassResult&) = default;
  };

  // A sleep asked by hand: done, or the reason it was not.
  struct SleepAttempt {
    bool slept = false;
    QString reason;      // empty when slept
    QStringList openBy;  // the programs found holding files on it
    friend bool operator==(const SleepAttempt&, const SleepAttempt&) = default;
  };

  // `zone` gives the time of day of the night window.
  NightMode(NightPolicy policy, std::shared_ptr<DiskController> controller, QSet<QString> sleeping,
            const QTimeZone& zone = QTimeZone::systemTimeZone());

  NightPolicy policy() const;
  QSet<QString> sleeping() const;
  void update(const NightPolicy& policy);

  // True when it has just unmounted the disk: never a protected disk, one the user keeps awake, one already asleep,
  // while the policy is off, a disk not mounted or busy; else at night after 10 quiet minutes, or at any hour after
  // the idle time. A failed unmount answers false and the next tick tries again.
  bool tick(const QString& uuid, const QDateTime& now, const QDateTime& lastActivity, bool busy, bool isProtected);

  // Unmounts a mounted disk whatever the policy; true on success.
  bool sleepNow(const QString& uuid);

  // A sleep asked by hand of the disk mounted at `root`: refused while a program holds a file on it (the reason names
  // it) or when that cannot be known, else unmounted.
  SleepAttempt sleepByHand(const QString& uuid, const QString& root);

  // True when the disk is mounted on return; mounts only a disk this service put to sleep. When the controller
  // refuses (Refusal), its words go to `refusal`; when the mount fails on a disk still plugged in, the failure and
  // what to do.
  bool wake(const QString& uuid, QString* refusal = nullptr);

  // Drops the disk from the sleeping set, with no disk action.
  void forget(const QString& uuid);

  // One night pass: takes the policy, forgets the recorded disks that are back or no longer attached, then ticks
  // every candidate that is not in use. Absent, doing nothing, while another pass runs: a pass whose tools are slow
  // never piles up behind the next one.
  std::optional<PassResult> pass(const Pass& facts);

  // The reasons of a sleep by hand that did not happen.
  static QString openFilesReason(const std::optional<QStringList>& programs);
  static QString refusedReason();

 private:
  bool unmount(const QString& uuid);

  mutable std::mutex mutex_;
  NightPolicy policy_;
  QSet<QString> sleeping_;
  const std::shared_ptr<DiskController> controller_;
  const QTimeZone zone_;
  std::atomic<bool> passRunning_{false};
};
