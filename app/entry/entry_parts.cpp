/*
 * Gathers the models, controllers and callbacks that each area's screens work with into the
 * bundles they take. Each function picks from one AppModel. The library and disk map bundles also
 * carry lambdas that ask again at each call, so their answers follow the current state. Those
 * lambdas hold references into the model, which therefore has to outlive the screens using them.
 */
#include "app/entry/entry_parts.h"

#include "app/model/imports_model.h"
#include "app/root/app_model.h"
#include "app/screens/diskmap/disk_map_services.h"
#include "app/screens/team/team_disks_sidebar.h"
#include "app/team/team_controller.h"

namespace EntryParts {

ImportParts importParts(AppModel& model) {
  return {model.settingsModel(), model.cardsModel(),   model.projectsModel(), model.libraryModel(),
          model.disksModel(),    model.importsModel(), model.intake()};
}

EventParts eventParts(AppModel& model, LinkScreens linking) {
  // Filled by position, so the order here must follow the order of the members in EventParts.
  return {model.events(),        model.settingsModel(), model.libraryModel(),  model.cardsModel(),
          model.projectsModel(), model.disksModel(),    model.importsModel(),  model.windowModel(),
          model.share(),         model.studio(),        model.resolveServer(), std::move(linking)};
}

LibraryParts libraryParts(AppModel& model) {
  TeamController& team = model.teamController();
  return {model.settingsModel(),
          model.disksModel(),
          model.libraryModel(),
          model.libraryBrowser(),
          model.thumbnailsModel(),
          model.clipViews(),
          model.playerModel(),
          model.windowModel(),
          model.diskServices(),
          [&team] { return team.connected(); },
          [&team] {
            QMap<QString, QString> who;
            // Keyed by volume: if two holders report the same one, the later entry replaces the
            // earlier.
            for (const TeamHolder& h : team.holders()) who.insert(h.volumeUUID, h.who());
            return who;
          }};
}

DiskMap::Parts diskMapParts(AppModel& model) {
  return {model.settingsModel(), model.disksModel(), model.libraryModel(), model.libraryBrowser(), model.windowModel()};
}

DiskMap::Services diskMapServices(AppModel& model) {
  return DiskMapServices::of(
      model.diskServices(), model.intake(),
      {[&model] { return model.allArchiveDisks(); },
       [&model](const QString& uuid, std::optional<DiskUse> use) { model.setDiskRole(uuid, use); },
       [&model](const QString& uuid) { return TeamDisksSidebar::whoHolds(model.teamController(), uuid); },
       [&model] {
         QStringList ids;
         for (const CopyCoordinator::Work& w : model.importsModel().copyWork()) ids << w.id.toString();
         return ids;
       },
       [&model](QObject* receiver, const std::function<void()>& changed) {
         // The receiver is the context of the connection, so Qt drops it when the receiver is
         // destroyed and the callback cannot run on a deleted screen.
         QObject::connect(&model.importsModel(), &ImportsModel::copyWorkChanged, receiver, changed);
       }});
}

}  // namespace EntryParts
