#pragma once
// The disk screens over the parts of a real model: its library seeded with disks, projects and files, disks
// mounted under the test's own mount root, stand-ins for the disk services whose values the test sets, and
// screenshots.
#include "app/diskmap/disk_map_parts.h"
#include "app/screens/diskmap/disk_map_services.h"
#include "tests/support/test_support.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/shell/theme.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QThreadPool>

#include <vector>

namespace vantel::diskmap {

// The disk services, the card intake and the root model's own as the test sets them: their values in plain fields,
// every action asked recorded in order.
class StandIns {
 public:
  QMap<QString, DiskMap::Scan> scans;
  QList<VolumeIdentity> queued;
  QMap<QString, DiskMap::Check> checks;
  QSet<QString> sleeping;  // asleep while not mounted
  QList<DiskRole> teamArchives;
  QMap<QString, QString> holders;
  QMap<QString, DiskMap::Space> space;  // by uuid
  QMap<QString, QString> roots;         // uuid by mount root
  QDateTime now = QDateTime::currentDateTime();
  std::optional<QString> sleepRefusal;
  bool copyingIndex = false;
  bool restoringIndex = false;
  QStringList diskJobs;
  QStringList calls;

  // Tells the screens that the values may differ.
  void change() {
    for (const Watcher& w : watchers_)
      if (w.receiver) w.changed();
  }
  void restoreStaged() {
    for (const Watcher& w : watchers_)
      if (w.receiver) w.restoreStaged();
  }

  // The services over these values; the spaces as they are now.
  DiskMap::Services services(const DisksModel& disks, const SettingsModel& settings) {
    DiskMap::Services s;
    s.scans = [this] { return scans; };
    s.queuedScans = [this] { return queued; };
    s.checks = [this] { return checks; };
    s.isSleeping = [this, &disks](const QString& uuid) {
      if (!sleeping.contains(uuid)) return false;
      for (const VolumeIdentity& v : disks.volumes())
        if (v.uuid == uuid) return false;
      return true;
    };
    s.allArchiveDisks = [this, &settings] { return settings.settings().archiveDisks + teamArchives; };
    s.holder = [this](const QString& uuid) -> std::optional<QString> {
      if (holders.contains(uuid)) return holders.value(uuid);
      return std::nullopt;
    };
    s.readSpace = [space = space, roots = roots](const QString& root) { return space.value(roots.value(root)); };
    s.now = [this] { return now; };
    s.startScan = [this](const VolumeIdentity& d) { calls << QStringLiteral("scan ") + d.uuid; };
    s.verifyDisk = [this](const VolumeIdentity& d) { calls << QStringLiteral("verify ") + d.uuid; };
    s.sleepNow = [this](const QString& uuid) {
      calls << QStringLiteral("sleep ") + uuid;
      return sleepRefusal;
    };
    s.wakeIfSleeping = [this](const QString& uuid) { calls << QStringLiteral("wake ") + uuid; };
    s.ejectDisk = [this](const VolumeIdentity& d) { calls << QStringLiteral("eject ") + d.uuid; };
    s.setDiskRole = [this](const QString& uuid, std::optional<DiskUse> use) {
      calls << QStringLiteral("role ") + uuid + u' ' + (use ? toString(*use) : QStringLiteral("none"));
    };
    s.inspectCard = [this](const QString& root) { calls << QStringLiteral("inspect ") + root; };
    s.backupIndex = [this] { calls << QStringLiteral("backupIndex"); };
    s.restoreIndex = [this](const QString& folder) {
      calls << QStringLiteral("restore ") + folder;
      restoringIndex = true;  // until the test ends it
      change();
    };
    s.copyingIndex = [this] { return copyingIndex; };
    s.restoringIndex = [this] { return restoringIndex; };
    s.diskJobs = [this] { return diskJobs; };
    s.quit = [this] { calls << QStringLiteral("quit"); };
    s.watch = [this](QObject* receiver, const std::function<void()>& changed,
                     const std::function<void()>& restoreStaged) {
      watchers_.push_back({receiver, changed, restoreStaged});
    };
    return s;
  }

 private:
  struct Watcher {
    QPointer<QObject> receiver;
    std::function<void()> changed;
    std::function<void()> restoreStaged;
  };
  std::vector<Watcher> watchers_;
};

// Lets the reads started so far end and reach the main thread.
inline void settle() {
  for (int i = 0; i < 6; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
  }
}

inline QString shotsDir() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  return dir;
}

// A started model, French dates, and the stand-ins.
class DiskScreensTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::Switzerland));  // the users' dates
    start();
  }

  DiskMap::Parts parts() {
    AppModel& m = model();
    return {m.settingsModel(), m.disksModel(), m.libraryModel(), m.libraryBrowser(), m.windowModel()};
  }
  DiskMap::Services services() { return stand_.services(model().disksModel(), model().settingsModel()); }

  AppDatabase& db() { return *model().libraryModel().db(); }
  void sql(const QString& text) {
    db().queue().write([&](DatabaseConnection& c) { c.execute(text.toUtf8().constData()); });
  }
  void settings(const std::function<void(AppSettings&)>& change) {
    model().settingsModel().changeSettings(change);
    settle();
  }

  // A disk mounted under the test's mount root.
  VolumeIdentity mounted(const QString& uuid, const QString& name) {
    const QString root = volumeFolder(name, false);
    stand_.roots.insert(root, uuid);
    mount(root, uuid, 4'000'000'000'000);
    return VolumeIdentity{uuid, name, true, root};
  }

  static void shoot(QWidget* w, const QString& name) {
    settle();
    EXPECT_TRUE(w->grab().toImage().save(shotsDir() + QStringLiteral("/diskmap-") + name + QStringLiteral(".png")));
  }

  StandIns stand_;
};

// The disk screens' services over a real model's `disks`, as the application wires them, without the team's and the
// library copies' own.
inline DiskMap::Services modelDiskServices(AppModel& m, DiskServices& disks) {
  return DiskMapServices::of(disks, m.intake(),
                             {[&m] { return m.allArchiveDisks(); },
                              [&m](const QString& uuid, std::optional<DiskUse> use) { m.setDiskRole(uuid, use); },
                              {},
                              {},
                              {}});
}

}  // namespace vantel::diskmap
