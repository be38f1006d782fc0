/*
 * Fills the import screens' view factories with lambdas that make a new widget at each call,
 * leaving out the parent argument.
 */
#include "app/screens/projects/project_views.h"

#include "app/screens/projects/project_field.h"
#include "app/screens/projects/quick_team_picker.h"
#include "app/screens/projects/sub_project_picker.h"

namespace ProjectViews {

void install(ImportScreenServices::Views& views, const ProjectPanel::Parts& parts, ImportScreenServices& services) {
  // `parts` is copied but its members are references, and `services` is captured by reference:
  // both must outlive the last factory call.
  views.projectPanel = [parts, &services]() -> QWidget* { return new ProjectPanel(parts, services); };
  views.projectField = [parts]() -> QWidget* {
    return new ProjectField({parts.settings, parts.cards, parts.projects, parts.disks, parts.backups}, 140);
  };
  views.quickTeamPicker = [parts]() -> QWidget* { return new QuickTeamPicker(parts.settings, parts.cards); };
  views.subProjectPicker = [parts]() -> QWidget* {
    return new SubProjectPicker(parts.projects, parts.cards, parts.library);
  };
}

}  // namespace ProjectViews
