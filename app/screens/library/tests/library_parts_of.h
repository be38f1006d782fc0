#pragma once

#include "app/screens/library/library_parts.h"
#include "app/root/app_model.h"

// The library screen's parts of a whole model, as the application builds them.
inline LibraryParts libraryPartsOf(AppModel& m) {
  return {m.settingsModel(),
          m.disksModel(),
          m.libraryModel(),
          m.libraryBrowser(),
          m.thumbnailsModel(),
          m.clipViews(),
          m.playerModel(),
          m.windowModel(),
          m.diskServices(),
          {},
          {}};
}
