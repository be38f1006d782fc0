// DisksModel: its reactions to mounts and unmounts, its start-up and the space of volumes. Everything that reads
// a disk runs on the pool; what it finds is applied on the main thread, in the order the reaction always had.
#include "app/model/disks_model.h"

#include "app/disks/disk_services.h"
#include "app/disks/timed_space.h"
#include "app/cards/card_watcher.h"
#include "app/model/cards_model.h"
#include "app/model/held_reads.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "core/copy/verified_copier.h"
#include "core/database/app_database.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/volume_kind.h"
#include "platform/async.h"
#include "platform/volume_source.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace {

constexpr qint64 kLargestCard = 2'000'000'000'000;  // a larger volume is a disk
constexpr int kNetworkSpaceMaxAge = 30;             // seconds a measured network volume's space is trusted
const QString kList;                                // what the reads of the whole volume list are known by

// The library's disk records, or nothing when the library cannot answer; run off the main thread.
std::function<std::optional<QList<VolumeRecord>>()> volumeRecords(std::shared_ptr<AppDatabase> db) {
  return [db = std::move(db)]() -> std::optional<QList<VolumeRecord>> {
    try {
      return db->volumes();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
}

}  // namespace

// The mounted volumes as one read of the mount table found them.
struct DisksModel::Read {
  QList<VolumeIdentity> volumes;  // the identifiable ones, without the one mounted at "/"
  QList<VolumeInfo> table;        // all of them, with their devices
};

DisksModel::Read DisksModel::readMounted() {
  Read read;
  read.table = VolumeSource::current()->volumes();
  read.volumes = VolumeIdentity::mounted(read.table);
  read.volumes.removeIf([](const VolumeIdentity& v) { return v.rootPath == QStringLiteral("/"); });
  return read;
}

// What the pool learns of a volume just mounted.
struct DisksModel::Mounted {
  Read read;                             // the whole list, read again
  std::optional<VolumeIdentity> volume;  // none: a volume without identity
  Space space;                           // a local volume's
  bool cardFolders = false;              // a local volume's camera folders at its root
  std::optional<QString> silent;         // the volume's name when it did not answer in time
};

// --- Start-up

void DisksModel::start(std::function<void(const QList<VolumeIdentity>&)> then) {
  const int ticket = ++volumesTicket_;
  Async::run(
      this, [reads = reads_, limit = mountLook_] { return reads->within(kList, limit, &DisksModel::readMounted); },
      [this, ticket, then = std::move(then)](const std::optional<Read>& read) {
        // Unanswered: the list stays as it is until a later read, and the rest of the start-up goes on without it.
        if (read)
          takeVolumes(ticket, *read);
        else
          listNotRead();
        then(read ? read->volumes : volumes_);
      });
}

void DisksModel::startWatching() {
  QPointer<DisksModel> self(this);
  watcher_ = new CardWatcher(
      volumeSource_,
      [self](const QString& path) {
        if (self) self->volumeMounted(path);
      },
      [self](const QString& path) {
        if (self) self->volumeUnmounted(path);
      },
      this);
  emit watcherChanged();
}

void DisksModel::cleanStalePartialCopies() {
  // Only the map travels to the task: the first folder of each disk that has a role. Every one of them receives
  // verified copies (card imports, second copies, mirrors, archives), so every one may hold abandoned partial copies.
  const AppSettings& s = settings_.settings();
  QMap<QString, QString> roleFolders;
  for (const QList<DiskRole>* roles : {&s.workDisks, &s.backupDisks, &s.archiveDisks})
    for (const DiskRole& r : *roles)
      if (!roleFolders.contains(r.uuid)) roleFolders.insert(r.uuid, r.folder);
  if (roleFolders.isEmpty()) return;
  // A silent device leaves the list, or its own volume, for the next start; the other volumes are cleaned.
  Async::run([roleFolders, reads = reads_, limit = mountLook_] {
    const std::optional<Read> read = reads->within(kList, limit, &DisksModel::readMounted);
    if (!read) return;
    for (const VolumeIdentity& v : VolumeIdentity::mounted(read->table)) {
      const auto it = roleFolders.constFind(v.uuid);
      if (it == roleFolders.cend() || !v.rootPath) continue;
      const QString root = it->isEmpty() ? *v.rootPath : *v.rootPath + QLatin1Char('/') + *it;
      reads->within(QDir::cleanPath(*v.rootPath), limit, [root] {
        for (const QFileInfo& child : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
          if (child.fileName().startsWith(QLatin1String("P-")))
            VerifiedCopier::cleanStaleParts(child.filePath(), 7 * 24 * 3600);
        return true;
      });
    }
  });
}

void DisksModel::inspectMountedCards(const QList<VolumeIdentity>& volumes) {
  const AppSettings& s = settings_.settings();
  const QSet<QString> roles = s.roleUUIDs();
  for (const VolumeIdentity& v : volumes) {
    if (roles.contains(v.uuid)) continue;
    if (s.archiveStation && v.uuid == s.stationDisk) continue;
    if (!v.rootPath || !AppPaths::underMountRoots(*v.rootPath)) continue;
    inspect(*v.rootPath);
  }
}

void DisksModel::startDueScans(const QList<VolumeIdentity>& volumes) {
  if (!library_.db()) return;
  if (services_) services_->scans().resumeUnfinished(volumes);
  Async::run(this, volumeRecords(library_.db()), [this, volumes](std::optional<QList<VolumeRecord>> rows) {
    if (!rows) return;
    for (const VolumeIdentity& v : volumes)
      for (const VolumeRecord& r : *rows)
        if (r.uuid == v.uuid && r.lastScan) startScan(v);
  });
}

// --- Volume reactions

void DisksModel::refreshVolumes() {
  const int ticket = ++volumesTicket_;
  // Unanswered: the list shown stays as it is, and the next refresh tries again.
  Async::run(
      this, [reads = reads_, limit = mountLook_] { return reads->within(kList, limit, &DisksModel::readMounted); },
      [this, ticket](const std::optional<Read>& read) {
        if (read)
          takeVolumes(ticket, *read);
        else
          listNotRead();
      });
}

void DisksModel::listNotRead() {
  // A station refreshing its disks while a device stays silent would otherwise say it at every refresh.
  if (listSilenceSaid_) return;
  listSilenceSaid_ = true;
  emit volumeListNotAnswering(QStringLiteral(
      "La liste des disques n'a pas pu être lue : un disque, une carte ou un lecteur branché a cessé de répondre. Les "
      "disques affichés peuvent ne plus être à jour. Débranche celui qui ne répond plus, ou essaie un autre lecteur, "
      "puis réessaie ; ne le formate pas."));
}

void DisksModel::takeVolumes(int ticket, const Read& read) {
  listSilenceSaid_ = false;              // the list answers again: a new silence is news
  if (ticket != volumesTicket_) return;  // a later read is on its way
  mountTable_ = read.table;
  setVolumes(read.volumes);
  emit volumesRead();
}

void DisksModel::volumeMounted(const QString& volumePath) {
  const int ticket = ++volumesTicket_;
  reads_->forget(kList);  // a list read started before this mount would leave the volume out
  Async::run(
      this,
      [volumePath, reads = reads_, limit = mountLook_] {
        // Identifying a volume reads its device, and a failing card or reader may never answer: the reads are
        // given up after `limit`, so that the user hears of the card instead of nothing.
        std::optional<Mounted> looked = reads->within(QDir::cleanPath(volumePath), limit, [volumePath] {
          Mounted found;
          found.read = readMounted();
          try {
            found.volume = VolumeIdentity::identify(volumePath);
          } catch (const std::exception&) {
            return found;  // a volume without identity is left alone
          }
          if (!found.volume->isNetwork()) {
            if (found.volume->rootPath) found.space = readSpace(*found.volume->rootPath);
            found.cardFolders = CardInspector::hasCardFolders(volumePath);
          }
          return found;
        });
        if (looked) return std::move(*looked);
        Mounted silent;
        silent.silent = QFileInfo(QDir::cleanPath(volumePath)).fileName();
        return silent;
      },
      [this, volumePath, ticket](const Mounted& found) { mountedRead(volumePath, ticket, found); });
}

void DisksModel::mountedRead(const QString& volumePath, int ticket, const Mounted& found) {
  if (found.silent) {
    // Nothing was read: the list shown stays as it was rather than lose every other volume.
    emit volumeNotAnswering(QStringLiteral("La carte ou le disque « ") + *found.silent +
                            QStringLiteral(" » ne répond pas : il ou son lecteur a cessé de répondre. Rebranche-le, "
                                           "ou essaie un autre lecteur, puis réessaie ; ne le formate pas."));
    lookAgainWhenAnswered(volumePath);
    return;
  }
  takeVolumes(ticket, found.read);
  projects_.refresh(false);
  if (!found.volume) return;
  const VolumeIdentity& volume = *found.volume;
  const QString& u = volume.uuid;
  emit volumeRead();
  if (volume.isNetwork() && services_) services_->share().findSharedFolder();

  // A known disk: a role or an event disk, or too large to be a card.
  const AppSettings& s = settings_.settings();
  const std::optional<EventRecord>& event = library_.event();
  bool knownDisk = s.roleUUIDs().contains(u) ||
                   (event && (event->mirrorUUID == u || event->archiveUUID == u || event->workUUID == u));
  if (!knownDisk && volume.rootPath) {
    const Space space = volume.isNetwork() ? networkSpace(volume) : found.space;
    knownDisk = space.capacity && *space.capacity > kLargestCard;
  }

  if (!volume.isNetwork()) {
    const auto kind = s.volumeKinds.constFind(u);
    const std::optional<VolumeKind> override =
        kind == s.volumeKinds.cend() ? std::nullopt : std::optional<VolumeKind>(*kind);
    if (VolumeKinds::isCard(found.cardFolders, knownDisk, override)) {
      inspect(volumePath);
      emit volumeReady(volume, true);
      return;
    }
  }
  emit volumeReady(volume, false);
  if (!library_.db()) {
    lastChance(u, volumePath);
    return;
  }
  if (services_) services_->scans().resumeUnfinished({volume});
  Async::run(this, volumeRecords(library_.db()),
             [this, volume, volumePath](const std::optional<QList<VolumeRecord>>& rows) {
               rescanOrLastChance(volume, volumePath, rows);
             });
}

void DisksModel::lookAgainWhenAnswered(const QString& volumePath) {
  // A reader slow to wake, or a card that comes back, answers its read at last: the card is then taken as if just
  // plugged, rather than leave it unseen until it is plugged again. Only the latest look given up at that place is
  // taken again, and none once the volume went away.
  const QString place = QDir::cleanPath(volumePath);
  const int ticket = ++lateLooksTicket_;
  lateLooks_.insert(place, ticket);
  QPointer<DisksModel> self(this);
  auto again = [self, place, volumePath, ticket] {
    if (!self || self->lateLooks_.value(place) != ticket) return;
    self->lateLooks_.remove(place);
    self->volumeMounted(volumePath);
  };
  if (!reads_->whenEnded(place, [again] { Async::post(nullptr, again); })) Async::post(this, again);
}

void DisksModel::rescanOrLastChance(const VolumeIdentity& volume, const QString& volumePath,
                                    const std::optional<QList<VolumeRecord>>& rows) {
  if (rows)
    for (const VolumeRecord& r : *rows)
      if (r.uuid == volume.uuid && r.lastScan) {
        startScan(volume);
        return;
      }
  lastChance(volume.uuid, volumePath);
}

void DisksModel::lastChance(const QString& uuid, const QString& volumePath) {
  // A card-like volume held back for its size or the user's "disk" choice, never scanned: the inspection shows
  // it only when a camera folder stands at its root.
  const AppSettings& s = settings_.settings();
  const std::optional<EventRecord>& event = library_.event();
  if (uuid.startsWith(QLatin1String("net:")) || s.roleUUIDs().contains(uuid)) return;
  if (event && (event->mirrorUUID == uuid || event->archiveUUID == uuid)) return;
  if (s.archiveStation && s.stationDisk == uuid) return;
  inspect(volumePath);
}

void DisksModel::inspect(const QString& path) { emit cardToInspect(path); }

void DisksModel::volumeUnmounted(const QString& volumePath) {
  const QString gone = QDir::cleanPath(volumePath);
  QString goneUUID;
  for (const VolumeIdentity& v : std::as_const(volumes_))
    if (v.rootPath && QDir::cleanPath(*v.rootPath) == gone) goneUUID = v.uuid;
  // The volume leaves the list at once, which needs no disk; the whole list is read again behind it.
  QList<VolumeIdentity> left = volumes_;
  left.removeIf([&gone](const VolumeIdentity& v) { return v.rootPath && QDir::cleanPath(*v.rootPath) == gone; });
  mountTable_.removeIf([&gone](const VolumeInfo& v) { return QDir::cleanPath(v.mountPoint) == gone; });
  setVolumes(left);
  // A card plugged there again is a new device, and the list has changed: both are read afresh, not waited on.
  lateLooks_.remove(gone);
  reads_->forget(gone);
  reads_->forget(kList);
  refreshVolumes();  // also drops a read started before this unmount, which may still hold the volume
  projects_.refresh(false);
  auto onVolume = [&gone](const DetectedCard& c) { return QDir::cleanPath(c.volumePath) == gone; };
  QList<DetectedCard> waiting = cards_.cardsWaiting();
  if (waiting.removeIf(onVolume) > 0) cards_.setCardsWaiting(waiting);
  if (cards_.card() && onVolume(*cards_.card())) emit shownCardUnmounted();
  imports_.finishResumeEntry(volumePath, goneUUID);
}

// --- Space

DisksModel::Space DisksModel::readSpace(const QString& volumeRoot) {
  const VolumeInfo::Space s = VolumeSource::current()->space(volumeRoot);
  return {s.free, s.capacity};
}

DisksModel::Space DisksModel::networkSpace(const VolumeIdentity& volume) {
  const auto cached = netSpace_.constFind(volume.uuid);
  // One dated ahead (the clock was set back) is old, else the share would not be read until the clock caught up.
  const qint64 age = cached == netSpace_.cend() ? -1 : cached->at.secsTo(QDateTime::currentDateTimeUtc());
  const bool fresh = age >= 0 && age < kNetworkSpaceMaxAge;
  if (!fresh && volume.rootPath && !netSpaceAsking_.contains(volume.uuid)) {
    netSpaceAsking_.insert(volume.uuid);
    const QString uuid = volume.uuid;
    Async::run(
        this,
        [root = *volume.rootPath, source = &volumeSource_] {
          // A share that stopped answering must not keep its reading under way for ever.
          const VolumeInfo::Space s = TimedSpace::read(root, TimedSpace::networkTimeout,
                                                       [source](const QString& path) { return source->space(path); });
          return Space{s.free, s.capacity};
        },
        [this, uuid](Space space) {
          netSpaceAsking_.remove(uuid);
          netSpace_.insert(uuid, {space, QDateTime::currentDateTimeUtc()});
          emit netSpaceChanged();
        });
  }
  return cached == netSpace_.cend() ? Space{} : cached->space;
}
