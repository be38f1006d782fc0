/*
 * Puts the application model and the disk services behind the interface the disk map screens use.
 * Reads go straight to the model or a service at each call, with no copy kept here, and actions
 * are passed on the same way. Change signals from the model's parts and from the services are
 * merged into one `changed` signal, after which a screen reads again what it shows. The host holds
 * references only, so the model and the services must outlive it.
 */
#include "app/diskmap/screens/model_disk_map_host.h"

#include "app/import/card_intake_controller.h"
#include "app/import/screens/eject_button.h"
#include "app/model/app_model.h"

// With no services given, the model's own are used. `services_` is a reference bound here once:
// services passed by pointer stay the caller's, and are not deleted by the host.
ModelDiskMapHost::ModelDiskMapHost(AppModel& model, DiskServices* services, QObject* parent)
    : DiskMapHost(parent), model_(model), services_(services ? *services : model.diskServices()) {
  DisksModel& disks = model.disksModel();
  // The loop needs one common type for its pointers, so a signal of DisksModel with other
  // parameters needs its own connect. `changed` says nothing of what moved, so listeners must read
  // again whatever they show.
  for (auto signal : {&DisksModel::volumesChanged, &DisksModel::ejectingChanged, &DisksModel::scansChanged,
                      &DisksModel::queuedScansChanged, &DisksModel::netSpaceChanged})
    connect(&disks, signal, this, &DiskMapHost::changed);
  connect(&model.settingsModel(), &SettingsModel::settingsChanged, this, &DiskMapHost::changed);
  connect(&model.libraryModel(), &LibraryModel::indexVersionChanged, this, &DiskMapHost::changed);
  connect(&model.libraryModel(), &LibraryModel::eventChanged, this, &DiskMapHost::changed);
  connect(&services_.scans(), &DiskScans::scansChanged, this, &DiskMapHost::changed);
  connect(&services_.scans(), &DiskScans::queuedScansChanged, this, &DiskMapHost::changed);
  connect(&services_.checks(), &DiskChecks::diskChecksChanged, this, &DiskMapHost::changed);
  connect(&services_.sleep(), &DiskSleep::passEnded, this, &DiskMapHost::changed);
  connect(&services_.copies(), &IndexCopies::runningChanged, this, &DiskMapHost::changed);
  // A staged restore keeps its own signal instead of joining `changed`, so that a screen can tell
  // it from an ordinary refresh.
  connect(&services_.copies(), &IndexCopies::restoreStaged, this, &DiskMapHost::restoreStaged);
}

DiskMapView::EjectControl ModelDiskMapHost::ejectControl() {
  // The function captures the host, so it must not be called once the host is gone. The button
  // belongs to the `parent` widget it is given, which deletes it.
  return [this](const VolumeIdentity& v, bool label, QWidget* parent) -> QWidget* {
    return new EjectButton(model_.intake(), v, label, parent);
  };
}

const AppSettings& ModelDiskMapHost::settings() const { return model_.settings(); }
QList<VolumeIdentity> ModelDiskMapHost::volumes() const { return model_.volumes(); }
QList<VolumeIdentity> ModelDiskMapHost::externalDisks() const { return model_.disksModel().externalDisks(); }

// Rebuilds the services' scans as the disk map's own type, under the same keys. The result is a
// snapshot: it does not follow a scan that moves on, and a new call is needed after `changed`.
QMap<QString, DiskMap::Scan> ModelDiskMapHost::scans() const {
  QMap<QString, DiskMap::Scan> out;
  const auto& scans = services_.scans().scans();
  for (auto it = scans.cbegin(); it != scans.cend(); ++it) {
    const auto& s = it.value();
    // The values are matched to the fields of DiskMap::Scan by position, so a field added or moved
    // there must be added or moved here too.
    out.insert(it.key(), DiskMap::Scan{s.uuid, s.phase, s.filesSeen, s.folder, s.thumbsDone, s.thumbsTotal, s.finishAt,
                                       s.current, s.lastProgress, s.quickDone});
  }
  return out;
}

QList<VolumeIdentity> ModelDiskMapHost::queuedScans() const { return services_.scans().queuedScans(); }

