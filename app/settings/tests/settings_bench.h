#pragma once
// The settings pages' parts, real, on a model of their own: the record, the mounted volumes, the event. What the
// disk services answer (sleep, health) and what a read of the disks finds are set by the test; saves and the
// failures told are counted.
#include "app/editing/editing_apps.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/settings/settings_disks.h"
#include "app/settings/settings_parts.h"
#include "app/settings/tests/fake_folder_chooser.h"
#include "platform/volume_source.h"

#include <QCoreApplication>
#include <QSet>
#include <QThreadPool>

#include <algorithm>

class SettingsBench {
 public:
  SettingsBench() {
    settings.setSettings(AppSettings());  // not what an earlier test of the process saved
    QObject::connect(&settings, &SettingsModel::applying, [this] { ++saves; });
    QObject::connect(&window, &WindowModel::lastErrorChanged, [this] {
      if (window.lastError()) reported << *window.lastError();
    });
    settle();
  }
  SettingsBench(const SettingsBench&) = delete;
  SettingsBench& operator=(const SettingsBench&) = delete;
  ~SettingsBench() { settle(); }

  SettingsParts parts() { return {settings, disks, library, window, diskState, editing}; }

  const AppSettings& record() const { return settings.settings(); }
  void changeSettings(const std::function<void(AppSettings&)>& change) { settings.changeSettings(change); }

  // The mounted volumes, as the model reads them.
  const QList<VolumeIdentity>& mounted() const { return disks.volumes(); }
  void setMounted(const QList<VolumeIdentity>& volumes) {
    disks.setVolumes(volumes);
    settle();
  }
  void setEvent(bool running) {
    std::optional<EventRecord> event;
    if (running) {
      event = EventRecord();
      event->project = QStringLiteral("P-Bench");
    }
    library.setEvent(event);
    settle();
  }
  // What the disk services or a read of the disks say changed: the pages redraw and the disks are read again.
  void touch() {
    diskState.servicesChanged();
    settle();
  }
  // The work started so far ends and hands its results to the main thread.
  void settle() {
    for (int i = 0; i < 6; ++i) {
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
    }
  }

  // What the disk services answer.
  QSet<QString> asleep;
  QMap<QString, QString> heldBy;  // uuid → team member
  std::optional<QString> refusal;
  QStringList slept, woken;
  QMap<QString, DiskHealth::Status> health;
  int healthChecks = 0;
  int volumeRefreshes = 0;
  // What a read of the disks finds, at the next read.
  QList<VolumeRecord> known;
  QMap<QString, qint64> free;
  QStringList sleepLog;
  bool smartctl = true;
  // What the pages did.
  int saves = 0;
  QStringList reported;

  struct Editing : EditingApps {
    bool resolve = false;
    bool resolveInstalled() const override { return resolve; }
  };

  SettingsModel settings;
  CardsModel cards;
  LibraryModel library;
  ImportsModel imports{settings};
  ProjectsModel projects{settings, cards, library};
  DisksModel disks{settings, cards, imports, library, projects, *VolumeSource::current()};
  WindowModel window{settings};
  Editing editing;
  SettingsDisks diskState{disks, library, services()};

 private:
  SettingsDisks::Services services() {
    SettingsDisks::Services s;
    s.isSleeping = [this](const QString& uuid) {
      const QList<VolumeIdentity>& now = disks.volumes();
      return asleep.contains(uuid) &&
             std::none_of(now.begin(), now.end(), [&](const VolumeIdentity& v) { return v.uuid == uuid; });
    };
    s.offLabel = [this](const QString& uuid) {
      if (diskState.isSleeping(uuid)) return QStringLiteral("en veille");
      if (heldBy.contains(uuid)) return QStringLiteral("chez ") + heldBy.value(uuid);
      return QStringLiteral("débranché");
    };
    s.sleepNow = [this](const QString& uuid) -> std::optional<QString> {
      if (refusal) return refusal;
      slept << uuid;
      return std::nullopt;
    };
    s.wake = [this](const QString& uuid) { woken << uuid; };
    s.diskHealth = [this] { return health; };
    s.recheckDiskHealth = [this] {
      health.clear();
      ++healthChecks;
      diskState.servicesChanged();
    };
    s.refreshVolumes = [this] { ++volumeRefreshes; };
    // The read runs on the pool: it takes what the test set when it was asked, on the main thread.
    s.read = [this](const std::shared_ptr<AppDatabase>&, const QList<VolumeIdentity>& local) {
      SettingsDisks::Readings r;
      r.known = known;
      for (const VolumeIdentity& v : local)
        if (free.contains(v.uuid)) r.free.insert(v.uuid, free.value(v.uuid));
      r.sleepLog = sleepLog;
      r.smartctl = smartctl;
      return [r] { return r; };
    };
    return s;
  }
};
