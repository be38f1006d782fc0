/*
 * Wires the clip views to the rest of the application. `partsOf` turns the disk services, the
 * window and the desktop calls into plain functions, `controllerServices` adapts those and the
 * models to what the detail's controller asks for, and `watch` gathers the change signals behind
 * two callbacks. The functions hold references and read the models when they are called, so they
 * give current values and must not be called once a model is gone.
 */
#include "app/screens/library/clip_parts.h"

#include "app/disks/disk_services.h"
#include "app/disks/search_scope.h"
#include "app/library/mounted_places.h"
#include "app/model/clip_views_model.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/thumbnails_model.h"
#include "app/model/window_model.h"
#include "app/player/player_model.h"
#include "app/screens/library/library_parts.h"
#include "common/vantel_error.h"
#include "core/ingest/blackmagic_raw.h"
#include "platform/async.h"
#include "platform/child_process.h"
#include "platform/file_manager.h"

#include <memory>

namespace ClipViews {

namespace {

// Keeps the order of the list, so the same disks in another order compare as a different list in
// `watch`.
QStringList idsOf(const QList<VolumeIdentity>& volumes) {
  QStringList ids;
  for (const VolumeIdentity& v : volumes) ids << v.uuid;
  return ids;
}

}  // namespace

ClipParts partsOf(const LibraryParts& parts) {
  // The lambdas below capture the objects these two references name, not the local names, so they
  // stay valid after the return for as long as the services and the window live.
  DiskServices& disks = parts.diskServices;
  WindowModel& window = parts.window;
  ClipServices s;
  s.isSleeping = [&disks](const QString& uuid) { return disks.sleep().isSleeping(uuid); };
  s.offLabel = [&disks](const QString& uuid) { return disks.sleep().offLabel(uuid); };
  s.scanning = [&disks](const QString& uuid) { return disks.scans().scans().contains(uuid); };
  s.startScan = [&disks](const VolumeIdentity& disk) { disks.scans().startScan(disk); };
  s.wake = [&disks](const QString& uuid, const QString& reason, std::function<void()> then) {
    disks.sleep().wakeIfSleeping(uuid, reason, std::move(then));
  };
  // The team's function may be unset; the answer is then an empty map, so callers need no test of
  // their own.
  s.holders = [holders = parts.teamHolders] { return holders ? holders() : QMap<QString, QString>(); };
  s.reveal = [](const QString& path) { FileManager::reveal(path); };
  s.open = [](const QString& path) { FileManager::open(path); };
  s.findRawPlayer = [] { return BlackmagicRaw::player(); };
  s.openWithRawPlayer = [&window](const QString& player, const QString& path) {
    // The launch reports failure by throwing, so the task turns a `VantelError` into text and
    // hands that back. An empty result means the launch went through, and the window's last error
    // stays as it was.
    Async::run(
        &window,
        [player, path]() -> std::optional<QString> {
          try {
            ChildProcess::launch(player, {path});
            return std::nullopt;
          } catch (const VantelError& e) {
            return e.description();
          }
        },
        [&window](const std::optional<QString>& failure) {
          if (failure) window.setLastError(failure);
        });
  };
  s.watch = [&disks](QObject* receiver, const std::function<void()>& changed) {
    QObject::connect(&disks.scans(), &DiskScans::scansChanged, receiver, changed);
    QObject::connect(&disks.sleep(), &DiskSleep::passEnded, receiver, changed);
  };
  return {parts.settings, parts.disks, parts.library, parts.thumbnails, parts.clipViews, parts.player, std::move(s)};
}

ClipDetailController::Services controllerServices(const ClipParts& parts,
                                                  std::function<std::optional<QString>()> rawPlayer) {
  ClipDetailController::Services c;
  const ClipServices& s = parts.services;
  c.db = [&library = parts.library] { return library.db(); };
  c.volumes = [&disks = parts.disks] { return disks.volumes(); };
  // The disks given a work role in the settings, plus the running event's own. The set drops
  // duplicates: roles on A and B with an event on B give A and B.
  c.workDisks = [&settings = parts.settings, &library = parts.library] {
    QSet<QString> out;
    for (const DiskRole& r : settings.settings().workDisks) out.insert(r.uuid);
    if (const auto& event = library.event()) out.insert(event->workUUID);
    return out;
  };
  c.holders = s.holders;
  // Only the keys of the map count here, the uuids of the held disks; the holders' names are not
  // passed on.
  c.hiddenTeamVolumes = [holders = s.holders, &disks = parts.disks, &settings = parts.settings] {
    const QMap<QString, QString> held = holders ? holders() : QMap<QString, QString>();
    return SearchScopes::hiddenTeamVolumes(QSet<QString>(held.keyBegin(), held.keyEnd()), disks.volumes(),
                                           settings.settings());
  };
  c.isSleeping = s.isSleeping;
  c.offLabel = s.offLabel;
  c.scanning = s.scanning;
  c.setDetailShownFileID = [&views = parts.clipViews](std::optional<qint64> id) { views.setDetailShownFileID(id); };
  c.lightboxActive = [&views = parts.clipViews] { return views.lightboxActive(); };
  c.player = [&player = parts.player](std::optional<qint64> id, const QString& path) {
    return player.player(id, path);
  };
  c.startScan = s.startScan;
  c.wake = s.wake;
  c.blockKeyword = [&settings = parts.settings](const QString& word) {
    settings.changeSettings([&](AppSettings& a) { a.keywordRules.block(word); });
  };
  c.reveal = s.reveal;
  c.open = s.open;
  // The player is asked for at the moment of opening, so one found after the controller was built
  // is still used. With no player, or no `rawPlayer` function, the call does nothing.
  c.openWithRawPlayer = [open = s.openWithRawPlayer, rawPlayer = std::move(rawPlayer)](const QString& path) {
    if (const std::optional<QString> player = rawPlayer ? rawPlayer() : std::nullopt) open(*player, path);
  };
  // Copies the parts, references and service functions together, so the controller can start
  // watching after the caller's `parts` has gone out of scope.
  c.watch = [parts](QObject* receiver, const std::function<void()>& changed,
                    const std::function<void()>& volumesChanged) { watch(parts, receiver, changed, volumesChanged); };
  return c;
}

void watch(const ClipParts& parts, QObject* receiver, const std::function<void()>& changed,
           const std::function<void()>& volumesChanged) {
  // The list of mounted disks as last told, shared by the connection's copies.
  auto ids = std::make_shared<QStringList>(idsOf(parts.disks.volumes()));
  // The signal may come without any disk added or removed, so the uuids are compared with the last
  // ones told. Going from A, B to A runs `volumesChanged` and then `changed`; the same uuids again
  // run `changed` alone.
  QObject::connect(&parts.disks, &DisksModel::volumesChanged, receiver,
                   [&disks = parts.disks, ids, changed, volumesChanged] {
                     const QStringList now = idsOf(disks.volumes());
                     // The stored list is replaced before the callback runs, so a signal raised
                     // from within it compares with the new list.
                     if (now != *ids) {
                       *ids = now;
                       if (volumesChanged) volumesChanged();
                     }
                     // Called without a test, so `changed` must hold a function; only
                     // `volumesChanged` may be empty.
                     changed();
                   });
  QObject::connect(&parts.settings, &SettingsModel::settingsChanged, receiver, changed);
  QObject::connect(&parts.library, &LibraryModel::eventChanged, receiver, changed);
  if (parts.services.watch) parts.services.watch(receiver, changed);
}

std::optional<QString> rootOf(const ClipParts& parts, const QString& uuid) {
  return MountedPlaces::rootOf(parts.disks.volumes(), uuid);
}

std::optional<QString> sourcePath(const ClipParts& parts, const FileRow& row) {
  return MountedPlaces::sourcePath(parts.disks.volumes(), row);
}

}  // namespace ClipViews
