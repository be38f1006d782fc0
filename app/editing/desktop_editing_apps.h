#pragma once

#include "app/editing/resolve_runner.h"
#include "app/editing/editing_apps.h"

#include <functional>
#include <memory>

// The editing applications as this system has them: DaVinci Resolve for real (its vendor install, our scripts run
// with python3), Capture One and Lightroom Classic looked for and honestly absent. What belongs to the model (the
// table of pending preparations, a shared project's server, the proxy jobs) comes in through the hooks, set on the
// main thread before the first import.
class DesktopEditingApps : public EditingApps {
 public:
  struct Hooks {
    std::function<void(const ResolvePrepRequest&)> addResolvePending;
    std::function<ResolvePrepRequest(const ResolvePrepRequest&)> sharedResolve;
    std::function<void(const QString&, const QStringList&, const std::optional<ResolvePrepRequest>&,
                       std::function<void(const QString&)>)>
        queueProxies;
  };

  explicit DesktopEditingApps(ResolveRunner::System system = ResolveRunner::systemSide(),
                              ResolveRunner::Options options = {});

  Hooks& hooks() { return hooks_; }
  // Main thread: Resolve's configuration folder ("" for the vendor's) and the folders Resolve receives.
  void applySettings(const QString& resolveConfigFolder, const QStringList& resolveFolders);
  // The folders the next preparations take, as the editing settings change them.
  void setResolveFolders(const QStringList& folders) { runner_->setEnabledFolders(folders); }

  // Shared with the work that runs it on the pool, which may outlast this object at quit.
  std::shared_ptr<const ResolveRunner> resolve() const { return runner_; }

  bool resolveInstalled() const override;
  bool captureOneInstalled() const override;
  bool lightroomInstalled() const override;

  ResolveOutcome runResolve(const ResolvePrepRequest& request) override;
  Outcome runCaptureOne(const QString& projectDir, const QString& name, const QStringList& photoFolders,
                        const QString& style) override;
  QStringList existingPhotoFolders(const QString& projectDir) const override;

  void openLightroom(const QStringList& folders) override;
  void addResolvePending(const ResolvePrepRequest& request) override;
  ResolvePrepRequest sharedResolve(const ResolvePrepRequest& request) override;
  void queueProxies(const QString& projectFolder, const QStringList& relativePaths,
                    const std::optional<ResolvePrepRequest>& request,
                    std::function<void(const QString&)> report) override;

  QString resolveLibraryList() const override;
  bool listsLibraryIn(const QString& listText, const QString& folder) const override;
  // This system lets no program bring another's window forward; the job panel tells the user where to go.
  void activateResolve() override {}

 private:
  std::shared_ptr<ResolveRunner> runner_;
  Hooks hooks_;
};
