/*
 * Stands in for the services of ClipDetailController without any real disk, player or scan.
 * services() hands out lambdas that capture this object and read its fields at each call, so a
 * test can change a field after the controller is built. The object must therefore outlive
 * whatever holds those services. Changing a field tells nobody; mountDisk and unmountAll also
 * notify the registered watchers.
 */
#pragma once

// The clip detail's services as the test sets them: every live value in a plain field, every action recorded.

#include "app/library/clip_detail_controller.h"
#include "app/library/mounted_places.h"
#include "core/database/app_database.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ClipStandIns {
 public:
  std::shared_ptr<AppDatabase> database;
  QList<VolumeIdentity> mountedVolumes;
  QSet<QString> work;
  QMap<QString, QString> held;
  QSet<QString> hidden;
  QSet<QString> sleeping;
  QSet<QString> scans;
  std::optional<qint64> detailShown;
  bool lightbox = false;

  QStringList revealed, opened, scanned, blocked, rawOpened;
  // The continuation is stored and not run, so a test decides when the disk has woken by calling
  // it.
  struct Wake {
    QString uuid, reason;
    std::function<void()> then;
  };
  QList<Wake> wakes;

  // A disk mounted at that root; the watchers are told.
  void mountDisk(const QString& uuid, const QString& root) {
    mountedVolumes << VolumeIdentity{uuid, uuid, true, root};
    tell();
  }
  // The other sets are left alone, so a disk listed in sleeping counts as asleep again from here.
  void unmountAll() {
    mountedVolumes.clear();
    tell();
  }

  ClipDetailController::Services services() {
    ClipDetailController::Services s;
    s.db = [this] { return database; };
    s.volumes = [this] { return mountedVolumes; };
    s.workDisks = [this] { return work; };
    s.holders = [this] { return held; };
    s.hiddenTeamVolumes = [this] { return hidden; };
    s.isSleeping = [this](const QString& uuid) { return asleep(uuid); };
    s.offLabel = [this](const QString& uuid) {
      // Sleep is tested before the holder: a disk in both sets reads "en veille", and "chez" with
      // the holder's name only once it is out of sleeping.
      if (asleep(uuid)) return QStringLiteral("en veille");
      if (held.contains(uuid)) return QStringLiteral("chez ") + held.value(uuid);
      return QStringLiteral("débranché");
    };
    s.scanning = [this](const QString& uuid) { return scans.contains(uuid); };
    s.setDetailShownFileID = [this](std::optional<qint64> id) { detailShown = id; };
    s.lightboxActive = [this] { return lightbox; };
    // The pointer is null for any file, so nothing is played.
    s.player = [](std::optional<qint64>, const QString&) { return std::shared_ptr<PreviewPlayer>(); };
    s.startScan = [this](const VolumeIdentity& disk) { scanned << disk.uuid; };
    s.wake = [this](const QString& uuid, const QString& reason, std::function<void()> then) {
      wakes << Wake{uuid, reason, std::move(then)};
    };
    s.blockKeyword = [this](const QString& word) { blocked << word; };
    s.reveal = [this](const QString& path) { revealed << path; };
    s.open = [this](const QString& path) { opened << path; };
    s.openWithRawPlayer = [this](const QString& path) { rawOpened << path; };
    s.watch = [this](QObject* receiver, const std::function<void()>& changed,
                     const std::function<void()>& volumesChanged) {
      // Both callbacks have the same type, so the compiler would not notice them swapped; the
      // order must match the fields of Watcher.
      watchers_.push_back({receiver, changed, volumesChanged});
    };
    return s;
  }

 private:
  // Being mounted wins over being listed in sleeping, so mountDisk alone is enough to wake a disk.
  bool asleep(const QString& uuid) const {
    return sleeping.contains(uuid) && !MountedPlaces::uuids(mountedVolumes).contains(uuid);
  }
  void tell() {
    for (const Watcher& w : watchers_)
      if (w.receiver) {
        // The news about volumes goes out before the general one, and both after the list has
        // changed, so a callback reads the new state.
        w.volumesChanged();
        w.changed();
      }
  }

  struct Watcher {
    // Turns null when the receiver is destroyed. tell() then skips the entry, so its callbacks are
    // not run for an object that is gone.
    QPointer<QObject> receiver;
    std::function<void()> changed;
    std::function<void()> volumesChanged;
  };
  std::vector<Watcher> watchers_;
};
