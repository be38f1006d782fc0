// Which disk plays which role, their comings and goings, their space, and the battery.
#include "app/event/event_controller.h"

std::optional<VolumeIdentity> EventController::volume(const std::optional<QString>&) const { return std::nullopt; }

std::optional<QString> EventController::role(const QString&) const { return std::nullopt; }

bool EventController::mirrorMounted() const { return false; }

bool EventController::archiveMounted() const { return false; }

qint64 EventController::pendingImportBytes() const { return 0; }

bool EventController::importRunning() const { return false; }

void EventController::volumeMounted(const QString&) {}

void EventController::volumeUnmounted(const QString&, const QString&) {}

void EventController::checkSpace() {}

void EventController::checkPower() {}
