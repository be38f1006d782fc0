/*
 * Admits disk jobs under one mutex. A job joins the list with a waiter, an admission pass decides
 * who may start, and the calling thread sleeps until that pass, its stop token or close() resumes
 * it. A job that ends leaves the list and sets off another pass, which hands its place and targets
 * to those still waiting. The list and the waiter table change only with the lock held.
 */
#include "core/copy/copy_coordinator.h"

#include <algorithm>

namespace {

// A copy that shares no data with the list the workers go on changing: a shared copy read on another thread would
// race with the next change here, which detaches from it.
QList<CopyCoordinator::Work> unshared(const QList<CopyCoordinator::Work>& works) {
  QList<CopyCoordinator::Work> copy = works;
  copy.detach();
  return copy;
}

}  // namespace

QList<CopyCoordinator::Kind> CopyCoordinator::allKinds() {
  return {Kind::card, Kind::mirror, Kind::backup, Kind::sync, Kind::archive, Kind::proxy};
}

std::optional<CopyCoordinator::Kind> CopyCoordinator::kindFromRawValue(int raw) {
  if (raw < 0 || raw > 5) return std::nullopt;
  return Kind(raw);
}

CopyCoordinator::CopyCoordinator(int maxBackground) : maxBackground_(std::max(maxBackground, 1)) {}

void CopyCoordinator::setOnChange(std::function<void(const QList<Work>&)> onChange) {
  std::lock_guard lock(mutex_);
  onChange_ = std::move(onChange);
  if (onChange_) onChange_(unshared(works_));
}

QList<CopyCoordinator::Work> CopyCoordinator::snapshot() const {
  std::lock_guard lock(mutex_);
  return unshared(works_);
}

std::optional<QUuid> CopyCoordinator::enter(const QString& key, Kind kind, const QString& label,
                                            const QSet<Target>& targets) {
  std::lock_guard lock(mutex_);
  if (closed_ && kind != Kind::card) throw CancellationError();
  // Only a waiting job blocks its key: while one runs, another with the same key may line up
  // behind it, and a third is refused as long as that second one waits.
  for (const Work& w : works_) {
    if (w.key == key && !w.running) return std::nullopt;
  }
  Work work{QUuid::createUuid(), key, kind, label, targets, false, std::nullopt};
  works_.append(work);
  // The waiter must be in the table before the pass, which skips jobs that have none.
  waiters_.insert(work.id, std::make_shared<Waiter>());
  pump();
  return work.id;
}

bool CopyCoordinator::waitForTurn(const QUuid& id, const std::stop_token& stop) {
  std::shared_ptr<Waiter> waiter;
  {
    std::lock_guard lock(mutex_);
    waiter = waiters_.value(id);
  }
  // Admitted by the pass of its arrival (card jobs and free places), or given up by close() since.
  if (!waiter) {
    std::lock_guard lock(mutex_);
    return std::any_of(works_.cbegin(), works_.cend(), [&](const Work& w) { return w.id == id && w.running; });
  }
  // A token that has already fired cancels at once, unless the arrival pass admitted the job.
  std::stop_callback onStop(stop, [this, id] { cancelWaiting(id); });
  // Locked only after onStop is registered: with a token already fired, the callback runs inside
  // that constructor and takes this same mutex. On return the lock is released first, so onStop's
  // destructor can wait for a callback still running on another thread.
  std::unique_lock lock(mutex_);
  resumed_.wait(lock, [&] { return waiter->resumed; });
  return waiter->admitted;
}

void CopyCoordinator::resume(const QUuid& id, bool admitted) {
  // Taking the waiter out makes the first outcome final: an admission, a cancellation or close()
  // that comes later finds nothing to resume. The sleeping thread's shared pointer keeps the flags
  // readable.
  const std::shared_ptr<Waiter> waiter = waiters_.take(id);
  if (!waiter) return;
  waiter->resumed = true;
  waiter->admitted = admitted;
  resumed_.notify_all();
}

void CopyCoordinator::cancelWaiting(const QUuid& id) {
  std::lock_guard lock(mutex_);
  // Without a waiter the job was already admitted or given up, so a late stop must not take a
  // running job off the list.
  if (!waiters_.contains(id)) return;
  works_.removeIf([&](const Work& w) { return w.id == id; });
  resume(id, false);
  // The job may have been reserving targets that others behind it wait for.
  pump();
}

void CopyCoordinator::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  // Collected first, because resume() empties the waiter table that this choice is made from.
  QList<QUuid> given;
  for (const Work& w : works_)
    if (!w.running && waiters_.contains(w.id)) given.append(w.id);
  works_.removeIf([&](const Work& w) { return given.contains(w.id); });
  for (const QUuid& id : given) resume(id, false);
  pump();
}

void CopyCoordinator::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock,
                 [&] { return std::none_of(works_.cbegin(), works_.cend(), [](const Work& w) { return w.running; }); });
}

void CopyCoordinator::finish(const QUuid& id) {
  std::lock_guard lock(mutex_);
  works_.removeIf([&](const Work& w) { return w.id == id; });
  pump();
  finished_.notify_all();
}

void CopyCoordinator::pump() {
  QHash<Target, QString> held;
  int background = 0;
  for (const Work& w : works_) {
    if (!w.running) continue;
    for (const Target& t : w.targets) held.insert(t, w.label);  // a later running job's label wins
    if (w.kind != Kind::card) ++background;
  }
  QList<qsizetype> waiting;
  // Indices stay valid through the pass, since it changes jobs in place but adds and removes none.
  for (qsizetype i = 0; i < works_.size(); ++i) {
    if (!works_[i].running && waiters_.contains(works_[i].id)) waiting.append(i);
  }
  std::stable_sort(waiting.begin(), waiting.end(),
                   [&](qsizetype a, qsizetype b) { return int(works_[a].kind) < int(works_[b].kind); });
  for (qsizetype i : waiting) {
    Work& w = works_[i];
    const auto admit = [&] {
      w.running = true;
      w.waitingFor.reset();
      resume(w.id, true);
    };
    if (w.kind == Kind::card) {
      admit();
    } else {
      std::optional<QString> holder;
      for (const Target& t : w.targets) {
        if (const auto it = held.constFind(t); it != held.cend()) {
          holder = *it;
          break;
        }
      }
      if (holder) {
        w.waitingFor = holder;
      } else if (background < maxBackground_) {
        admit();
        ++background;
      } else {
        // Only a free place is lacking, so a holder's label left by an earlier pass is cleared.
        w.waitingFor.reset();
      }
    }
    // A job left waiting reserves its targets for the jobs examined after it.
    for (const Target& t : w.targets) {
      // If a running backup holds A, a mirror needs A and B, and a sync needs B, the mirror waits
      // for the backup and the sync for the mirror, though nobody uses B yet. Otherwise later jobs
      // could keep overtaking the mirror.
      if (!held.contains(t)) held.insert(t, w.label);
    }
  }
  if (onChange_) onChange_(unshared(works_));
}
