#include "app/team/team_controller.h"

TeamController::TeamController(QObject* parent) : QObject(parent) {}
TeamController::~TeamController() = default;
