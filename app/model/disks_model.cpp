// DisksModel: its state, where projects go on each disk, and the work and backup disk choice.
// Its other part: disks_model_mounts.cpp.
#include "app/model/disks_model.h"

#include "app/archives/station_folder.h"
#include "app/disks/disk_roles.h"
#include "app/disks/disk_services.h"
#include "app/cards/card_watcher.h"
#include "app/model/assign.h"
#include "app/model/cards_model.h"
#include "app/model/held_reads.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "platform/app_paths.h"
#include "platform/async.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool contains(const QList<VolumeIdentity>& volumes, const QString& uuid) {
  return DisksModel::firstWithUUID(volumes, uuid).has_value();
}

}  // namespace

std::optional<VolumeIdentity> DisksModel::firstWithUUID(const QList<VolumeIdentity>& volumes, const QString& uuid) {
  for (const VolumeIdentity& v : volumes)
    if (v.uuid == uuid) return v;
  return std::nullopt;
}

DisksModel::DisksModel(const SettingsModel& settings, CardsModel& cards, ImportsModel& imports,
                       const LibraryModel& library, ProjectsModel& projects, VolumeSource& volumes, QObject* parent)
    : QObject(parent),
      settings_(settings),
      cards_(cards),
      imports_(imports),
      library_(library),
      projects_(projects),
      volumeSource_(volumes),
      reads_(std::make_shared<HeldReads>()) {
  // A disk mounted after the project was chosen may be the one that holds it: until the user picks a backup disk,
  // it becomes the chosen one, as if it had been there when the project was chosen (after a restart the project
  // comes back before the disks are read).
  connect(this, &DisksModel::volumesChanged, this, [this] {
    const std::optional<QString> project = cards_.selectedProject();
    if (!project) return;
    readBackupHolding(*project, [this, project](const std::optional<QString>& holder) {
      if (holder && cards_.selectedProject() == project && !cards_.chosenBackupUUID() && !library_.event())
        cards_.setChosenBackupUUID(holder);
    });
  });
  // The same for the project's remembered work disk, known once the projects are listed.
  connect(&projects_, &ProjectsModel::projectDiskChanged, this, [this] {
    const std::optional<QString>& project = cards_.selectedProject();
    if (!project || cards_.chosenWorkUUID() || library_.event()) return;
    if (const auto it = projects_.projectDisk().constFind(*project); it != projects_.projectDisk().cend())
      cards_.setChosenWorkUUID(*it);
  });
}

DisksModel::~DisksModel() = default;

void DisksModel::setVolumes(const QList<VolumeIdentity>& volumes) {
  QList<VolumeIdentity> named = volumes;
  QSet<QString> peers;
  if (networkNames_)
    for (VolumeIdentity& v : named)
      if (const std::optional<QString> name = v.isNetwork() ? networkNames_(v) : std::nullopt) {
        v.name = *name;
        peers.insert(v.uuid);
      }
  peerNamed_ = peers;
  if (assign(volumes_, named)) emit volumesChanged();
}

void DisksModel::setNetworkNames(std::function<std::optional<QString>(const VolumeIdentity&)> names) {
  networkNames_ = std::move(names);
}
void DisksModel::setEjecting(const QSet<QString>& uuids) {
  if (assign(ejecting_, uuids)) emit ejectingChanged();
}
// --- Disk services

void DisksModel::setServices(DiskServices* services) {
  services_ = services;
  connect(&services_->scans(), &DiskScans::scansChanged, this, &DisksModel::scansChanged);
  connect(&services_->scans(), &DiskScans::scansChanged, this, &DisksModel::listProjectsAfterScans);
  connect(&services_->scans(), &DiskScans::queuedScansChanged, this, &DisksModel::queuedScansChanged);
}

const QMap<QString, DisksModel::ScanState>& DisksModel::scans() const {
  static const QMap<QString, ScanState> none;
  return services_ ? services_->scans().scans() : none;
}

const QList<VolumeIdentity>& DisksModel::queuedScans() const {
  static const QList<VolumeIdentity> none;
  return services_ ? services_->scans().queuedScans() : none;
}

void DisksModel::setQueuedScans(const QList<VolumeIdentity>& disks) {
  if (services_) services_->scans().setQueuedScans(disks);
}

void DisksModel::startScan(const VolumeIdentity& disk) {
  if (services_) services_->scans().startScan(disk);
}

