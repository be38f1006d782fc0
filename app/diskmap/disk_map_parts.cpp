/*
 * Gives the disk screens their reads, changes and change notices over the model's parts. Nothing
 * is kept here: each function works straight on the references held in Parts, and a change goes
 * through the part that owns the value.
 */
#include "app/diskmap/disk_map_parts.h"

#include "app/model/disks_model.h"
#include "app/model/library_browser_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"

namespace DiskMap {

// The two levels of optional differ: an empty result means no event is running, an empty second
// member means an event without a mirror disk.
std::optional<std::pair<QString, std::optional<QString>>> eventDisks(const Parts& parts) {
  const std::optional<EventRecord>& event = parts.library.event();
  if (!event) return std::nullopt;
  return std::make_pair(event->workUUID, event->mirrorUUID);
}

Space networkSpace(const Parts& parts, const VolumeIdentity& volume) {
  const DisksModel::Space s = parts.disks.networkSpace(volume);
  return {s.free, s.capacity};
}

void openLibraryOf(const Parts& parts, const QString& uuid) {
  parts.browser.setLibraryVolume(uuid);
  parts.window.setScreen(Screen::library);
}

void setVolumeKind(const Parts& parts, const QString& uuid, VolumeKind kind) {
  parts.settings.changeSettings([&](AppSettings& s) { s.volumeKinds.insert(uuid, kind); });
}

void watch(const Parts& parts, const Services& services, QObject* receiver, const std::function<void()>& changed,
           const std::function<void()>& restoreStaged) {
  // The signals in this list must share one signature for the loop to compile; one with other
  // arguments needs its own connect.
  for (auto signal : {&DisksModel::volumesChanged, &DisksModel::ejectingChanged, &DisksModel::scansChanged,
                      &DisksModel::queuedScansChanged, &DisksModel::netSpaceChanged})
    QObject::connect(&parts.disks, signal, receiver, changed);
  QObject::connect(&parts.settings, &SettingsModel::settingsChanged, receiver, changed);
  QObject::connect(&parts.library, &LibraryModel::indexVersionChanged, receiver, changed);
  QObject::connect(&parts.library, &LibraryModel::eventChanged, receiver, changed);
  // An empty `restoreStaged` is replaced by a function that does nothing, since calling an empty
  // std::function throws.
  if (services.watch)
    services.watch(
        receiver, changed, restoreStaged ? restoreStaged : [] {});
}

}  // namespace DiskMap
