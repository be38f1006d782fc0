#pragma once

#include "app/diskmap/disk_map_parts.h"
#include "app/screens/event/event_parts.h"
#include "app/screens/import/import_parts.h"
#include "app/screens/library/library_parts.h"

class AppModel;

// The parts each area's screens take, built from the application's model.
namespace EntryParts {

ImportParts importParts(AppModel& model);
EventParts eventParts(AppModel& model, LinkScreens linking);
// The library screen's parts, with the team's side: the library's team scope and who holds a team disk.
LibraryParts libraryParts(AppModel& model);
DiskMap::Parts diskMapParts(AppModel& model);
DiskMap::Services diskMapServices(AppModel& model);

}  // namespace EntryParts
