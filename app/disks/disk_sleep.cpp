/*
 * Puts external disks to sleep after a quiet time or by hand, and wakes them before an action that
 * needs them. The main thread gathers the facts from the inputs, a background task lets the shared
 * NightMode unmount or mount, and a callback on the main thread then saves the sleeping list,
 * refreshes the volumes and emits passEnded. The list in the settings is the lasting record;
 * last-use times live only in memory. Background tasks work on captured copies and must not touch
 * the members of this class.
 */
#include "app/disks/disk_sleep.h"

#include "app/disks/diskutil_controller.h"
#include "common/platform_words.h"
#include "common/sentence.h"
#include "core/database/app_database.h"
#include "core/volumes/clone_words.h"
#include "core/volumes/sleep_log.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>

namespace {

// Gives a set one fixed order, so that two lists of the same disks compare equal.
QStringList sorted(const QSet<QString>& set) {
  QStringList list(set.begin(), set.end());
  std::sort(list.begin(), list.end());
  return list;
}

// The name of a disk for the log: the library's label or name, else a shortened uuid. Reads the library.
QString libraryName(const std::shared_ptr<AppDatabase>& db, const QString& uuid) {
  // A missing library or a failed read is not an error here: the name is only for display, and the
  // short form below replaces it.
  if (db) {
    try {
      for (const VolumeRecord& r : db->volumes())
        if (r.uuid == uuid) return r.displayName();
    } catch (const std::exception&) {
    }
  }
  // A uuid starting with 1A2B3C4D gives "Disque 1A2B3C…".
  return QStringLiteral("Disque ") + uuid.left(6) + QStringLiteral("…");
}

// Carries the result of a wake from the background task to the main thread; uuids holds only the
// disks that woke.
struct Woken {
  QStringList uuids;
  QStringList sleeping;
  QStringList refusals;  // what the user must do for a disk that could not be woken
};

}  // namespace

DiskSleep::DiskSleep(DiskInputs inputs, std::function<QStringList()> scanning,
                     std::shared_ptr<DiskController> controller, Clock clock, const QTimeZone& zone, Elapsed elapsed,
                     QObject* parent)
    : QObject(parent),
      in_(std::move(inputs).withDefaults()),
      scanning_(std::move(scanning)),
      controller_(std::move(controller)),
      clock_(std::move(clock)),
      elapsed_(std::move(elapsed)),
      zone_(zone) {
  // This must come before the default clock is filled in below: an empty clock_ is what selects
  // the monotonic timer. With a supplied clock and no elapsed source, both times come from that
  // clock, so nightTick sees practically no jump.
  if (!elapsed_) {
    if (clock_) {
      elapsed_ = [clock = clock_] { return clock().toMSecsSinceEpoch(); };
    } else {
      QElapsedTimer timer;
      timer.start();
      elapsed_ = [timer] { return timer.elapsed(); };
    }
  }
  if (!clock_) clock_ = [] { return QDateTime::currentDateTimeUtc(); };
}

// Made on first use, with the policy and sleeping disks the settings hold at that moment; later
// policy changes have to be passed to it. Tasks copy the shared pointer, so the object lives on
// until a running task ends.
const std::shared_ptr<NightMode>& DiskSleep::night() {
  if (!night_) {
    if (!controller_) controller_ = std::make_shared<DiskutilController>();
    const QStringList& asleep = in_.settings().sleepingDisks;
    night_ = std::make_shared<NightMode>(in_.settings().nightPolicy, controller_,
                                         QSet<QString>(asleep.begin(), asleep.end()), zone_);
  }
  return night_;
}

bool DiskSleep::anyTransferRunning() const { return in_.transferRunning() || (scanning_ && !scanning_().isEmpty()); }

// Being listed is not enough: a listed disk that is mounted again, for instance plugged back in by
// hand, counts as awake even before the list is updated.
bool DiskSleep::isSleeping(const std::optional<QString>& uuid) const {
  if (!uuid || !in_.settings().sleepingDisks.contains(*uuid)) return false;
  for (const VolumeIdentity& v : in_.volumes())
    if (v.uuid == *uuid) return false;
  return true;
}

// The order decides the label: a sleeping disk says so even if someone is recorded as holding it,
// and "débranché" is left for when neither applies.
QString DiskSleep::offLabel(const std::optional<QString>& uuid) const {
  if (isSleeping(uuid)) return QStringLiteral("en veille");
  if (uuid && holderWho_)
    if (const std::optional<QString> who = holderWho_(*uuid)) return QStringLiteral("chez ") + *who;
  return QStringLiteral("débranché");
}

QList<DiskSleep::Candidate> DiskSleep::candidates() const {
  QList<Candidate> out;
  for (const VolumeIdentity& v : in_.externalDisks()) {
    if (v.isNetwork() || !v.rootPath || !AppPaths::underMountRoots(*v.rootPath)) continue;
    out.append({v.uuid, v.name, *v.rootPath});
  }
  return out;
}

