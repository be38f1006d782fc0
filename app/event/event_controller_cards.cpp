// The event's cards, their states and the announcement of each card that may be formatted.
#include "app/event/event_controller.h"

#include "app/cards/import_job.h"

void EventController::refresh() {}

void EventController::importFinished(const std::optional<ImportJob>&) {}

QString EventController::secondCopy() const { return {}; }

QString EventController::stateText(EventCard::State) const { return {}; }

QString EventController::stateText(const EventCard&) const { return {}; }
