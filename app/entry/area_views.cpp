// Each area's screens, registered with the root view: import and archive station, backups, library, disks, shoot.
#include "app/entry/vantel_app.h"

#include "app/editing/editing_apps.h"
#include "app/entry/entry_parts.h"
#include "app/event/event_controller.h"
#include "app/event/triage_marks.h"
#include "app/root/app_import_services.h"
#include "app/root/app_model.h"
#include "app/screens/archives/archive_station_view.h"
#include "app/screens/backups/backups_view.h"
#include "app/screens/diskmap/disk_map_services.h"
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/event/event_journal_view.h"
#include "app/screens/event/event_view.h"
#include "app/screens/event/shot_list_view.h"
#include "app/screens/event/station_view.h"
#include "app/screens/event/stations_view.h"
#include "app/screens/event/studio_view.h"
#include "app/screens/event/triage_view.h"
#include "app/screens/import/import_view.h"
#include "app/screens/library/clip_parts.h"
#include "app/screens/library/library_view.h"
#include "app/screens/monitoring/phone_tracking_panel.h"
#include "app/screens/settings/resolve_server_panel.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/team/team_disks_sidebar.h"
#include "app/settings/settings_parts.h"

using namespace EntryParts;

void VantelApp::registerImportViews(RootView& root) {
  // What is registered is a function that builds the screen, not the screen itself. It captures
  // this, so the application object must still be there whenever the root view calls it.
  root.registerView(RootView::View::importView,
                    [this] { return new ImportView(importParts(*model_), *importServices_); });
  root.registerView(RootView::View::archiveStationView,
                    [this] { return new ArchiveStationView(importParts(*model_), *importServices_); });
  root.registerView(RootView::View::backupsView, [this] {
    auto* view =
        new BackupsView(model_->settingsModel(), model_->libraryModel(), model_->disksModel(), model_->backupsModel());
    // The backups screen does not end a project itself: its request goes to the archives model,
    // looked up when the request is made.
    view->setEndOfProject([this](const QString& project) { model_->archivesModel().requestEndOfProject(project); });
    view->setProxies(&model_->proxiesModel());
    return view;
  });
}

void VantelApp::registerLibraryViews(RootView& root) {
  root.registerView(RootView::View::libraryView, [this] { return new LibraryView(libraryParts(*model_)); });
}

void VantelApp::registerDiskViews(RootView& root) {
  root.registerView(RootView::View::mappingView, [this] {
    DiskMap::Services services = diskMapServices(*model_);
    // The window is read when quitting is asked for, not when the view is built, and quitting goes
    // through its guard. Set before the services are moved into the view, since they are no longer
    // usable here afterwards.
    services.quit = [this] { window_->quitGuard()->quit(); };
    return new DiskMapView(diskMapParts(*model_), std::move(services), DiskMapServices::ejectControl(model_->intake()));
  });
  // Built right away, unlike the views registered as functions. It gets its own set of services,
  // and the quit action added above for the map is not part of it.
  auto* diskList = new SidebarDiskList(diskMapParts(*model_), diskMapServices(*model_),
                                       DiskMapServices::ejectControl(model_->intake()));
  // The disks the teammates hold, under the group of their role.
  diskList->setTeamDisks([this](const QString& title, bool withHeader, QWidget* parent) -> QWidget* {
    return TeamDisksSidebar::forGroup({model_->teamController(), model_->settingsModel(), model_->disksModel(),
                                       model_->libraryModel(), model_->libraryBrowser(), model_->windowModel()},
                                      title, withHeader, parent);
  });
  root.sidebar()->setDiskList(diskList);
}

void VantelApp::registerEventViews(RootView& root) {
  root.registerView(RootView::View::eventView, [this] {
    // The import services are passed as a pointer here, while the import screens dereference them
    // and so need them to exist by then.
    auto* view = new EventView(eventParts(*model_, linkScreens()), importServices_.get(), &model_->intake());
    view->setHeaderTool(new IPhoneButton(model_->settingsModel(), model_->statusPage(), model_->tunnel()));
    return view;
  });
  root.registerView(RootView::View::stationView,
                    [this] { return new StationView(eventParts(*model_, linkScreens())); });
  // The shot list and quick triage of the running event; the marks outlive either screen until they are written.
  auto* triageMarks =
      new TriageMarks({model_->libraryModel(), model_->disksModel(), model_->settingsModel(), model_->events()}, this);
  // Builds a new set of parts at each call. The functions below copy this lambda, because they
  // outlive this method and a reference to the local would dangle.
  const auto clips = [this] { return ClipViews::partsOf(libraryParts(*model_)); };
  // Copying triageMarks copies only the pointer, so this screen and the triage screen share one
  // set of marks. The object has the application as its parent and is not deleted with either
  // screen.
  root.registerView(RootView::View::eventVantelView, [this, clips, triageMarks] {
    return new ShotListView(eventParts(*model_, linkScreens()), clips(), triageMarks);
  });
  root.registerView(RootView::View::triageView, [this, clips, triageMarks] {
    return new TriageView(eventParts(*model_, linkScreens()), clips(), *triageMarks);
  });
  root.registerView(RootView::View::studioView, [this] {
    auto* view = new StudioView(eventParts(*model_, linkScreens()));
    // Two functions: the first asks whether Resolve is installed at the moment of the call, the
    // second makes a new panel. No panel is created just by opening this view's registration.
    view->setResolvePanel({[this] { return model_->editingApps().resolveInstalled(); },
                           [this] { return new ResolveServerPanel(settingsParts(), model_->resolveServer()); }});
    return view;
  });
  root.registerView(RootView::View::stationsView,
                    [this] { return new StationsView(eventParts(*model_, linkScreens())); });
  root.registerView(RootView::View::eventJournalView,
                    [this] { return new EventJournalView(eventParts(*model_, linkScreens())); });
}