void DisksModel::cancelScan(const QString& uuid) {
  if (services_) services_->scans().cancelScan(uuid);
}

void DisksModel::listProjectsAfterScans() {
  // A disk read records the project folders it meets, which may have come onto a disk mounted long before: the
  // list of projects and their disks is read again once a disk's files are in the library (its quick pass done)
  // and when a read ends, so that every project the library shows on a plugged disk has its folder known.
  QSet<QString> read;
  QSet<QString> running;
  for (const ScanState& s : scans()) {
    running.insert(s.uuid);
    if (s.quickDone) read.insert(s.uuid);
  }
  const bool due = !(read - quickRead_).isEmpty() || !(scanning_ - running).isEmpty();
  quickRead_ = read;
  scanning_ = running;
  if (due) projects_.refresh(false);
}

bool DisksModel::diskCheckRunning(const QString& uuid) const {
  return services_ && services_->checks().isRunning(uuid);
}

void DisksModel::verifyDisk(const VolumeIdentity& disk) {
  if (services_) services_->checks().verifyDisk(disk);
}

void DisksModel::withNightDisk(const QString& reason, std::function<void()> action) {
  if (!services_) {
    if (action) action();
    return;
  }
  services_->sleep().withNightDisk(reason, std::move(action));
}

// --- Where projects go

QString DisksModel::folder(const QString& volumeUUID) const {
  const AppSettings& s = settings_.settings();
  if (s.archiveStation && volumeUUID == s.stationDisk) return s.stationFolder;
  auto roleFolder = [&s](const QString& uuid) -> std::optional<QString> {
    for (const QList<DiskRole>* roles : {&s.workDisks, &s.backupDisks, &s.archiveDisks})
      for (const DiskRole& r : *roles)
        if (r.uuid == uuid) return r.folder;
    return std::nullopt;
  };
  // An event's mirror and archive disks hold the projects where its work disk does.
  const std::optional<EventRecord>& event = library_.event();
  if (event && (event->mirrorUUID == volumeUUID || event->archiveUUID == volumeUUID))
    return roleFolder(event->workUUID).value_or(QString());
  return roleFolder(volumeUUID).value_or(QString());
}

std::optional<Destination> DisksModel::destination(const std::optional<VolumeIdentity>& disk,
                                                   const std::optional<QString>& folderOnDisk) const {
  if (!disk || !disk->rootPath) return std::nullopt;
  const QString f = folderOnDisk ? *folderOnDisk : folder(disk->uuid);
  // The station's folder is typed by hand: one that would lead off the disk gives no place to copy to.
  const AppSettings& s = settings_.settings();
  if (s.archiveStation && disk->uuid == s.stationDisk && f == s.stationFolder && !StationFolder::isUsable(f))
    return std::nullopt;
  return Destination{disk->uuid, f.isEmpty() ? *disk->rootPath : *disk->rootPath + QLatin1Char('/') + f};
}

QList<VolumeIdentity> DisksModel::ordered(const QList<DiskRole>& roles, const QList<QList<DiskRole>>& excluding) const {
  const QList<VolumeIdentity> external = externalDisks();
  QList<VolumeIdentity> result;
  for (const DiskRole& r : roles)
    if (!contains(result, r.uuid))
      if (const auto disk = firstWithUUID(external, r.uuid)) result.append(*disk);
  QSet<QString> excluded;
  for (const QList<DiskRole>& list : excluding)
    for (const DiskRole& r : list) excluded.insert(r.uuid);
  for (const VolumeIdentity& v : external)
    if (!contains(result, v.uuid) && !excluded.contains(v.uuid)) result.append(v);
  return result;
}

bool DisksModel::archiveRole(const QString& uuid) const {
  return DiskRoles::holds(settings_.settings().archiveDisks, uuid);
}

std::optional<VolumeIdentity> DisksModel::backupHolding(const QString& project) const {
  if (holdingProject_ != project) return std::nullopt;
  const std::optional<VolumeIdentity> workDisk = work();
  for (const QString& uuid : holdingUUIDs_)
    if ((!workDisk || uuid != workDisk->uuid) && !archiveRole(uuid))
      if (auto disk = firstWithUUID(volumes_, uuid)) return disk;
  return std::nullopt;
}

