#pragma once
// A host of the disk screens that holds its values in plain fields, a library seeded with disks, projects and files,
// the test's own mount root, and screenshots.
#include "app/diskmap/disk_map_host.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QThreadPool>

namespace vantel::diskmap {

class FakeHost : public DiskMapHost {
 public:
  AppSettings settings_;
  QList<VolumeIdentity> volumes_;
  QMap<QString, DiskMap::Scan> scans_;
  QList<VolumeIdentity> queued_;
  QMap<QString, DiskMap::Check> checks_;
  QSet<QString> sleeping_;
  QList<DiskRole> teamArchives_;
  QMap<QString, QString> holders_;
  std::shared_ptr<AppDatabase> db_;
  int indexVersion_ = 0;
  QMap<QString, DiskMap::Space> space_;
  QDateTime now_ = QDateTime::currentDateTime();
  std::optional<std::pair<QString, std::optional<QString>>> event_;

  QStringList calls;  // every action asked, in order
  std::optional<QString> sleepRefusal;

  void change() { emit changed(); }

  const AppSettings& settings() const override { return settings_; }
  QList<VolumeIdentity> volumes() const override { return volumes_; }
  QList<VolumeIdentity> externalDisks() const override {
    QList<VolumeIdentity> out;
    for (const VolumeIdentity& v : volumes_)
      if (v.rootPath) out << v;
    return out;
  }
  QMap<QString, DiskMap::Scan> scans() const override { return scans_; }
  QList<VolumeIdentity> queuedScans() const override { return queued_; }
  QMap<QString, DiskMap::Check> checks() const override { return checks_; }
  bool isSleeping(const QString& uuid) const override {
    if (!sleeping_.contains(uuid)) return false;
    for (const VolumeIdentity& v : volumes_)
      if (v.uuid == uuid) return false;
    return true;
  }
  QList<DiskRole> allArchiveDisks() const override { return settings_.archiveDisks + teamArchives_; }
  std::optional<QString> holder(const QString& uuid) const override {
    if (holders_.contains(uuid)) return holders_.value(uuid);
    return std::nullopt;
  }
  std::shared_ptr<AppDatabase> db() const override { return db_; }
  int indexVersion() const override { return indexVersion_; }
  bool ejecting(const QString&) const override { return false; }
  std::optional<std::pair<QString, std::optional<QString>>> eventDisks() const override { return event_; }
  DiskMap::Space networkSpace(const VolumeIdentity& v) override { return space_.value(v.uuid); }
  SpaceReader spaceReader() const override {
    return [volumes = volumes_, space = space_](const QString& root) {
      for (const VolumeIdentity& v : volumes)
        if (v.rootPath == root) return space.value(v.uuid);
      return DiskMap::Space{};
    };
  }
  QDateTime now() const override { return now_; }

  void startScan(const VolumeIdentity& d) override { calls << QStringLiteral("scan ") + d.uuid; }
  void verifyDisk(const VolumeIdentity& d) override { calls << QStringLiteral("verify ") + d.uuid; }
  std::optional<QString> sleepNow(const QString& uuid) override {
    calls << QStringLiteral("sleep ") + uuid;
    return sleepRefusal;
  }
  void wakeIfSleeping(const QString& uuid) override { calls << QStringLiteral("wake ") + uuid; }
  void ejectDisk(const VolumeIdentity& d) override { calls << QStringLiteral("eject ") + d.uuid; }
  void setDiskRole(const QString& uuid, std::optional<DiskUse> use) override {
    calls << QStringLiteral("role ") + uuid + u' ' + (use ? toString(*use) : QStringLiteral("none"));
  }
  void setVolumeKind(const QString& uuid, VolumeKind kind) override {
    calls << QStringLiteral("kind ") + uuid + u' ' + toString(kind);
  }
  void inspectCard(const QString& root) override { calls << QStringLiteral("inspect ") + root; }
  void backupIndex() override { calls << QStringLiteral("backupIndex"); }
  void restoreIndex(const QString& folder) override { calls << QStringLiteral("restore ") + folder; }
  void report(const QString& text) override { calls << QStringLiteral("report ") + text; }
  void openMapping() override { calls << QStringLiteral("open mapping"); }
  void openLibraryOf(const QString& uuid) override { calls << QStringLiteral("open library ") + uuid; }
  void openEventPlans() override { calls << QStringLiteral("open plans"); }
};

inline void sql(AppDatabase& db, const QString& text) {
  db.queue().write([&](DatabaseConnection& c) { c.execute(text.toUtf8().constData()); });
}

inline QString mountRoot() {
  static const QString root = [] {
    const QString r = vantel::test::makeTempDir(QStringLiteral("Volumes"));
    qputenv("VANTEL_MOUNT_ROOTS", r.toUtf8());
    return r;
  }();
  return root;
}

// A mounted disk under the test's mount root.
inline VolumeIdentity mounted(const QString& uuid, const QString& name) {
  const QString root = mountRoot() + u'/' + name;
  QDir().mkpath(root);
  return VolumeIdentity{uuid, name, true, root};
}

// Lets the reads started so far end and reach the main thread.
inline void settle() {
  for (int i = 0; i < 6; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
  }
}

inline QString shotsDir() {
  const QString dir = qEnvironmentVariableIsSet("VANTEL_SHOTS_DIR") ? qEnvironmentVariable("VANTEL_SHOTS_DIR")
                                                                    : QStringLiteral("/tmp/shots");
  QDir().mkpath(dir);
  return dir;
}

inline void shoot(QWidget* w, const QString& name) {
  settle();
  EXPECT_TRUE(w->grab().toImage().save(shotsDir() + QStringLiteral("/diskmap-") + name + QStringLiteral(".png")));
}

}  // namespace vantel::diskmap
