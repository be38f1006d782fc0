#pragma once

#include "app/import/import_screen_services.h"
#include "app/screens/projects/project_panel.h"

// The project views the import screens borrow: the project panel and field, the crew chips and the sub-project
// picker.
namespace ProjectViews {

void install(ImportScreenServices::Views& views, const ProjectPanel::Parts& parts, ImportScreenServices& services);

}  // namespace ProjectViews