void DisksModel::readBackupHolding(const QString& project, std::function<void(const std::optional<QString>&)> then) {
  // The candidates are taken here; only the folder look-ups go to the pool (a sleeping disk can take seconds).
  // The work disk is left in: which disk is the work disk can change before the answer is read.
  QList<std::pair<QString, QString>> candidates;
  for (const VolumeIdentity& disk : registeredBackup() + externalDisks())
    if (disk.rootPath)
      if (const std::optional<Destination> d = destination(disk))
        candidates.append({disk.uuid, d->rootPath + QLatin1Char('/') + project});
  const int ticket = ++holdingTicket_;
  Async::run(
      this,
      [candidates] {
        QStringList holders;
        for (const auto& [uuid, folder] : candidates)
          if (!holders.contains(uuid) && QFileInfo::exists(folder)) holders.append(uuid);
        return holders;
      },
      [this, ticket, project, then = std::move(then)](const QStringList& holders) {
        if (ticket != holdingTicket_) return;  // a later read is on its way
        const bool changed = holdingProject_ != project || holdingUUIDs_ != holders;
        holdingProject_ = project;
        holdingUUIDs_ = holders;
        if (then) {
          const std::optional<VolumeIdentity> disk = backupHolding(project);
          then(disk ? std::optional<QString>(disk->uuid) : std::nullopt);
        }
        if (changed) emit volumesChanged();
      });
}

std::optional<QString> DisksModel::projectFolderPath(const QString& project) const {
  const auto uuid = projects_.projectDisk().constFind(project);
  if (uuid == projects_.projectDisk().cend()) return std::nullopt;
  if (const std::optional<Destination> d = destination(firstWithUUID(volumes_, *uuid)))
    return d->rootPath + QLatin1Char('/') + project;
  return std::nullopt;
}

std::optional<VolumeIdentity> DisksModel::projectBackupVolume() const {
  const AppSettings& s = settings_.settings();
  std::optional<QString> uuid = s.projectBackupDisk;
  if (!uuid && !s.backupDisks.isEmpty()) uuid = s.backupDisks.first().uuid;
  if (!uuid) return std::nullopt;
  return firstWithUUID(volumes_, *uuid);
}

std::optional<QString> DisksModel::sourcePath(const FileRow& row) const {
  const std::optional<VolumeIdentity> disk = firstWithUUID(volumes_, row.volume.uuid);
  if (!disk || !disk->rootPath) return std::nullopt;
  return row.pathOn(*disk->rootPath);
}

// --- Work and backup disk choice

QSet<QString> DisksModel::cardPaths() const {
  QSet<QString> paths;
  if (cards_.card()) paths.insert(QDir::cleanPath(cards_.card()->volumePath));
  for (const DetectedCard& c : cards_.cardsWaiting()) paths.insert(QDir::cleanPath(c.volumePath));
  for (const ImportJob& j : imports_.jobs())
    if (j.cardPath) paths.insert(QDir::cleanPath(*j.cardPath));
  return paths;
}

QList<VolumeIdentity> DisksModel::externalDisks() const {
  const QSet<QString> cards = cardPaths();
  const QSet<QString> roles = settings_.settings().roleUUIDs();
  QList<VolumeIdentity> disks;
  for (const VolumeIdentity& v : volumes_) {
    if (!v.rootPath || !AppPaths::underMountRoots(*v.rootPath)) continue;
    if (cards.contains(QDir::cleanPath(*v.rootPath))) continue;  // a card is never a copy destination
    if (v.isNetwork() && !roles.contains(v.uuid) && !peerNamed_.contains(v.uuid) && !isPeerShare(v.name)) continue;
    disks.append(v);
  }
  return disks;
}

void DisksModel::setPeerShares(std::function<QStringList()> shares) { peerShares_ = std::move(shares); }

