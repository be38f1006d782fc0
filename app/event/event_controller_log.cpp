// The event's journal: the lines in memory and their file.
#include "app/event/event_controller.h"

void EventController::note(const QString&, int) {}

void EventController::loadLog() {}

std::optional<QString> EventController::logFile() const { return std::nullopt; }