void DiskSleep::setSleeping(const QSet<QString>& sleeping) {
  // Sorted before the comparison, so an unchanged set doesn't cause the settings to be saved at
  // each pass.
  const QStringList list = sorted(sleeping);
  if (in_.settings().sleepingDisks == list) return;
  in_.changeSettings([&](AppSettings& s) { s.sleepingDisks = list; });
}

void DiskSleep::nightTick() {
  const AppSettings& settings = in_.settings();
  const QList<Candidate> disks = candidates();
  // One transfer or scan marks all the candidates busy, not just the disks it uses.
  const bool busy = anyTransferRunning();
  const QStringList scanned = scanning_ ? scanning_() : QStringList();
  QSet<QString> protectedDisks;
  if (const auto& event = in_.event()) {
    protectedDisks.insert(event->workUUID);
    if (event->mirrorUUID) protectedDisks.insert(*event->mirrorUUID);
  }
  const QDateTime now = clock_();
  const qint64 elapsed = elapsed_();
  if (lastTick_) {
    // The clock moved by more than the time that passed (set forward, or back): the quiet time counts only what
    // passed, else a jump forward would put every quiet disk to sleep at once.
    const qint64 jump = lastTick_->first.msecsTo(now) - (elapsed - lastTick_->second);
    // Example: the last tick was at 22:00:00, the clock now says 23:01:00, but 60 s passed. The
    // jump is 3,660 s - 60 s = 3,600 s, so each last use moves one hour ahead and the quiet time
    // grows by one minute only. Differences under two seconds are left alone.
    if (std::abs(jump) >= 2000)
      for (QDateTime& last : diskLastUse_) last = last.addMSecs(jump);
  }
  lastTick_ = {now, elapsed};

  NightMode::Pass facts;
  facts.policy = settings.nightPolicy;
  facts.sleepingDisks = settings.sleepingDisks;
  facts.now = now;
  for (const VolumeIdentity& v : in_.volumes()) facts.mounted.insert(v.uuid);
  // A disk met for the first time counts as used now, so its quiet time starts at this tick.
  for (const Candidate& d : disks) {
    // A last use ahead of the clock (it was set back) would keep the disk awake until the clock caught up.
    if (!diskLastUse_.contains(d.uuid) || diskLastUse_.value(d.uuid) > now) diskLastUse_.insert(d.uuid, now);
    NightMode::Candidate c;
    c.uuid = d.uuid;
    c.name = d.name;
    c.root = d.root;
    c.busyByApp = busy || scanned.contains(d.uuid);
    c.isProtected = protectedDisks.contains(d.uuid);
    c.lastActivity = diskLastUse_.value(d.uuid);
    facts.candidates.append(c);
  }
  // With the policy off, a pass still runs as long as a disk is listed as asleep. Otherwise the
  // tick stops here, after the clock bookkeeping, and passEnded is not emitted.
  if (!facts.policy.enabled && facts.sleepingDisks.isEmpty()) return;

  Async::run(
      this,
      [night = night(), facts] {
        std::optional<NightMode::PassResult> result = night->pass(facts);
        if (result)
          for (const QString& name : result->slept) SleepLog::append(name + QStringLiteral(" mis en veille"));
        return result;
      },
      [this, now](std::optional<NightMode::PassResult> result) {
        if (!result) return;  // the previous pass still runs
        // Disks found active are dated from the start of the tick, not from the end of the pass.
        for (const QString& uuid : result->active) diskLastUse_.insert(uuid, now);
        setSleeping(QSet<QString>(result->sleeping.begin(), result->sleeping.end()));
        if (!result->slept.isEmpty()) in_.refreshVolumes();
        emit passEnded();
      });
}

