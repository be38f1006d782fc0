/*
 * Joins the application's models and disk services into the one interface the disk map reads and
 * acts through. The constructor merges their signals into changed(), which does not say what
 * moved, so a listener reads the values again through the getters. The getters ask the parts at
 * the time of the call, and the actions are passed on to them. The parts are held mostly by
 * reference and must outlive the host; the team holder function is static and shared by all hosts.
 */
#include "app/screens/diskmap/model_disk_map_host.h"

#include "app/disks/disk_services.h"
#include "app/import/card_intake_controller.h"
#include "app/screens/import/eject_button.h"
#include "app/model/disks_model.h"
#include "app/model/library_browser_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"

ModelDiskMapHost::ModelDiskMapHost(Parts parts, QObject* parent) : DiskMapHost(parent), parts_(std::move(parts)) {
  DisksModel& disks = parts_.disks;
  // The signals in this braced list must have the same signature, or auto cannot deduce its type;
  // one with other arguments needs a connect of its own, as below.
  for (auto signal : {&DisksModel::volumesChanged, &DisksModel::ejectingChanged, &DisksModel::scansChanged,
                      &DisksModel::queuedScansChanged, &DisksModel::netSpaceChanged})
    connect(&disks, signal, this, &DiskMapHost::changed);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &DiskMapHost::changed);
  connect(&parts_.library, &LibraryModel::indexVersionChanged, this, &DiskMapHost::changed);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &DiskMapHost::changed);
  connect(&parts_.services.scans(), &DiskScans::scansChanged, this, &DiskMapHost::changed);
  connect(&parts_.services.scans(), &DiskScans::queuedScansChanged, this, &DiskMapHost::changed);
  connect(&parts_.services.checks(), &DiskChecks::diskChecksChanged, this, &DiskMapHost::changed);
  connect(&parts_.services.sleep(), &DiskSleep::passEnded, this, &DiskMapHost::changed);
  connect(&parts_.services.copies(), &IndexCopies::runningChanged, this, &DiskMapHost::changed);
  // Passed on under its own signal: a listener of changed() alone does not hear of it.
  connect(&parts_.services.copies(), &IndexCopies::restoreStaged, this, &DiskMapHost::restoreStaged);
}

// The function returned captures this host and reads parts_.intake at each call, so it must not be
// called once the host is gone.
DiskMapView::EjectControl ModelDiskMapHost::ejectControl() {
  return [this](const VolumeIdentity& v, bool label, QWidget* parent) -> QWidget* {
    return new EjectButton(parts_.intake, v, label, parent);
  };
}

const AppSettings& ModelDiskMapHost::settings() const { return parts_.settings.settings(); }
QList<VolumeIdentity> ModelDiskMapHost::volumes() const { return parts_.disks.volumes(); }
QList<VolumeIdentity> ModelDiskMapHost::externalDisks() const { return parts_.disks.externalDisks(); }

QMap<QString, DiskMap::Scan> ModelDiskMapHost::scans() const { return parts_.services.scans().scans(); }

QList<VolumeIdentity> ModelDiskMapHost::queuedScans() const { return parts_.services.scans().queuedScans(); }

// Builds a new map from the service's states, key for key; a check that moves on later does not
// change a map already returned.
QMap<QString, DiskMap::Check> ModelDiskMapHost::checks() const {
  QMap<QString, DiskMap::Check> out;
  const QMap<QString, DiskCheckState>& checks = parts_.services.checks().diskChecks();
  for (auto it = checks.cbegin(); it != checks.cend(); ++it)
    out.insert(it.key(), DiskMap::Check{it->done, it->total, it->report});
  return out;
}

bool ModelDiskMapHost::isSleeping(const QString& uuid) const { return parts_.services.sleep().isSleeping(uuid); }
QList<DiskRole> ModelDiskMapHost::allArchiveDisks() const { return parts_.allArchiveDisks(); }
namespace {
// A local static is made on first use, so the function can be set before a host exists, whatever
// the order in which other statics are initialised. The reference returned serves both to read and
// to replace it.
std::function<std::optional<QString>(const QString&)>& teamHolder() {
  static std::function<std::optional<QString>(const QString&)> holder;
  return holder;
}
}  // namespace

