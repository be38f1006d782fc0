#pragma once

#include "app/root/app_model.h"
#include "app/state/error_log.h"
#include "core/database/app_database.h"
#include "platform/app_paths.h"
#include "platform/fake_volume_source.h"
#include "platform/keychain.h"
#include "platform/memory_secret_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

// For a scope, the volume source the code reads: answers as the one under it and counts the reads made on the main
// thread, where no disk may be read (the mount notices still come from the one under it).
class MainThreadVolumeReads : public VolumeSource {
 public:
  explicit MainThreadVolumeReads(VolumeSource& under) : under_(under) { VolumeSource::install(this); }
  ~MainThreadVolumeReads() override { VolumeSource::install(&under_); }
  MainThreadVolumeReads(const MainThreadVolumeReads&) = delete;
  MainThreadVolumeReads& operator=(const MainThreadVolumeReads&) = delete;

  int count() const { return reads_.load(); }

  QList<VolumeInfo> volumes() const override {
    note();
    return under_.volumes();
  }
  std::optional<VolumeInfo> volumeAt(const QString& path) const override {
    note();
    return under_.volumeAt(path);
  }
  VolumeInfo::Space space(const QString& path) const override {
    note();
    return under_.space(path);
  }

 private:
  void note() const {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++reads_;
  }
  VolumeSource& under_;
  mutable std::atomic<int> reads_{0};
};

// Holds the calling worker until `stop` fires, for `limit` at most: a disk slow enough that its copy is still under
// way when the application quits.
inline void holdUntilStopped(const std::stop_token& stop, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  std::mutex m;
  std::condition_variable_any sleeper;
  std::unique_lock lock(m);
  sleeper.wait_for(lock, stop, limit, [] { return false; });
}

