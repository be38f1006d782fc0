// The end of an event: the full verification, the report and the cards that may be formatted.
#include "app/event/event_controller.h"

void EventController::close() {}
