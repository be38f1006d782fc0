/*
 * Feeds triage marks into two independent chains, each running one background job at a time: one
 * writes the keyword and the file's label, the other hands batches of marks to Resolve. apply()
 * queues the work and starts whichever chain is free. When a job ends, its completion step clears
 * that chain's flag, starts the next job and asks settleIdle() whether both chains are done. The
 * background jobs work on captured copies and never touch the queues or flags.
 */
#include "app/event/triage_marks.h"

#include "app/cards/library_guard.h"
#include "app/event/event_controller.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "core/database/app_database.h"
#include "core/ingest/finder_label.h"
#include "platform/async.h"

#include <algorithm>

namespace {

SubProjects::ResolveLayout layoutOf(ResolveLayout layout) {
  return layout == ResolveLayout::perSubProject ? SubProjects::ResolveLayout::perSubProject
                                                : SubProjects::ResolveLayout::shared;
}

}  // namespace

TriageMarks::TriageMarks(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {}

void TriageMarks::apply(const FileRow& row, const std::optional<QString>& mark) {
  Write w;
  // A row without an id gets -1, which keeps the optional filled for the dereference in
  // nextWrite().
  w.fileID = row.file.id.value_or(-1);
  w.mark = mark;
  const std::optional<EventRecord>& event = parts_.library.event();
  std::optional<QString> path;
  if (event) {
    const QList<VolumeIdentity>& volumes = parts_.disks.volumes();
    const auto disk = std::find_if(volumes.cbegin(), volumes.cend(),
                                   [&](const VolumeIdentity& v) { return v.uuid == row.file.volumeUUID; });
    if (disk != volumes.cend() && disk->rootPath) path = EventVantel::fileOn(*disk->rootPath, row.file.relativePath);
  }
  w.path = path;
  writes_.push_back(std::move(w));
  nextWrite();
  // Without a running event or a mounted disk the write is still queued, but nothing goes to
  // Resolve.
  if (!event || !path) return;
  const QString project = EventVantel::resolveProject(event->project, row.file.relativePath,
                                                      layoutOf(parts_.settings.settings().resolveLayout));
  handOff_[project].insert(*path, EventVantel::resolveMark(mark));
  nextHandOff();
}

void TriageMarks::nextWrite() {
  if (writing_ || writes_.empty()) return;
  writing_ = true;
  const Write w = writes_.front();
  writes_.pop_front();
  Async::run(
      this,
      [db = parts_.library.db(), w] {
        if (db) LibraryGuard::dbTry(QStringLiteral("tri rapide"), [&] { EventVantel::mark(*db, *w.fileID, w.mark); });
        if (!w.path) return;
        try {
          FinderLabel::set(*w.path, EventVantel::labelFor(w.mark));
        } catch (const std::exception&) {
          // A disk that keeps no labels: the keyword is the mark.
        }
      },
      [this] {
        writing_ = false;
        emit written();
        // Must come before settleIdle(): with another mark queued, writing_ is true again, so idle
        // is not sent between two writes.
        nextWrite();
        settleIdle();
      });
}

void TriageMarks::nextHandOff() {
  if (handing_ || handOff_.isEmpty()) return;
  const EventController::Services& s = parts_.events.services();
  // A copy, because take() below removes the key that firstKey() refers to. Projects leave in key
  // order, not in the order they were marked.
  const QString project = handOff_.firstKey();
  // Taking the whole batch out means that marks arriving during the run start a new batch for the
  // same project.
  ResolvePrepRequest request = EventVantel::markRequest(project, handOff_.take(project));
  if (s.sharedResolve) request = s.sharedResolve(request);
  handing_ = true;
  Async::run(
      this,
      [ready = s.resolveReady, run = s.runResolve, request]() -> std::optional<bool> {
        // Looking for Resolve reads the disk too, so it is asked here.
        if (!ready || !ready() || !run) return std::nullopt;
        return run(request).ok;
      },
      [this, request](std::optional<bool> ok) {
        handing_ = false;
        const EventController::Services& services = parts_.events.services();
        // An empty result means no run took place, as Resolve was not ready or no runner is set;
        // only a run that came back false is put in the pending table.
        if (ok && !*ok && services.addResolvePending) services.addResolvePending(request);
        nextHandOff();
        settleIdle();
      });
}

void TriageMarks::settleIdle() {
  if (!busy()) emit idle();
}
