/*
 * Gathers what the settings pages show of the disks and passes their requests on to the disk
 * services. Slow readings (database rows, free space, sleep log, smartctl) run through Async and
 * land in readings_, which the getters return without waiting. Sleep and health are asked of the
 * services at each call instead. A change of volumes or library, a page request or a sleep pass
 * starts a new reading, and changed() tells the pages when it has arrived.
 */
#include "app/settings/settings_disks.h"

#include "app/disks/disk_services.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "core/database/app_database.h"
#include "platform/async.h"
#include "platform/volume_source.h"

SettingsDisks::SettingsDisks(DisksModel& disks, LibraryModel& library, Services services, QObject* parent)
    : QObject(parent), disks_(disks), library_(library), services_(std::move(services)) {
  connect(&disks_, &DisksModel::volumesChanged, this, &SettingsDisks::readInBackground);
  connect(&library_, &LibraryModel::opened, this, &SettingsDisks::readInBackground);
  readInBackground();
}

namespace {

// The functions hold a reference to the services, which must therefore outlive the SettingsDisks
// using them. refreshVolumes and read are left empty on purpose of the fallbacks: the model
// refreshes, and readNow does the reading.
SettingsDisks::Services servicesOf(DiskServices& s) {
  SettingsDisks::Services out;
  out.isSleeping = [&s](const QString& uuid) { return s.sleep().isSleeping(uuid); };
  out.offLabel = [&s](const QString& uuid) { return s.sleep().offLabel(uuid); };
  out.sleepNow = [&s](const QString& uuid) { return s.sleep().sleepNow(uuid); };
  out.wake = [&s](const QString& uuid) { s.sleep().wakeIfSleeping(uuid, QStringLiteral("à la main"), [] {}); };
  out.diskHealth = [&s] { return s.health().diskHealth(); };
  out.recheckDiskHealth = [&s] {
    // The check reads only disks without a status: forgetting them all reads every disk again, or none when off.
    s.health().clear();
    s.health().checkDiskHealth();
  };
  return out;
}

}  // namespace

SettingsDisks::SettingsDisks(DisksModel& disks, LibraryModel& library, DiskServices& services, QObject* parent)
    : SettingsDisks(disks, library, servicesOf(services), parent) {
  // Health is not part of the kept readings, so a redraw is enough and no new reading is started.
  connect(&services.health(), &DiskHealthWatch::diskHealthChanged, this, &SettingsDisks::changed);
  // A sleep or a wake changes the disks asleep and the log.
  connect(&services.sleep(), &DiskSleep::passEnded, this, &SettingsDisks::servicesChanged);
}

std::optional<qint64> SettingsDisks::freeBytes(const VolumeIdentity& volume) const {
  // A network volume's space comes from the model's own cache, which it fills in the background.
  if (volume.isNetwork()) return disks_.netSpace().value(volume.uuid).space.free;
  // A volume missing from the last reading gives no value, the same as one whose space is unknown.
  return readings_.free.value(volume.uuid);
}

bool SettingsDisks::isSleeping(const QString& uuid) const { return services_.isSleeping && services_.isSleeping(uuid); }

QString SettingsDisks::offLabel(const QString& uuid) const {
  return services_.offLabel ? services_.offLabel(uuid) : QStringLiteral("débranché");
}

std::optional<QString> SettingsDisks::sleepNow(const QString& uuid) {
  if (!services_.sleepNow) return QStringLiteral("Ce disque ne peut pas être mis en veille ici.");
  return services_.sleepNow(uuid);
}

void SettingsDisks::wake(const QString& uuid) {
  if (services_.wake) services_.wake(uuid);
}

QMap<QString, DiskHealth::Status> SettingsDisks::diskHealth() const {
  return services_.diskHealth ? services_.diskHealth() : QMap<QString, DiskHealth::Status>{};
}

void SettingsDisks::recheckDiskHealth() {
  if (services_.recheckDiskHealth) services_.recheckDiskHealth();
}

void SettingsDisks::refreshVolumes() {
  if (services_.refreshVolumes)
    services_.refreshVolumes();
  else
    disks_.refreshVolumes();
  // Reads again without waiting for volumesChanged; if that signal comes as well, the two requests
  // merge in readInBackground.
  readInBackground();
}

void SettingsDisks::servicesChanged() {
  // Redraws first, since the sleep state is asked live; the log and the free space follow with a
  // second changed() once read.
  emit changed();
  readInBackground();
}

// Static and free of members, so it can run on the pool while the main thread uses the object.
SettingsDisks::Readings SettingsDisks::readNow(const std::shared_ptr<AppDatabase>& db,
                                               const QList<VolumeIdentity>& local, const VolumeSource& volumes) {
  Readings r;
  if (db) {
    try {
      r.known = db->volumes();
    } catch (const std::exception&) {
      // Without the rows, a disk that is not connected is named by its identity.
    }
  }
  // rootPath is dereferenced unchecked: callers pass only volumes that have one, as
  // readInBackground's filter ensures.
  for (const VolumeIdentity& v : local) r.free.insert(v.uuid, volumes.space(*v.rootPath).free);
  r.sleepLog = DiskSleep::recentSleepLog(5);
  r.smartctl = DiskHealth::smartctl().has_value();
  return r;
}

// One reading runs at a time. Requests made meanwhile only set readAgain_, so three of them during
// a reading cause one more reading, not three.
void SettingsDisks::readInBackground() {
  if (reading_) {
    readAgain_ = true;
    return;
  }
  reading_ = true;
  QList<VolumeIdentity> local;
  for (const VolumeIdentity& v : disks_.volumes())
    if (v.rootPath && !v.isNetwork()) local.append(v);
  // The work captures no this. Its copy of the shared pointer keeps the database alive until the
  // reading ends, even if the library changes meanwhile; the volume source is held by address
  // only.
  std::function<Readings()> work = services_.read ? services_.read(library_.db(), local)
                                                  : [db = library_.db(), local, volumes = &disks_.volumeSource()] {
                                                      return readNow(db, local, *volumes);
                                                    };
  Async::run(this, std::move(work), [this](const Readings& r) {
    // Cleared before the check below, or the repeated call would be turned away as already
    // running.
    reading_ = false;
    readings_ = r;
    emit changed();
    if (readAgain_) {
      readAgain_ = false;
      readInBackground();
    }
  });
}