// Share names do not tell case apart (GVfs names its mounts in lower case).
bool DisksModel::isPeerShare(const QString& name) const {
  if (!peerShares_ || name.compare(QStringLiteral("Vantel-Reseau"), Qt::CaseInsensitive) == 0) return false;
  const QStringList shares = peerShares_();
  return std::any_of(shares.cbegin(), shares.cend(),
                     [&](const QString& s) { return s.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<QString> DisksModel::wantedWorkUUID(const CardChoices& choices) const {
  // A disk given the archive role since it was chosen receives no new rushes: the role order decides instead.
  auto notArchive = [this](const QString& uuid) -> std::optional<QString> {
    if (archiveRole(uuid)) return std::nullopt;
    return uuid;
  };
  if (choices.work) return notArchive(*choices.work);
  const std::optional<QString>& project = choices.project;
  if (project && projects_.projectDisk().contains(*project)) return notArchive(projects_.projectDisk().value(*project));
  return std::nullopt;
}

std::optional<VolumeIdentity> DisksModel::firstExternal(const QString& uuid) const {
  return firstWithUUID(externalDisks(), uuid);
}

std::optional<VolumeIdentity> DisksModel::work() const { return work(cards_.choices()); }

std::optional<VolumeIdentity> DisksModel::work(const CardChoices& choices) const {
  const AppSettings& s = settings_.settings();
  if (const std::optional<EventRecord>& event = library_.event()) return firstWithUUID(volumes_, event->workUUID);
  if (s.archiveStation) return firstExternal(s.stationDisk);
  const QList<VolumeIdentity> external = externalDisks();
  if (const std::optional<QString> wanted = wantedWorkUUID(choices))
    if (auto disk = firstWithUUID(external, *wanted)) return disk;
  for (const DiskRole& r : s.workDisks)
    if (auto disk = firstWithUUID(external, r.uuid)) return disk;
  return std::nullopt;
}

std::optional<VolumeIdentity> DisksModel::backup() const { return backup(cards_.choices()); }

std::optional<VolumeIdentity> DisksModel::backup(const CardChoices& choices) const {
  // Never the work disk itself: that would be one copy reported as two.
  const std::optional<VolumeIdentity> workDisk = work(choices);
  auto notWork = [&workDisk](const std::optional<VolumeIdentity>& disk) -> std::optional<VolumeIdentity> {
    if (disk && workDisk && disk->uuid == workDisk->uuid) return std::nullopt;
    return disk;
  };
  if (const std::optional<EventRecord>& event = library_.event())
    return event->mirrorUUID ? notWork(firstWithUUID(volumes_, *event->mirrorUUID)) : std::nullopt;
  // A disk given the archive role since it was chosen is no second copy any more.
  const std::optional<QString>& chosen = choices.backup;
  if (chosen && (!workDisk || *chosen != workDisk->uuid) && !archiveRole(*chosen))
    if (auto disk = firstExternal(*chosen)) return disk;
  if (choices.project)
    if (auto disk = backupHolding(*choices.project)) return disk;
  for (const VolumeIdentity& disk : registeredBackup())
    if (notWork(disk)) return disk;
  return std::nullopt;
}

QList<VolumeIdentity> DisksModel::registeredBackup() const {
  QList<VolumeIdentity> disks;
  for (const DiskRole& r : settings_.settings().backupDisks)
    if (const auto disk = firstWithUUID(volumes_, r.uuid)) disks.append(*disk);
  return disks;
}

QList<VolumeIdentity> DisksModel::mountedWork() const {
  const AppSettings& s = settings_.settings();
  return ordered(s.workDisks, {s.backupDisks, s.archiveDisks});
}
QList<VolumeIdentity> DisksModel::mountedBackup() const {
  const AppSettings& s = settings_.settings();
  return ordered(s.backupDisks, {s.workDisks, s.archiveDisks});
}
QList<VolumeIdentity> DisksModel::mountedArchive() const {
  const AppSettings& s = settings_.settings();
  return ordered(s.archiveDisks, {s.workDisks, s.backupDisks});
}

std::optional<Destinations> DisksModel::importDestinations() const { return importDestinations(cards_.choices()); }

std::optional<Destinations> DisksModel::importDestinations(const CardChoices& choices) const {
  const bool two = choices.twoDisks;
  return Destinations::of(destination(work(choices)), two ? destination(backup(choices)) : std::nullopt, two);
}

void DisksModel::followProjectChoice(const std::optional<QString>& old) {
  const std::optional<QString>& project = cards_.selectedProject();
  if (old == project || library_.event()) return;
  std::optional<QString> remembered;
  if (project && projects_.projectDisk().contains(*project)) remembered = projects_.projectDisk().value(*project);
  cards_.setChosenWorkUUID(remembered);
  cards_.setChosenBackupUUID(std::nullopt);
  if (project)
    readBackupHolding(*project, [this, project](const std::optional<QString>& holder) {
      // Only while the user has neither moved on nor chosen a backup disk in the meantime.
      if (holder && cards_.selectedProject() == project && !cards_.chosenBackupUUID() && !library_.event())
        cards_.setChosenBackupUUID(holder);
    });
}

QSet<QString> DisksModel::archiveDiskUUIDs() const { return DiskRoles::archiveDiskUUIDs(settings_.settings(), {}, {}); }