// A returned text is an immediate refusal. An empty result means only that the attempt has
// started: its failure is reported later, and passEnded marks the end either way.
std::optional<QString> DiskSleep::sleepNow(const QString& uuid) {
  std::optional<VolumeIdentity> disk;
  for (const VolumeIdentity& v : in_.volumes())
    if (v.uuid == uuid) {
      disk = v;
      break;
    }
  if (!disk || !disk->rootPath || !AppPaths::underMountRoots(*disk->rootPath) || disk->isNetwork())
    return QStringLiteral("Ce disque n'est pas un disque externe branché.");
  if (QDir::cleanPath(*disk->rootPath) == QLatin1String("/"))
    return PlatformWords::apply(QStringLiteral("Le disque du Mac n'est jamais mis en veille."));
  if (anyTransferRunning()) return QStringLiteral("Une copie ou une lecture est en cours.");
  if (const auto& event = in_.event())
    if (uuid == event->workUUID || uuid == event->mirrorUUID) return QStringLiteral("Disque du tournage en cours.");

  // No pass carries the policy here, so NightMode gets the current one before the task starts.
  night()->update(in_.settings().nightPolicy);
  struct Outcome {
    NightMode::SleepAttempt attempt;
    QSet<QString> sleeping;
    bool clone = false;  // trying again later will not help: the user must unplug one of the two
  };
  Async::run(
      this,
      [night = night(), uuid, root = *disk->rootPath, name = disk->name] {
        // The disk is asked for by its UUID alone: with a clone mounted beside, either might be unmounted.
        const QStringList clones = VolumeIdentity::otherDisksWithSameUUID(uuid, root);
        // A clone becomes a failed attempt with its own reason, so the log and the report handle
        // it like any other failure.
        const NightMode::SleepAttempt attempt =
            clones.isEmpty()
                ? night->sleepByHand(uuid, root)
                : NightMode::SleepAttempt{false,
                                          CloneWords::pluggedTogether(
                                              root, clones, QStringLiteral("la mise en veille démonte le bon disque")),
                                          {}};
        SleepLog::append(attempt.slept ? name + QStringLiteral(" mis en veille à la main")
                                       : name + QStringLiteral(" pas mis en veille : ") + attempt.reason);
        return Outcome{attempt, night->sleeping(), !clones.isEmpty()};
      },
      [this, name = disk->name](const Outcome& out) {
        const auto& [attempt, sleeping, clone] = out;
        if (!attempt.slept)
          in_.report(Sentence::then(name + QStringLiteral(" n'a pas été mis en veille : ") + attempt.reason,
                                    clone ? QString() : QStringLiteral("Vantel réessaiera plus tard.")));
        // Saved before the signal, so that whoever answers passEnded reads the new list.
        setSleeping(sleeping);
        in_.refreshVolumes();
        emit passEnded();
      });
  return std::nullopt;
}

// With nothing to wake, the action runs at once, inside this call; otherwise it runs later on the
// main thread, after the wake. What it captures must stay valid until then.
void DiskSleep::withNightDisk(const QString& reason, std::function<void()> action) {
  QStringList asleep;
  for (const QString& uuid : in_.settings().sleepingDisks)
    if (isSleeping(uuid)) asleep.append(uuid);
  if (asleep.isEmpty()) {
    if (action) action();
    return;
  }
  wake(asleep, reason, std::move(action));
}

void DiskSleep::wakeIfSleeping(const QString& uuid, const QString& reason, std::function<void()> action) {
  if (!isSleeping(uuid)) {
    if (action) action();
    return;
  }
  wake({uuid}, reason, std::move(action));
}

void DiskSleep::wake(const QStringList& uuids, const QString& reason, std::function<void()> action) {
  QMap<QString, QString> names;  // the mounted volumes' names; the library is asked for the others, off this thread
  for (const QString& uuid : uuids) {
    // Marked before the task starts, so the mark is already there when the volume appears. A
    // refused wake does not remove it here.
    wokenBySleep_.insert(uuid);
    for (const VolumeIdentity& v : in_.volumes())
      if (v.uuid == uuid && !names.contains(uuid)) names.insert(uuid, v.name);
  }
  night()->update(in_.settings().nightPolicy);
  Async::run(
      this,
      [night = night(), uuids, names, reason, db = in_.db()] {
        Woken out;
        for (const QString& uuid : uuids) {
          // Skips a repeat of a disk already woken; one that was refused is tried again.
          if (out.uuids.contains(uuid)) continue;
          // Evaluated only when a message needs it, because the fallback reads the library.
          const auto name = [&] { return names.contains(uuid) ? names.value(uuid) : libraryName(db, uuid); };
          QString refusal;
          if (!night->wake(uuid, &refusal)) {
            // A failure that gives no reason stays silent: nothing is logged or reported for it.
            if (!refusal.isEmpty()) out.refusals.append(name() + QStringLiteral(" n'a pas été réveillé : ") + refusal);
            continue;
          }
          out.uuids.append(uuid);
          SleepLog::append(name() + QStringLiteral(" réveillé ") + reason);
        }
        out.sleeping = sorted(night->sleeping());
        return out;
      },
      [this, action = std::move(action)](Woken out) {
        const QDateTime now = clock_();
        // A woken disk counts as just used; with its old last use, the next tick could find it
        // quiet for long enough to sleep again.
        for (const QString& uuid : out.uuids) diskLastUse_.insert(uuid, now);
        setSleeping(QSet<QString>(out.sleeping.begin(), out.sleeping.end()));
        in_.refreshVolumes();
        emit passEnded();
        for (const QString& refusal : out.refusals) in_.report(refusal);
        if (action) action();  // whatever the mounts gave
      });
}

QStringList DiskSleep::recentSleepLog(int count) { return SleepLog::recent(count); }
