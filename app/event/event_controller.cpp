#include "app/event/event_controller.h"

#include "app/model/library_model.h"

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

QString EventController::editorName() const { return {}; }

std::optional<QString> EventController::projectDir(const std::optional<QString>&) const { return std::nullopt; }

void EventController::activate(const QString&, const QString&, const std::optional<QString>&,
                               const std::optional<QString>&) {}

void EventController::start() {}

void EventController::cancel() {}

void EventController::stopStation() {}

void EventController::releaseStudioMode() {}

void EventController::setUpCentral(const QString&, const std::optional<QString>&) {}

void EventController::makeEditorFolders() {}

void EventController::warn(const QString&, const QString&) {}
