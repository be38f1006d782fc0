#pragma once

#include "app/disks/disk_inputs.h"
#include "common/vantel_error.h"
#include "core/volumes/disk_controller.h"
#include "core/database/app_database.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

#include <memory>
#include <mutex>

// The model as the disk services see it: settings, a library on disk, volumes set by hand, and what the services
// told the user. The inputs it hands out read and record here, so it outlives the services made with them.
class DisksRecorder {
 public:
  // The library in a folder of its own, or at the path given.
  explicit DisksRecorder(const QString& library = QString()) {
    db_ = Library::open(library.isEmpty() ? vantel::test::makeTempDir(QStringLiteral("bibliotheque")) +
                                                QStringLiteral("/vantel.sqlite")
                                          : library);
  }

  DiskInputs inputs() {
    DiskInputs in;
    in.settings = [this]() -> const AppSettings& { return settings_; };
    in.changeSettings = [this](const std::function<void(AppSettings&)>& change) {
      change(settings_);
      ++settingsChanges;
    };
    in.db = [this]() -> const std::shared_ptr<AppDatabase>& { return db_; };
    in.volumes = [this]() -> const QList<VolumeIdentity>& { return volumes_; };
    in.externalDisks = [this] { return volumes_; };
    in.ejecting = [this]() -> const QSet<QString>& { return ejecting_; };
    in.event = [this]() -> const std::optional<EventRecord>& { return event_; };
    in.refreshVolumes = [this] { ++refreshes; };
    in.bumpIndexVersion = [this] { ++indexVersion; };
    in.report = [this](const QString& text) { reports.append(text); };
    in.notify = [this](const Notifier::Notification& n) { notices.append(n); };
    in.transferRunning = [this] { return transfer; };
    in.askSharedFolder = [this](const QString& path) { asked.append(path); };
    in.sharedFolderDeclined = [this](const QString& path) { return declined.contains(path); };
    return in;
  }

  const AppSettings& settings() const { return settings_; }
  const std::shared_ptr<AppDatabase>& db() const { return db_; }

  // A folder standing for a mounted disk.
  VolumeIdentity addDisk(const QString& root, const QString& uuid) {
    VolumeIdentity v{uuid, QFileInfo(root).fileName(), true, root};
    volumes_.append(v);
    return v;
  }
  void unplug(const QString& uuid) {
    volumes_.removeIf([&](const VolumeIdentity& v) { return v.uuid == uuid; });
  }

  AppSettings settings_;
  std::shared_ptr<AppDatabase> db_;
  QList<VolumeIdentity> volumes_;
  QSet<QString> ejecting_;
  std::optional<EventRecord> event_;
  int settingsChanges = 0;
  int refreshes = 0;
  int indexVersion = 0;
  QStringList reports;
  QList<Notifier::Notification> notices;
  bool transfer = false;
  QStringList asked;
  QSet<QString> declined;
};

// Disks that mount and unmount in memory; a test says which programs hold files where.
class MemoryDisks : public DiskController {
 public:
  bool isMounted(const QString& uuid) override {
    std::lock_guard lock(m);
    return mounted.contains(uuid);
  }
  void unmount(const QString& uuid) override {
    std::lock_guard lock(m);
    if (refuse.contains(uuid)) throw VantelError(QStringLiteral("occupé"));
    mounted.remove(uuid);
    calls.append(QStringLiteral("unmount ") + uuid);
  }
  void mount(const QString& uuid) override {
    std::lock_guard lock(m);
    if (refuseMount.contains(uuid)) throw DiskController::Refusal(refuseMount.value(uuid));
    if (failMount.contains(uuid)) throw VantelError(failMount.value(uuid));
    mounted.insert(uuid);
    calls.append(QStringLiteral("mount ") + uuid);
  }
  bool isAttached(const QString& uuid) override {
    std::lock_guard lock(m);
    return !unplugged.contains(uuid);
  }
  std::optional<QStringList> openBy(const QString& folder) override {
    std::lock_guard lock(m);
    return holders.value(folder);
  }
  std::mutex m;
  QSet<QString> mounted, refuse, unplugged;
  QMap<QString, QStringList> holders;
  QMap<QString, QString> refuseMount;  // uuid → the controller's words
  QMap<QString, QString> failMount;    // uuid → the words of the tool that failed
  QStringList calls;                   // "mount <uuid>", "unmount <uuid>", in order
  QStringList callsNow() {
    std::lock_guard lock(m);
    return calls;
  }
};

// Lets the work started so far end and hand its results to the main thread.
inline void settle() {
  for (int i = 0; i < 6; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}
