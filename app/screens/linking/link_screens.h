#pragma once

#include "app/screens/linking/link_assistant.h"

#include <QString>

#include <functional>
#include <optional>

class MacLinkSection;
class QWidget;

// How a screen that embeds the linking's widgets (the shoot wizard's link page, the set-up's linking section) makes
// them: the application fills these with its parts. A screen given none keeps the line it shows in their place.
struct LinkScreens {
  LinkAssistant::Maker assistant;
  std::function<MacLinkSection*(std::function<std::optional<QString>()> workUUID, QWidget* parent)> section;
  // The project of the shoot a central computer on the network runs, the invitation answered or not; none when none
  // does.
  std::function<std::optional<QString>()> invitation;
  // A station joining the shoot opens the work disk it chose to the others (the system may ask the password);
  // done once that is over, however it ended.
  std::function<void(const QString& workUUID, const std::function<void()>& done)> openWorkDisk;
};
