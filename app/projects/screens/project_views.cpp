/*
 * Fills the import screens' four view factories; no widget is built until one of them is called.
 */
#include "app/projects/screens/project_views.h"

#include "app/projects/screens/project_field.h"
#include "app/projects/screens/project_panel.h"
#include "app/projects/screens/quick_team_picker.h"
#include "app/projects/screens/sub_project_picker.h"

namespace ProjectViews {

// The lambdas hold references, so model and services must outlive the factories. Each call makes a
// new widget and sets no parent here.
void install(ImportScreenServices::Views& views, AppModel& model, ImportScreenServices& services) {
  views.projectPanel = [&model, &services]() -> QWidget* { return new ProjectPanel(model, services); };
  views.projectField = [&model]() -> QWidget* { return new ProjectField(model, 140); };
  views.quickTeamPicker = [&model]() -> QWidget* { return new QuickTeamPicker(model); };
  views.subProjectPicker = [&model]() -> QWidget* { return new SubProjectPicker(model); };
}

}  // namespace ProjectViews
