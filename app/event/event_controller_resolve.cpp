// New media of the event handed to Resolve by themselves.
#include "app/event/event_controller.h"

void EventController::resolveAutoImport() {}
