#pragma once

#include "app/editing/resolve_prep_error.h"
#include "core/integrations/resolve_prep_request.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// The editing applications an import hands its media to (DaVinci Resolve, Capture One, Lightroom) and the proxy
// engine. None of them is on this platform: this base answers that they are not installed, so an import records
// the "not available" outcome and goes on. The hand-off integration derives from it where the applications exist.
class EditingApps {
 public:
  // A success sentence, or the failure's description.
  struct Outcome {
    bool ok = false;
    QString text;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };
  using ResolveOutcome = std::variant<QString, ResolvePrepError>;

  virtual ~EditingApps() = default;

  virtual bool resolveInstalled() const { return false; }
  virtual bool captureOneInstalled() const { return false; }
  virtual bool lightroomInstalled() const { return false; }

  // Blocking; called from an import's worker.
  virtual ResolveOutcome runResolve(const ResolvePrepRequest&) {
    return ResolvePrepError::failed(QStringLiteral("DaVinci Resolve n'est pas installé."));
  }
  virtual Outcome runCaptureOne(const QString& /*projectDir*/, const QString& /*name*/,
                                const QStringList& /*photoFolders*/, const QString& /*style*/) {
    return {false, QStringLiteral("Capture One n'est pas installé")};
  }
  // The existing photo day folders under "7-PHOTOS/BRUTES" of a project.
  virtual QStringList existingPhotoFolders(const QString& /*projectDir*/) const { return {}; }

  // Main thread.
  virtual void openLightroom(const QStringList& /*folders*/) {}
  virtual void addResolvePending(const ResolvePrepRequest& /*request*/) {}
  // The request adapted to a running event's shared Resolve project; unchanged outside one.
  virtual ResolvePrepRequest sharedResolve(const ResolvePrepRequest& request) { return request; }
  virtual void queueProxies(const QString& /*projectFolder*/, const QStringList& /*relativePaths*/,
                            const std::optional<ResolvePrepRequest>& /*request*/,
                            // NOLINTNEXTLINE(performance-unnecessary-value-param): overrides keep the callback
                            std::function<void(const QString&)> /*report*/) {}

  // The library wait: Resolve's own list of libraries as text ("" when missing), whether it lists a library inside
  // the folder, and bringing a running Resolve forward.
  virtual QString resolveLibraryList() const { return {}; }
  virtual bool listsLibraryIn(const QString& /*listText*/, const QString& /*folder*/) const { return false; }
  virtual void activateResolve() {}
};
