// ImportController: preparing the editing applications once a card is copied, and waiting for the library.
#include "app/import/import_controller.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <condition_variable>

// Runs on the import's worker in three steps: it takes the app turn if needed, does the slow
// Resolve and Capture One work here, then makes one trip to the main thread to record the
// outcomes. A stop during either wait leaves through Stopped, which the caller has to handle.
void ImportController::prepareApps(const CardImport& card, const QList<CopyResult>& results,
                                   const std::optional<ResolvePrepRequest>& request, const std::stop_token& stop) {
  // An import with only Lightroom or proxies to prepare does not queue for the turn.
  const bool turn = request || card.captureOneOn;
  if (turn) {
    auto promise = std::make_shared<StopAnswer::Promise<bool>>();
    auto granted = promise->get_future();
    // Two waits follow each other: onMain returns once the request is queued, and await returns
    // once the turn is granted. The promise is shared because the waiting callback can outlive
    // this frame.
    onMain(stop, [this, promise] { acquireAppTurn([promise] { promise->set_value(true); }); });
    await(stop, std::move(granted));
  }
  std::optional<EditingApps::ResolveOutcome> resolve;
  if (request) resolve = parts_.apps.runResolve(*request);
  const auto captureOne = card.prepareCaptureOne(results, parts_.apps);
  const QStringList lightroom = card.lightroomOn ? card.photoFolders(results) : QStringList();

  // Captured by value: after a stop the worker can leave while this function is still queued.
  onMain(stop, [this, card, results, request, resolve, captureOne, lightroom, turn] {
    if (card.lightroomOn) parts_.apps.openLightroom(lightroom);
    // If the job is gone, its messages and the library wait are skipped, but the turn is still
    // given back below.
    if (job(card.jobID)) {
      std::optional<QString> waitFor;
      changeJob(card.jobID, [&](ImportJob& j) {
        if (resolve) {
          if (const auto* text = std::get_if<QString>(&*resolve)) {
            j.resolveOK = true;
            j.resolveMessage = QStringLiteral("Resolve : ") + *text;
          } else {
            const auto& error = std::get<ResolvePrepError>(*resolve);
            if (error.kind() == ResolvePrepError::Kind::otherProjectOpen) {
              j.resolveMessage = QStringLiteral("Resolve : en attente, ajouté à la prochaine ouverture de ") +
                                 card.plan.project.folderName() + QStringLiteral(".");
            } else {
              j.resolveMessage = QStringLiteral("Resolve en attente : ") + error.description();
              // Only noted here; the wait starts after changeJob has returned, so the job is not
              // being edited meanwhile.
              if (error.kind() == ResolvePrepError::Kind::needsLibrary) waitFor = error.path();
            }
          }
        }
        if (captureOne) {
          if (captureOne->ok) j.captureOneOK = true;
          j.captureOneMessage = QStringLiteral("Capture One : ") + captureOne->text;
        }
      });
      if (resolve && std::holds_alternative<ResolvePrepError>(*resolve) &&
          std::get<ResolvePrepError>(*resolve).kind() == ResolvePrepError::Kind::otherProjectOpen)
        parts_.apps.addResolvePending(*request);
      if (waitFor) waitForLibrary(card.jobID, *waitFor);
    }
    if (turn) releaseAppTurn();

    if (card.launchProxy) {
      QStringList proxies;
      // Targets are relative to the project, and a video with no verified copy is left out.
      for (const CopyResult& r : results)
        if (r.file.source.kind == MediaKind::video && CardImport::verifiedSomewhere(r))
          proxies.append(r.file.relativeTarget);
      const QUuid id = card.jobID;
      parts_.apps.queueProxies(card.workProject(), proxies, request, [this, id](const QString& text) {
        changeJob(id, [&](ImportJob& j) { j.proxyMessage = text; });
      });
    }
  });
}

void ImportController::retryResolve(const QUuid& id) {
  const auto j = job(id);
  if (!j || !j->resolveRequest) return;
  changeJob(id, [](ImportJob& job) { job.resolveMessage = QStringLiteral("Resolve : préparation en cours…"); });
  // The request is copied now, as the turn may come much later, when the job may have changed.
  acquireAppTurn([this, id, request = *j->resolveRequest] {
    startWorker([this, id, request](std::stop_token stop) {
      const auto outcome = parts_.apps.runResolve(request);
      try {
        onMain(std::move(stop), [this, id, outcome] {
          releaseAppTurn();
          std::optional<QString> waitFor;
          changeJob(id, [&](ImportJob& j) {
            if (const auto* text = std::get_if<QString>(&outcome)) {
              j.resolveOK = true;
              j.resolveMessage = QStringLiteral("Resolve : ") + *text;
            } else {
              const auto& error = std::get<ResolvePrepError>(outcome);
              j.resolveMessage = QStringLiteral("Resolve en attente : ") + error.description();
              if (error.kind() == ResolvePrepError::Kind::needsLibrary) waitFor = error.path();
            }
          });
          if (waitFor) waitForLibrary(id, *waitFor);
        });
      } catch (const Stopped&) {
      }
    });
  });
}

// Takes no app turn itself, so a caller that needs exclusive use must hold it around the call.
void ImportController::runResolve(const ResolvePrepRequest& request,
                                  std::function<void(const EditingApps::ResolveOutcome&)> done) {
  startWorker([this, request, done = std::move(done)](std::stop_token stop) {
    const auto outcome = parts_.apps.runResolve(request);
    try {
      onMain(std::move(stop), [done, outcome] { done(outcome); });
    } catch (const Stopped&) {
    }
  });
}

void ImportController::waitForLibrary(const QUuid& id, const QString& path) {
  // Without a GUI application the cast gives null and the clipboard is left alone.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    gui->clipboard()->clear();
    gui->clipboard()->setText(path);
  }
  parts_.apps.activateResolve();
  const QString folder = QFileInfo(path).path();
  // Read here on the main thread, so the worker never touches the member.
  const auto interval = libraryCheck_;
  startWorker([this, id, folder, interval](const std::stop_token& stop) {
    // Nothing notifies this condition and its predicate stays false, so each wait ends by the
    // interval or at once by a stop request.
    std::mutex lock;
    std::condition_variable_any wake;
    // With the default 5000 ms, 360 checks make about 30 minutes, the first one after a full
    // interval. When they run out the wait ends silently and the job keeps its message.
    for (int check = 0; check < 360; ++check) {
      {
        std::unique_lock guard(lock);
        wake.wait_for(guard, stop, interval, [] { return false; });
      }
      if (stop.stop_requested()) return;
      if (parts_.apps.listsLibraryIn(parts_.apps.resolveLibraryList(), folder)) {
        try {
          // The retry starts its own worker, so this one ends. If the library is still missing
          // then, the retry begins a new wait with a fresh count.
          onMain(stop, [this, id] { retryResolve(id); });
        } catch (const Stopped&) {
        }
        return;
      }
    }
  });
}
