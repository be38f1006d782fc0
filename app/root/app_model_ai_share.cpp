// AppModel: the describing shared with the remote team, over the describer and the team controller.
#include "app/root/app_model.h"

#include "app/ai/ai_describer.h"
#include "app/ai/team_ai_share.h"
#include "app/team/team_controller.h"

void AppModel::wireAIShare() {
  AIShare::Host host;
  host.settings = [this]() -> const AppSettings& { return settings_.settings(); };
  host.eventActive = [this] { return event().has_value(); };
  host.transferRunning = [this] { return transferRunning(); };
  host.db = [this] { return library_.db(); };
  host.thumbnails = [this] { return thumbnails_.generator(); };
  host.team = [this]() -> std::optional<AIShare::Team> {
    const TeamController& team = *teamController_;
    const auto& config = team.config();
    if (!config) return std::nullopt;
    const std::optional<QString> token = team.token();
    const std::optional<TeamKey> key = team.key();
    if (!token || !key) return std::nullopt;
    return AIShare::Team{config->team, config->computer, TeamClient(team.reach(config->server), token, config->pin),
                         *key};
  };
  host.describerRunning = [this] { return describer_->running(); };
  aiShare_ = std::make_unique<AIShare>(std::move(host));
  // One way of finding the model server for the describer and for the team's work.
  aiShare_->services().findOllama = describer_->services().findOllama;
}