// A model started under the test's HOME, with volumes mounted by hand under a mount root of the test's own.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();
    QDir(AppPaths::appSupport()).removeRecursively();
    mountRoot_ = vantel::test::makeTempDir(QStringLiteral("Volumes"));
    qputenv("VANTEL_MOUNT_ROOTS", mountRoot_.toUtf8());
    VolumeSource::install(&fake_);
    keychain_ = std::make_shared<MemorySecretStore>();
    Keychain::useStore(keychain_);
  }
  void TearDown() override {
    model_.reset();
    settle();
    VolumeSource::install(nullptr);
    qunsetenv("VANTEL_MOUNT_ROOTS");
    Keychain::waitUntilIdle();
  }

  AppModel& start() {
    firstScanStates_.clear();
    model_ = std::make_unique<AppModel>();
    // Scans of small folders end within the settling: what each looked like when it began is kept here.
    QObject::connect(&model_->disksModel(), &DisksModel::scansChanged, [this] {
      for (const DisksModel::ScanState& s : model_->disksModel().scans())
        if (!firstScanStates_.contains(s.uuid)) firstScanStates_.insert(s.uuid, s);
    });
    settle();
    return *model_;
  }
  // The disks whose scan began since the model started, and each one's first record.
  bool scanStarted(const QString& uuid) const { return firstScanStates_.contains(uuid); }
  const QMap<QString, DisksModel::ScanState>& firstScanStates() const { return firstScanStates_; }
  AppModel& model() { return *model_; }
  // Starts the model on settings saved beforehand: the start-up migrations done, then `change`.
  AppModel& startWith(const std::function<void(AppSettings&)>& change) {
    AppSettings s;
    s.roleSoloMigrated = s.teamShareMigrated = true;
    change(s);
    s.save();
    return start();
  }

  // An event of this computer in the library part, as a started one is: project "P-Test" on the disk "W".
  static EventRecord runningEvent(AppModel& m) {
    EventRecord e;
    e.id = 1;
    e.project = QStringLiteral("P-Test");
    e.workUUID = QStringLiteral("W");
    e.startedAt = QDateTime::currentDateTimeUtc();
    m.libraryModel().setEvent(e);
    return e;
  }

  // Lets the background work started so far end and hand its results to the main thread.
  static void settle() {
    for (int i = 0; i < 6; ++i) {
      Keychain::waitUntilIdle();
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
    }
  }

  // A folder under the mount root; with a camera folder ("DCIM") when asked.
  QString volumeFolder(const QString& name, bool cameraFolder) {
    QString root = mountRoot_ + QLatin1Char('/') + name;
    QDir().mkpath(root);
    if (cameraFolder) vantel::test::writeFile(root + QStringLiteral("/DCIM/100CANON/NOTES.TXT"), "x");
    return root;
  }

  // Mounts the folder as a volume with that identity and capacity.
  void mount(const QString& root, const std::optional<QString>& uuid, std::optional<qint64> capacity = 64'000'000'000,
             const std::optional<QString>& host = std::nullopt) {
    VolumeInfo v;
    v.mountPoint = root;
    v.uuid = uuid;
    v.label = QFileInfo(root).fileName();
    if (host) {
      v.remountHost = host;
      v.remountPath = QStringLiteral("/") + QFileInfo(root).fileName();
    }
    fake_.mount(v, {capacity ? std::optional<qint64>(*capacity / 2) : std::nullopt, capacity});
    settle();
  }

  // The folder mounted as the device `source` with that UUID and label, half of its 4 TB free.
  void mountLabelled(const QString& root, const QString& uuid, const QString& label, const QString& source) {
    VolumeInfo v;
    v.mountPoint = root;
    v.source = source;
    v.uuid = uuid;
    v.label = label;
    fake_.mount(v, {2'000'000'000'000, 4'000'000'000'000});
  }

  // The folder mounted as a block-by-block clone of a disk: that disk's UUID and label, another device.
  void mountClone(const QString& root, const QString& uuid, const QString& label) {
    mountLabelled(root, uuid, label, QStringLiteral("/dev/sdz1"));
  }

  // A disk folder with files (relative path → content), mounted under that identity; far larger than a card.
  QString disk(const QString& name, const QString& uuid, const QMap<QString, QByteArray>& files = {}) {
    QString root = volumeFolder(name, false);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
      vantel::test::writeFile(root + QLatin1Char('/') + it.key(), *it);
    mount(root, uuid, 4'000'000'000'000);
    return root;
  }

  // « Archive » (A1), read before with its one clip, plugged in: the disk the tests of a check ask it of.
  QString plugArchiveOfOneClip() {
    const QString root = volumeFolder(QStringLiteral("Archive"), false);
    vantel::test::writeFile(root + QStringLiteral("/P-Noces/C0001.MP4"), QByteArray(50'000, 'c'));
    markScanned(QStringLiteral("A1"), root);
    mount(root, QStringLiteral("A1"));
    return root;
  }

  void markScanned(const QString& uuid, const QString& root) {
    const VolumeIdentity id{uuid, QFileInfo(root).fileName(), true, root};
    model_->db()->upsertVolume(id, std::nullopt);
    model_->db()->queue().write([&](DatabaseConnection& c) {
      c.prepare("UPDATE volume SET lastScan = ? WHERE uuid = ?").bind(QDateTime::currentDateTimeUtc(), uuid).run();
    });
  }

  static QStringList logTexts() {
    QStringList texts;
    for (const QByteArray& line : vantel::test::readFile(ErrorLog::path()).split('\n'))
      if (!line.isEmpty()) texts << QString::fromUtf8(line.mid(21));
    return texts;
  }

  // The volume paths of the shown card and of the waiting ones, in that order.
  QStringList cardPaths() const {
    QStringList paths;
    if (model_->cardsModel().card()) paths << model_->cardsModel().card()->volumePath;
    for (const DetectedCard& c : model_->cardsModel().cardsWaiting()) paths << c.volumePath;
    return paths;
  }

  QString mountRoot_;
  FakeVolumeSource fake_;
  std::shared_ptr<MemorySecretStore> keychain_;
  std::unique_ptr<AppModel> model_;
  QMap<QString, DisksModel::ScanState> firstScanStates_;
};
