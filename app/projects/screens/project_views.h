#pragma once

#include "app/import/import_screen_services.h"

class AppModel;

// The project views the import screens borrow: the project panel and field, the crew chips and the sub-project
// picker.
namespace ProjectViews {

void install(ImportScreenServices::Views& views, AppModel& model, ImportScreenServices& services);

}  // namespace ProjectViews
