#include "app/event/studio_controller.h"

StudioController::StudioController(Parts parts, Services services, QObject* parent)
    : QObject(parent), parts_(parts), services_(std::move(services)) {}

StudioController::~StudioController() = default;

void StudioController::start() {}
void StudioController::syncAll() {}
void StudioController::sync(const QString&, std::function<void()> then) {
  if (then) then();
}
void StudioController::volumeMounted(const QString&) {}
void StudioController::importFinished(const QString&, const QString&) {}
void StudioController::refresh() {}
std::optional<StudioController::Summary> StudioController::summary(const QString&) const { return std::nullopt; }
QStringList StudioController::availableProjects() const { return {}; }
StudioController::Copies StudioController::disks(const QString&) const { return {}; }
std::optional<VolumeIdentity> StudioController::volume(const std::optional<QString>&) const { return std::nullopt; }
void StudioController::finish(const std::optional<QList<CopyResult>>&, const QString&, const QString&, const Copies&) {}
