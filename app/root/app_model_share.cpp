// AppModel: the event share, what it asks of the system and its start.
#include "app/event/event_share.h"
#include "app/root/app_model.h"

void AppModel::wireShare() {
  EventShare::Services services;
  share_ = std::make_unique<EventShare>(EventShare::Parts{settings_, library_, imports_, disks_, projects_, window_,
                                                          *events_, *studio_},
                                        std::move(services));
}
