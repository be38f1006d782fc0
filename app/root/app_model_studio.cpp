// AppModel: the editing stations' sync, what it asks of the system and the hooks of the model that call it.
#include "app/event/studio_controller.h"
#include "app/root/app_model.h"

void AppModel::wireStudio() {
  StudioController::Services services;
  studio_ = std::make_unique<StudioController>(StudioController::Parts{settings_, library_, imports_, disks_, projects_,
                                                                       window_},
                                               std::move(services));
}
