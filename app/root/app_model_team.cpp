// AppModel: the remote team's controller, made with the model.
#include "app/root/app_model.h"

#include "app/team/team_controller.h"

void AppModel::wireTeam() { teamController_ = std::make_unique<TeamController>(); }
