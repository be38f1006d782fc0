// AppModel: the event controller, what it asks of the system and the hooks of the model that call it.
#include "app/event/event_controller.h"
#include "app/root/app_model.h"

void AppModel::wireEvents() {
  EventController::Services services;
  events_ = std::make_unique<EventController>(EventController::Parts{settings_, library_, cards_, projects_, imports_,
                                                                     disks_, window_},
                                              std::move(services));
}
