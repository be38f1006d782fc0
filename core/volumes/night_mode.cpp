/*
 * Unmounts quiet disks, remembers which ones are asleep, and mounts them again on request. A pass
 * first tidies that memory, then asks about open files and hands each free disk to tick(), which
 * applies the policy; sleeping by hand skips the policy but not the open-file test. The policy and
 * the set of sleeping disks are guarded by one mutex, which isn't held during calls to the
 * controller, since those may block.
 */
#include "core/volumes/night_mode.h"

#include "common/platform_words.h"
#include "common/sentence.h"
#include "common/vantel_error.h"
#include "core/volumes/open_file_holders.h"

#include <algorithm>
#include <exception>

NightMode::NightMode(NightPolicy policy, std::shared_ptr<DiskController> controller, QSet<QString> sleeping,
                     const QTimeZone& zone)
    : policy_(std::move(policy)), sleeping_(std::move(sleeping)), controller_(std::move(controller)), zone_(zone) {}

NightPolicy NightMode::policy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

QSet<QString> NightMode::sleeping() const {
  std::lock_guard lock(mutex_);
  return sleeping_;
}

void NightMode::update(const NightPolicy& policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
}

void NightMode::forget(const QString& uuid) {
  std::lock_guard lock(mutex_);
  sleeping_.remove(uuid);
}

// The disk joins the sleeping set only after the controller has succeeded; when it throws, the
// disk is still mounted and must not count as asleep.
bool NightMode::unmount(const QString& uuid) {
  try {
    controller_->unmount(uuid);
  } catch (const std::exception&) {
    return false;
  }
  std::lock_guard lock(mutex_);
  sleeping_.insert(uuid);
  return true;
}

bool NightMode::tick(const QString& uuid, const QDateTime& now, const QDateTime& lastActivity, bool busy,
                     bool isProtected) {
  NightPolicy policy;
  {
    std::lock_guard lock(mutex_);
    if (isProtected || sleeping_.contains(uuid) || !policy_.enabled || policy_.neverSleep.contains(uuid)) return false;
    // Copied under the lock, so the rest of the decision uses one policy even if update() runs
    // meanwhile.
    policy = policy_;
  }
  if (busy || !controller_->isMounted(uuid)) return false;
  const qint64 quiet = lastActivity.secsTo(now);
  // Two ways to be due: enough quiet at night, or the policy's idle limit at any hour.
  const bool due = (policy.isNight(now, zone_) && quiet >= NightPolicy::nightQuietSeconds) || policy.idleReached(quiet);
  return due && unmount(uuid);
}

bool NightMode::sleepNow(const QString& uuid) { return controller_->isMounted(uuid) && unmount(uuid); }

NightMode::SleepAttempt NightMode::sleepByHand(const QString& uuid, const QString& root) {
  const std::optional<QStringList> holders = controller_->openBy(root);
  if (!holders || !holders->isEmpty()) return {false, openFilesReason(holders), holders.value_or(QStringList())};
  if (sleepNow(uuid)) return {true, QString(), {}};
  return {false, refusedReason(), {}};
}

bool NightMode::wake(const QString& uuid, QString* refusal) {
  if (controller_->isMounted(uuid)) {
    forget(uuid);
    return true;
  }
  {
    std::lock_guard lock(mutex_);
    // Only a disk in the sleeping set is mounted, so one unmounted by someone else is left as it
    // is.
    if (!sleeping_.contains(uuid)) return false;
  }
  try {
    controller_->mount(uuid);
  } catch (const DiskController::Refusal& e) {
    if (refusal) *refusal = e.description();
    return false;
  } catch (const std::exception& e) {
    // Unplugged while asleep, it is forgotten at the next pass; still plugged in, it stays asleep and every job that
    // wanted it goes without it, so the user is told.
    if (refusal && controller_->isAttached(uuid)) {
      const auto* ours = dynamic_cast<const VantelError*>(&e);
      *refusal = Sentence::then(ours ? ours->description() : QString::fromLocal8Bit(e.what()),
                                QStringLiteral("Débranche-le puis rebranche-le pour t'en servir."));
    }
    return false;
  }
  forget(uuid);
  return true;
}

std::optional<NightMode::PassResult> NightMode::pass(const Pass& facts) {
  bool idle = false;
  // A second pass that arrives while one runs gives up at once instead of waiting.
  if (!passRunning_.compare_exchange_strong(idle, true)) return std::nullopt;
  // Clears the flag on every way out, exceptions included; otherwise later passes would all return
  // nothing.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{passRunning_};

  update(facts.policy);
  PassResult result;
  // Off, with nothing asleep: nothing to do, and no outside program to run.
  const bool nothingToDo = !facts.policy.enabled && facts.sleepingDisks.isEmpty();
  // Mounted again or unplugged, a disk no longer sleeps; one not mounted but still attached stays
  // in the set.
  for (const QString& uuid : facts.sleepingDisks)
    if (facts.mounted.contains(uuid) || !controller_->isAttached(uuid)) forget(uuid);
  for (const Candidate& disk : nothingToDo ? QList<Candidate>() : facts.candidates) {
    if (disk.busyByApp) {
      result.active.append(disk.uuid);
      continue;
    }
    const std::optional<QStringList> holders = controller_->openBy(disk.root);
    if (!holders || !holders->isEmpty()) {
      result.active.append(disk.uuid);
      continue;
    }
    // An unknown last activity counts as activity right now, which makes the quiet time 0 seconds.
    const QDateTime last = disk.lastActivity.isValid() ? disk.lastActivity : facts.now;
    if (tick(disk.uuid, facts.now, last, false, disk.isProtected)) result.slept.append(disk.name);
  }
  // Read after the loop to include the disks just put to sleep; a QSet has no order, hence the
  // sort.
  const QSet<QString> asleep = sleeping();
  result.sleeping = QStringList(asleep.begin(), asleep.end());
  std::sort(result.sleeping.begin(), result.sleeping.end());
  return result;
}

QString NightMode::openFilesReason(const std::optional<QStringList>& programs) {
  // The programs themselves when lsof named them, the user's before ours: our helper is not theirs to close. Else the
  // usual suspects.
  if (programs && !programs->isEmpty()) {
    QStringList others = *programs;
    others.removeAll(OpenFileHolders::ownWork);
    if (others.isEmpty())
      return OpenFileHolders::ownWork + QStringLiteral(" y travaille encore (une vignette ou un proxy en cours)");
    return QStringLiteral("un fichier est ouvert dessus (") + others.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  // Reached when the list is absent or empty, so there is no name to give.
  return PlatformWords::apply(QStringLiteral("un fichier est ouvert dessus (Resolve, Capture One, Finder…)"));
}

QString NightMode::refusedReason() { return PlatformWords::apply(QStringLiteral("macOS a refusé le démontage")); }