// Replaces the function for the hosts already made too, and emits no changed().
void ModelDiskMapHost::setTeamHolder(std::function<std::optional<QString>(const QString& uuid)> holder) {
  teamHolder() = std::move(holder);
}

std::optional<QString> ModelDiskMapHost::holder(const QString& uuid) const {
  // Calling an empty std::function throws, so until one is set a disk simply has no holder.
  return teamHolder() ? teamHolder()(uuid) : std::nullopt;
}
std::shared_ptr<AppDatabase> ModelDiskMapHost::db() const { return parts_.library.db(); }
int ModelDiskMapHost::indexVersion() const { return parts_.library.indexVersion(); }
bool ModelDiskMapHost::ejecting(const QString& uuid) const { return parts_.disks.ejecting().contains(uuid); }

// The outer optional is empty when there is no current event; the inner one concerns the mirror
// alone. A caller can thus tell no event from an event that has only its work disk.
std::optional<std::pair<QString, std::optional<QString>>> ModelDiskMapHost::eventDisks() const {
  const std::optional<EventRecord>& event = parts_.library.event();
  if (!event) return std::nullopt;
  return std::make_pair(event->workUUID, event->mirrorUUID);
}

DiskMap::Space ModelDiskMapHost::networkSpace(const VolumeIdentity& volume) {
  const DisksModel::Space s = parts_.disks.networkSpace(volume);
  return {s.free, s.capacity};
}

// Captures nothing, unlike the function of ejectControl(), so it can be copied into a background
// job that outlives the host.
DiskMapHost::SpaceReader ModelDiskMapHost::spaceReader() const {
  return [](const QString& root) {
    const DisksModel::Space s = DisksModel::readSpace(root);
    return DiskMap::Space{s.free, s.capacity};
  };
}

void ModelDiskMapHost::startScan(const VolumeIdentity& disk) { parts_.services.scans().startScan(disk); }
void ModelDiskMapHost::verifyDisk(const VolumeIdentity& disk) { parts_.services.checks().verifyDisk(disk); }
// A text returned is the refusal; it is handed up and not reported here, so that the caller
// chooses where to show it.
std::optional<QString> ModelDiskMapHost::sleepNow(const QString& uuid) {
  return parts_.services.sleep().sleepNow(uuid);
}

void ModelDiskMapHost::wakeIfSleeping(const QString& uuid) {
  parts_.services.sleep().wakeIfSleeping(uuid, QStringLiteral("à la main"), [] {});
}
void ModelDiskMapHost::ejectDisk(const VolumeIdentity& disk) { parts_.intake.ejectDisk(disk); }

void ModelDiskMapHost::setDiskRole(const QString& uuid, std::optional<DiskUse> use) { parts_.setDiskRole(uuid, use); }

void ModelDiskMapHost::setVolumeKind(const QString& uuid, VolumeKind kind) {
  // insert() replaces the kind stored before for this uuid, so a volume has one kind at most.
  parts_.settings.changeSettings([&](AppSettings& s) { s.volumeKinds.insert(uuid, kind); });
}

void ModelDiskMapHost::inspectCard(const QString& root) { parts_.intake.inspectCard(root, false); }
void ModelDiskMapHost::backupIndex() { parts_.services.copies().backupIndex(); }
void ModelDiskMapHost::restoreIndex(const QString& folder) { parts_.services.copies().restoreIndex(folder); }
void ModelDiskMapHost::report(const QString& text) { parts_.window.report(text); }
void ModelDiskMapHost::openMapping() { parts_.window.setScreen(Screen::mapping); }
void ModelDiskMapHost::openLibraryOf(const QString& uuid) {
  // The disk is set first, so that the library is already on it when its screen comes up.
  parts_.browser.setLibraryVolume(uuid);
  parts_.window.setScreen(Screen::library);
}
void ModelDiskMapHost::openEventPlans() { parts_.window.setScreen(Screen::eventVantel); }
