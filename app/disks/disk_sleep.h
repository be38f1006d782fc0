#pragma once

#include "app/disks/disk_inputs.h"
#include "core/volumes/disk_controller.h"
#include "core/volumes/night_mode.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

// Puts idle external disks to sleep (unmounts them) once a minute by the night rules, on request by hand, and
// wakes them before an action that may need them. The disks asleep are kept in the settings, so a disk put to
// sleep before a relaunch is still known; every disk action and lsof run on pool threads.
class DiskSleep : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<QDateTime()>;
  // Milliseconds of a clock that only runs forward, for the quiet time between two checks.
  using Elapsed = std::function<qint64()>;

  // `scanning`: the disks the application reads now (a scan or a check). Without a controller the platform's disk tools
  // are used; the clock and the zone (the time of day of the night window) are the system's unless given. Without
  // `elapsed`, a clock given also counts the quiet time; else the system's monotonic clock does.
  DiskSleep(DiskInputs inputs, std::function<QStringList()> scanning, std::shared_ptr<DiskController> controller = {},
            Clock clock = {}, const QTimeZone& zone = QTimeZone::systemTimeZone(), Elapsed elapsed = {},
            QObject* parent = nullptr);

  // The one night mode, made on first use from the policy and the disks recorded asleep.
  const std::shared_ptr<NightMode>& night();
  // Who else holds a disk (the remote team), for the label of a disk that is not here.
  void setHolderWho(std::function<std::optional<QString>(const QString& uuid)> who) { holderWho_ = std::move(who); }

  // A copy, another long disk job or a disk scan runs.
  bool anyTransferRunning() const;
  // Recorded asleep and not mounted.
  bool isSleeping(const std::optional<QString>& uuid) const;
  // "en veille", "chez …" or "débranché".
  QString offLabel(const std::optional<QString>& uuid) const;

  // The check of the heartbeat: which disks go to sleep now.
  void nightTick();
  // Puts one disk to sleep now, whatever the policy: nothing when started, else the refusal.
  std::optional<QString> sleepNow(const QString& uuid);
  // Wakes every sleeping disk, then runs the action (at once when none sleeps).
  void withNightDisk(const QString& reason, std::function<void()> action);
  void wakeIfSleeping(const QString& uuid, const QString& reason, std::function<void()> action);

  // The disks asked to wake during this run: a disk coming back that way is no shooting disk just plugged in.
  const QSet<QString>& wokenBySleep() const { return wokenBySleep_; }
  const QMap<QString, QDateTime>& diskLastUse() const { return diskLastUse_; }

  // The last lines of the sleep log, newest first. Reads a file: not on the main thread.
  static QStringList recentSleepLog(int count);

 signals:
  // A pass, a sleep by hand or a wake ended (the settings' list of sleeping disks may have changed with it).
  void passEnded();

 private:
  struct Candidate {
    QString uuid;
    QString name;
    QString root;
  };
  QList<Candidate> candidates() const;
  void setSleeping(const QSet<QString>& sleeping);
  void wake(const QStringList& uuids, const QString& reason, std::function<void()> action);

  DiskInputs in_;
  std::function<QStringList()> scanning_;
  std::shared_ptr<DiskController> controller_;
  Clock clock_;
  Elapsed elapsed_;
  QTimeZone zone_;
  std::shared_ptr<NightMode> night_;
  std::function<std::optional<QString>(const QString&)> holderWho_;
  QMap<QString, QDateTime> diskLastUse_;
  std::optional<std::pair<QDateTime, qint64>> lastTick_;  // the clock and the elapsed time at the previous check
  QSet<QString> wokenBySleep_;
};
