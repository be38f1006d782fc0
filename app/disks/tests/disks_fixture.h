#pragma once

#include "app/disks/disks_host.h"
#include "core/database/app_database.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

#include <memory>

// The model as the disk services see it: settings, a library on disk, volumes set by hand, and what the services
// told the user.
class FakeDisksHost : public DisksHost {
 public:
  // The library in a folder of its own, or at the path given.
  explicit FakeDisksHost(const QString& library = QString()) {
    db_ = Library::open(library.isEmpty() ? vantel::test::makeTempDir(QStringLiteral("bibliotheque")) +
                                                QStringLiteral("/vantel.sqlite")
                                          : library);
  }

  const AppSettings& settings() const override { return settings_; }
  void changeSettings(const std::function<void(AppSettings&)>& change) override {
    change(settings_);
    ++settingsChanges;
  }
  const std::shared_ptr<AppDatabase>& db() const override { return db_; }
  const QList<VolumeIdentity>& volumes() const override { return volumes_; }
  QList<VolumeIdentity> externalDisks() const override { return volumes_; }
  const QSet<QString>& ejecting() const override { return ejecting_; }
  const std::optional<EventRecord>& event() const override { return event_; }
  void refreshVolumes() override { ++refreshes; }
  void bumpIndexVersion() override { ++indexVersion; }
  void report(const QString& text) override { reports.append(text); }
  void notify(const Notifier::Notification& n) override { notices.append(n); }
  bool transferRunning() const override { return transfer; }
  void askSharedFolder(const QString& path) override { asked.append(path); }
  bool sharedFolderDeclined(const QString& path) const override { return declined.contains(path); }

  // A folder standing for a mounted disk.
  VolumeIdentity addDisk(const QString& root, const QString& uuid) {
    const VolumeIdentity v{uuid, QFileInfo(root).fileName(), true, root};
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

// Lets the work started so far end and hand its results to the main thread.
inline void settle() {
  for (int i = 0; i < 6; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}
