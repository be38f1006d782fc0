#include "app/event/event_controller.h"

#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"

#include <QDir>

EventController::EventController(Parts parts, Services services, QObject* parent)
    : QObject(parent), parts_(parts), services_(std::move(services)) {}

EventController::~EventController() {
  for (std::stop_source& s : copyTasks_) s.request_stop();
}

const std::optional<EventRecord>& EventController::event() const { return parts_.library.event(); }

void EventController::setLastGreen(const std::optional<qint64>& id) { assign(lastGreen_, id); }

void EventController::setBackupDisk(const std::optional<QString>& name) {
  assign(backupDisk_, name);
  refresh();
}

void EventController::forgetInterrupted() { assign(interrupted_, std::optional<EventRecord>()); }

QString EventController::editorName() const {
  QString name = parts_.settings.settings().editorName.trimmed();
  if (name.isEmpty() && services_.computerName) name = services_.computerName();
  // The name becomes folder and file names and Resolve bins.
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QLatin1Char(':'), QLatin1Char('-'));
  return name;
}

std::optional<QString> EventController::projectDir(const std::optional<QString>& volumeUUID) const {
  const std::optional<EventRecord>& ev = event();
  if (!ev) return std::nullopt;
  const std::optional<VolumeIdentity> disk = volume(volumeUUID);
  if (!disk) return std::nullopt;
  const std::optional<Destination> dest = parts_.disks.destination(disk);
  if (!dest) return std::nullopt;
  return QDir::cleanPath(dest->rootPath + QLatin1Char('/') + ev->project);
}

void EventController::activate(const QString&, const QString&, const std::optional<QString>&,
                               const std::optional<QString>&) {}

void EventController::start() {}

void EventController::cancel() {}

void EventController::stopStation() {}

void EventController::releaseStudioMode() {}

void EventController::setUpCentral(const QString&, const std::optional<QString>&) {}

void EventController::makeEditorFolders() {}

void EventController::warn(const QString&, const QString&) {}
