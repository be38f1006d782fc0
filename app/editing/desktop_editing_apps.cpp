/*
 * Carries an import's hand-offs to the editing applications. Resolve's work goes through one
 * shared runner, which keeps the places and enabled folders that applySettings gives it, while
 * Capture One and Lightroom calls go straight to their own helpers. Pending preparations, shared
 * projects and proxies go to the hooks; an unset hook leaves the same result as the base class.
 */
#include "app/editing/desktop_editing_apps.h"

#include "core/integrations/capture_one_prep.h"
#include "core/integrations/linked_app.h"
#include "core/integrations/resolve_library.h"

DesktopEditingApps::DesktopEditingApps(ResolveRunner::System system, ResolveRunner::Options options)
    : runner_(std::make_shared<ResolveRunner>(ResolvePlaces::system(), std::move(system), std::move(options))) {}

void DesktopEditingApps::applySettings(const QString& resolveConfigFolder, const QStringList& resolveFolders) {
  // Changes a copy of the current places, so that all but the configuration folder stay as they
  // were.
  ResolvePlaces places = runner_->places();
  places.configFolder = resolveConfigFolder;
  runner_->setPlaces(places);
  runner_->setEnabledFolders(resolveFolders);
}

bool DesktopEditingApps::resolveInstalled() const { return runner_->installed(); }

bool DesktopEditingApps::captureOneInstalled() const { return CaptureOnePrep::isInstalled(); }

bool DesktopEditingApps::lightroomInstalled() const { return LinkedApps::isInstalled(LinkedApp::lightroom); }

EditingApps::ResolveOutcome DesktopEditingApps::runResolve(const ResolvePrepRequest& request) {
  return runner_->run(request);
}

EditingApps::Outcome DesktopEditingApps::runCaptureOne(const QString& projectDir, const QString& name,
                                                       const QStringList& photoFolders, const QString& style) {
  const CaptureOnePrep::Result result = CaptureOnePrep::run(projectDir, name, photoFolders, style);
  // The text alternative is the success sentence; otherwise the result holds an error, whose
  // description becomes the failure text.
  if (const auto* text = std::get_if<QString>(&result)) return {true, *text};
  return {false, std::get<CaptureOnePrep::CaptureOneError>(result).description};
}

QStringList DesktopEditingApps::existingPhotoFolders(const QString& projectDir) const {
  return CaptureOnePrep::existingPhotoFolders(projectDir);
}

void DesktopEditingApps::openLightroom(const QStringList& folders) { LightroomPrep::open(folders); }

void DesktopEditingApps::addResolvePending(const ResolvePrepRequest& request) {
  if (hooks_.addResolvePending) hooks_.addResolvePending(request);
}

ResolvePrepRequest DesktopEditingApps::sharedResolve(const ResolvePrepRequest& request) {
  // Without a hook the request comes back unchanged, as outside a shared event.
  return hooks_.sharedResolve ? hooks_.sharedResolve(request) : request;
}

void DesktopEditingApps::queueProxies(const QString& projectFolder, const QStringList& relativePaths,
                                      const std::optional<ResolvePrepRequest>& request,
                                      std::function<void(const QString&)> report) {
  // Without a hook nothing is queued and report is never called.
  if (hooks_.queueProxies) hooks_.queueProxies(projectFolder, relativePaths, request, std::move(report));
}

QString DesktopEditingApps::resolveLibraryList() const {
  // Follows the configuration folder last set, since the list's path comes from the runner's
  // current places.
  return ResolveLibrary::readText(runner_->places().libraryList());
}

bool DesktopEditingApps::listsLibraryIn(const QString& listText, const QString& folder) const {
  // Works on the text it is given and does not read the list again, so a caller needs a fresh
  // resolveLibraryList to see a change.
  return ResolveLibrary::find(folder, ResolveLibrary::parse(listText)).has_value();
}