QMap<QString, DiskMap::Check> ModelDiskMapHost::checks() const {
  QMap<QString, DiskMap::Check> out;
  const QMap<QString, DiskCheckState>& checks = services_.checks().diskChecks();
  for (auto it = checks.cbegin(); it != checks.cend(); ++it)
    out.insert(it.key(), DiskMap::Check{it->done, it->total, it->report});
  return out;
}

bool ModelDiskMapHost::isSleeping(const QString& uuid) const { return services_.sleep().isSleeping(uuid); }
QList<DiskRole> ModelDiskMapHost::allArchiveDisks() const { return model_.allArchiveDisks(); }
// Answers nullopt for any uuid, so a caller gets no holder to name from this host.
std::optional<QString> ModelDiskMapHost::holder(const QString&) const { return std::nullopt; }
std::shared_ptr<AppDatabase> ModelDiskMapHost::db() const { return model_.db(); }
int ModelDiskMapHost::indexVersion() const { return model_.libraryModel().indexVersion(); }
bool ModelDiskMapHost::ejecting(const QString& uuid) const { return model_.ejecting().contains(uuid); }

// Two levels of absence: an outer nullopt means no event is open, while a nullopt in second place
// means an open event without a mirror disk.
std::optional<std::pair<QString, std::optional<QString>>> ModelDiskMapHost::eventDisks() const {
  const std::optional<EventRecord>& event = model_.event();
  if (!event) return std::nullopt;
  return std::make_pair(event->workUUID, event->mirrorUUID);
}

DiskMap::Space ModelDiskMapHost::networkSpace(const VolumeIdentity& volume) {
  const DisksModel::Space s = model_.disksModel().networkSpace(volume);
  return {s.free, s.capacity};
}

DiskMapHost::SpaceReader ModelDiskMapHost::spaceReader() const {
  // Captures nothing, unlike the eject control: the reader depends on neither the host's lifetime
  // nor its state, only on the root it is given.
  return [](const QString& root) {
    const DisksModel::Space s = DisksModel::readSpace(root);
    return DiskMap::Space{s.free, s.capacity};
  };
}

void ModelDiskMapHost::startScan(const VolumeIdentity& disk) { services_.scans().startScan(disk); }
void ModelDiskMapHost::verifyDisk(const VolumeIdentity& disk) { services_.checks().verifyDisk(disk); }
std::optional<QString> ModelDiskMapHost::sleepNow(const QString& uuid) { return services_.sleep().sleepNow(uuid); }

void ModelDiskMapHost::wakeIfSleeping(const QString& uuid) {
  // The empty callback means nothing is chained to the waking here; the text gives its reason, a
  // request made by hand.
  services_.sleep().wakeIfSleeping(uuid, QStringLiteral("à la main"), [] {});
}
// Goes through the same intake controller as the eject button, so both ways of ejecting a disk
// share one path.
void ModelDiskMapHost::ejectDisk(const VolumeIdentity& disk) { model_.intake().ejectDisk(disk); }

void ModelDiskMapHost::setDiskRole(const QString& uuid, std::optional<DiskUse> use) { model_.setDiskRole(uuid, use); }

void ModelDiskMapHost::setVolumeKind(const QString& uuid, VolumeKind kind) {
  // `settings()` is read only: the change is made inside `changeSettings`, on the settings object
  // the model hands over.
  model_.changeSettings([&](AppSettings& s) { s.volumeKinds.insert(uuid, kind); });
}

void ModelDiskMapHost::inspectCard(const QString& root) { model_.inspectCard(root, false); }
void ModelDiskMapHost::backupIndex() { services_.copies().backupIndex(); }
void ModelDiskMapHost::restoreIndex(const QString& folder) { services_.copies().restoreIndex(folder); }
void ModelDiskMapHost::report(const QString& text) { model_.report(text); }
void ModelDiskMapHost::openMapping() { model_.windowModel().setScreen(Screen::mapping); }
void ModelDiskMapHost::openLibraryOf(const QString&) { model_.windowModel().setScreen(Screen::library); }
void ModelDiskMapHost::openEventPlans() { model_.windowModel().setScreen(Screen::eventVantel); }
