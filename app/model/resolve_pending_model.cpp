/*
 * Works through the Resolve requests waiting in the settings: flush() tries them in turn,
 * openNow() tries one on demand, and follow() adds a run for the current project. Scripts run on a
 * worker and their outcome returns to the main thread, where an entry is removed only after a
 * success and only if it is still the one that was sent. flushing_ and following_ each keep one
 * kind of run from overlapping itself, but a pass and a follow-up may run side by side.
 */
#include "app/model/resolve_pending_model.h"

#include "app/model/settings_model.h"
#include "core/integrations/resolve_pending_table.h"
#include "platform/async.h"

#include <QFileInfo>

ResolvePendingModel::ResolvePendingModel(SettingsModel& settings, QObject* parent)
    : QObject(parent), settings_(settings) {}

void ResolvePendingModel::add(const ResolvePrepRequest& request) {
  ResolvePendingTable table;
  // Only readable entries pass through here. Those that did not decode stay with SettingsModel,
  // which writes them back unless an entry for the same project replaces them.
  table.entries = settings_.resolvePending();
  table.add(request);
  settings_.setResolvePending(table.entries);
}

void ResolvePendingModel::flush() {
  // Returning here emits no flushFinished().
  if (flushing_ || settings_.resolvePending().isEmpty() || !host_.resolveReady || !host_.run) return;
  flushing_ = true;
  // A snapshot: an entry added during the pass waits for the next one.
  const QList<ResolvePrepRequest> copies = settings_.resolvePending().values();
  Async::run(
      this, [ready = host_.resolveReady] { return ready(); },
      [this, copies](bool ready) {
        if (!ready) {
          flushing_ = false;
          emit flushFinished();
          return;
        }
        flushNext(copies);
      });
}

void ResolvePendingModel::flushNext(QList<ResolvePrepRequest> left) {
  if (left.isEmpty()) {
    flushing_ = false;
    emit flushFinished();
    return;
  }
  // The untouched entry is kept beside the altered request, because removeIfUnchanged() has to
  // compare it with what the settings hold.
  const ResolvePrepRequest entry = left.takeFirst();
  ResolvePrepRequest request = entry;
  request.onlyIfOpen = true;
  request.userAsked.reset();
  Async::run(
      this, [run = host_.run, request] { return run(request); },
      [this, entry, left](const EditingApps::ResolveOutcome& outcome) {
        if (std::holds_alternative<QString>(outcome)) {
          ResolvePendingTable table;
          table.entries = settings_.resolvePending();
          if (table.removeIfUnchanged(entry.projectName, entry)) settings_.setResolvePending(table.entries);
        }
        // Goes on after a failure too. With A and B waiting, A runs with B left, then B with
        // nothing left, and the empty list clears flushing_.
        flushNext(left);
      });
}

void ResolvePendingModel::openNow(const QString& project) {
  const auto it = settings_.resolvePending().constFind(project);
  if (it == settings_.resolvePending().cend() || !host_.run) return;
  // The callback below captures a copy: a reference into the settings' map might not outlive a
  // change of that map during the run.
  const ResolvePrepRequest& entry = *it;
  ResolvePrepRequest request = entry;
  request.onlyIfOpen.reset();
  request.userAsked = true;
  Async::run(
      this, [run = host_.run, request] { return run(request); },
      [this, project, entry](const EditingApps::ResolveOutcome& outcome) {
        if (std::holds_alternative<QString>(outcome)) {
          // An import that merged more clips in meanwhile keeps its entry for the next pass.
          ResolvePendingTable table;
          table.entries = settings_.resolvePending();
          if (table.removeIfUnchanged(project, entry)) settings_.setResolvePending(table.entries);
        } else {
          const auto& error = std::get<ResolvePrepError>(outcome);
          if (error.kind() == ResolvePrepError::Kind::needsLibrary) {
            // Copied before the report, whose text says that the path is already in the clipboard.
            if (host_.copyPath) host_.copyPath(error.path());
            if (host_.report)
              host_.report(
                  QStringLiteral("Ajoute la bibliothèque du projet dans Resolve (Bibliothèques de projets ▸ + "
                                 "Ajouter, le chemin est copié), puis clique à nouveau."));
          } else if (host_.report) {
            host_.report(QStringLiteral("Resolve : ") + error.description());
          }
        }
        emit openFinished(project);
      });
}

void ResolvePendingModel::follow() {
  flush();
  if (following_ || !host_.follow || !host_.resolveReady || !host_.run) return;
  const std::optional<Follow> target = host_.follow();
  if (!target) return;
  ResolvePrepRequest request;
  request.projectName = target->project;
  request.timelineWidth = host_.timelineWidth ? host_.timelineWidth() : 3840;
  request.timelineHeight = host_.timelineHeight ? host_.timelineHeight() : 2160;
  request.fps = host_.timelineFPS ? host_.timelineFPS() : 25;
  request.onlyIfOpen = true;
  request.projectDir = target->folder;
  // The worker dereferences projectDir, so the request that comes back must still have it set.
  if (host_.sharedResolve) request = host_.sharedResolve(request);
  following_ = true;
  Async::run(
      this,
      [ready = host_.resolveReady, run = host_.run, request] {
        if (!QFileInfo(*request.projectDir).isDir() || !ready()) return;
        run(request);  // its outcome changes nothing: the next minute tries again
      },
      [this] {
        // Reached also when the folder is missing or Resolve is not ready, so the next call is not
        // shut out.
        following_ = false;
        emit followFinished();
      });
}
