#include "app/root/tests/model_fixture.h"

#include "core/copy/card_queue.h"

#include <QAtomicInt>
#include <QThread>

namespace {

constexpr qint64 kBig = 2'000'000'000'001;  // just over the largest card

}  // namespace

TEST_F(ModelTest, EachMountedVolumeIsACardARescannedDiskOrNeither) {
  const struct {
    const char* name;
    bool cameraFolder;
    const char* uuid;  // nullptr: no identity
    qint64 capacity;
    std::function<void(AppSettings&)> settings;
    bool scannedBefore;
    bool network;
    bool inspected;
    bool rescanned;
  } cases[] = {
      {"a plain card", true, "C1", 64'000'000'000, {}, false, false, true, false},
      {"a folder without camera folder", false, "F1", 64'000'000'000, {}, false, false, false, false},
      {"a volume without identity", true, nullptr, 64'000'000'000, {}, false, false, false, false},
      {"a work disk with a camera folder", true, "W1", 64'000'000'000,
       [](AppSettings& s) {
         s.workDisks = {{"W1", ""}};
       },
       false, false, false, false},
      {"a work disk that the user calls a card", true, "W2", kBig,
       [](AppSettings& s) {
         s.workDisks = {{"W2", ""}};
         s.volumeKinds.insert("W2", VolumeKind::card);
       },
       true, false, true, false},
      {"a large disk scanned before", true, "L1", kBig, {}, true, false, false, true},
      {"a large disk never scanned, with a camera folder", true, "L2", kBig, {}, false, false, true, false},
      {"a large disk never scanned, without camera folder", false, "L3", kBig, {}, false, false, false, false},
      {"a card the user calls a disk, scanned before", true, "D1", 64'000'000'000,
       [](AppSettings& s) { s.volumeKinds.insert("D1", VolumeKind::disk); }, true, false, false, true},
      {"a card the user calls a disk, never scanned", true, "D2", 64'000'000'000,
       [](AppSettings& s) { s.volumeKinds.insert("D2", VolumeKind::disk); }, false, false, true, false},
      {"the archive station's disk", true, "S1", 64'000'000'000,
       [](AppSettings& s) {
         s.archiveStation = true;
         s.stationDisk = "S1";
         s.volumeKinds.insert("S1", VolumeKind::disk);
       },
       false, false, false, false},
      {"a network share with a camera folder", true, nullptr, 64'000'000'000, {}, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model_.reset();
    settle();  // the last case's work ends before its library goes
    SetUp();
    if (c.settings) {
      AppSettings s;
      s.roleSoloMigrated = s.teamShareMigrated = true;
      c.settings(s);
      s.save();
    }
    AppModel& m = start();
    const QString root =
        volumeFolder(QString::fromUtf8(c.name).replace(QLatin1Char(' '), QLatin1Char('_')), c.cameraFolder);
    const std::optional<QString> uuid = c.uuid ? std::optional<QString>(QString::fromUtf8(c.uuid)) : std::nullopt;
    if (c.scannedBefore) markScanned(*uuid, root);
    mount(root, uuid, c.capacity, c.network ? std::optional<QString>("nas.local") : std::nullopt);
    // On a loaded machine the mount's reading may outlast the settling: what is expected is awaited, then the rest
    // is let run before what must not have happened is looked at.
    const int volumes = uuid || c.network ? 1 : 0;
    vantel::test::waitUntil(
        [&] {
          return (!c.inspected || !cardPaths().isEmpty()) && (!c.rescanned || scanStarted(*uuid)) &&
                 m.volumes().size() == volumes;
        },
        30000);
    settle();
    EXPECT_EQ(cardPaths(), c.inspected ? QStringList{root} : QStringList{});
    EXPECT_EQ(scanStarted(uuid.value_or(QString())), c.rescanned);
    EXPECT_EQ(m.volumes().size(), volumes);  // refreshed in every case, identified ones only
    fake_.unmount(root);
  }
}

TEST_F(ModelTest, AKnownDiskIsRescannedAtEveryMount) {
  AppModel& m = start();
  const QString disk = volumeFolder(QStringLiteral("Rushs"), false);
  markScanned(QStringLiteral("R1"), disk);
  const QDateTime before = QDateTime::currentDateTimeUtc();
  vantel::test::writeFile(disk + QStringLiteral("/A001/C0001.MP4"), "clip");
  mount(disk, QStringLiteral("R1"));
  ASSERT_TRUE(scanStarted("R1"));
  const DisksModel::ScanState scan = firstScanStates().value("R1");
  EXPECT_EQ(scan.phase, QStringLiteral("Passage rapide"));
  EXPECT_EQ(scan.filesSeen, 0);
  EXPECT_FALSE(scan.quickDone);
  // Stamped when the scan began, on the clock read on either side of it.
  EXPECT_GE(scan.lastProgress, before);
  EXPECT_LE(scan.lastProgress, QDateTime::currentDateTimeUtc());

  // The scan runs through: the disk's clip is in the library and the disk counts as read again.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return m.disksModel().scans().isEmpty(); }));
  settle();
  const QList<FileRow> files = m.db()->files(QStringLiteral("R1"));
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0].file.relativePath, QStringLiteral("A001/C0001.MP4"));
  EXPECT_GE(*files[0].volume.lastScan, before);

  // Every known disk mounted is read, the fourth once a place is free; the line is empty at the end.
  for (const char* uuid : {"R2", "R3", "R4"}) {
    const QString root = volumeFolder(QString::fromLatin1(uuid), false);
    markScanned(QString::fromLatin1(uuid), root);
    mount(root, QString::fromLatin1(uuid));
  }
  ASSERT_TRUE(vantel::test::waitUntil([&] { return m.disksModel().scans().isEmpty(); }));
  EXPECT_EQ(firstScanStates().keys(), (QList<QString>{"R1", "R2", "R3", "R4"}));
  EXPECT_TRUE(m.disksModel().queuedScans().isEmpty());
}

TEST_F(ModelTest, UnmountingACardTakesItOffTheScreenAndOutOfTheQueue) {
  AppModel& m = start();
  const QString a = volumeFolder(QStringLiteral("CARTE_A"), true);
  const QString b = volumeFolder(QStringLiteral("CARTE_B"), true);
  const QString c = volumeFolder(QStringLiteral("CARTE_C"), true);
  mount(a, QStringLiteral("A"));
  mount(b, QStringLiteral("B"));
  mount(c, QStringLiteral("C"));
  ASSERT_EQ(cardPaths(), (QStringList{a, b, c}));

  fake_.unmount(b);  // only waiting: removed silently
  EXPECT_EQ(cardPaths(), (QStringList{a, c}));
  fake_.unmount(a);  // shown: the next waiting card is shown
  EXPECT_EQ(cardPaths(), (QStringList{c}));
  fake_.unmount(c);  // shown, none waiting: the screen is cleared
  EXPECT_FALSE(m.cardsModel().card().has_value());
  EXPECT_TRUE(m.volumes().isEmpty());

  // A restored queue entry is finished when its card goes, and only under the very path it was saved with.
  for (const QString& saved : {c, c + QStringLiteral("/./")}) {
    CardQueue::Entry entry;
    entry.id = QUuid::createUuid();
    entry.cardPath = saved;
    m.importsModel().queue().add(entry.id, entry);
    m.importsModel().resumeEntries().insert(saved, entry);
    mount(c, QStringLiteral("C"));
    fake_.unmount(c);
    const bool matched = saved == c;
    EXPECT_EQ(m.importsModel().resumeEntries().contains(saved), !matched) << saved.toStdString();
    EXPECT_EQ(m.importsModel().queue().waiting().contains(entry.id), !matched) << saved.toStdString();
  }
}

TEST_F(ModelTest, AVolumeThatIsNoCardAfterAllDropsItsRestoredEntry) {
  AppModel& m = start();
  const QString folder = volumeFolder(QStringLiteral("Disque"), false);
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = folder;
  m.importsModel().queue().add(entry.id, entry);
  m.importsModel().resumeEntries().insert(folder, entry);
  m.inspectCard(folder, false);
  settle();
  EXPECT_FALSE(m.cardsModel().card().has_value());
  EXPECT_TRUE(m.importsModel().resumeEntries().isEmpty());
  EXPECT_TRUE(m.importsModel().queue().saved().isEmpty());
  EXPECT_FALSE(m.windowModel().lastError().has_value());  // dropped without a word
}

namespace {

// The fake source, counting the reads made on the main thread.
class MainThreadReads : public FakeVolumeSource {
 public:
  QList<VolumeInfo> volumes() const override {
    count();
    return FakeVolumeSource::volumes();
  }
  std::optional<VolumeInfo> volumeAt(const QString& path) const override {
    count();
    return FakeVolumeSource::volumeAt(path);
  }
  VolumeInfo::Space space(const QString& path) const override {
    count();
    return FakeVolumeSource::space(path);
  }
  int reads() const { return reads_.loadRelaxed(); }
  void reset() { reads_.storeRelaxed(0); }

 private:
  void count() const {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) reads_.fetchAndAddRelaxed(1);
  }
  mutable QAtomicInt reads_;
};

}  // namespace

TEST_F(ModelTest, MountsAndUnmountsReadNoVolumeOnTheMainThread) {
  MainThreadReads source;
  VolumeSource::install(&source);
  AppModel& m = start();
  const QString card = volumeFolder(QStringLiteral("CARTE"), true);
  const QString disk = volumeFolder(QStringLiteral("Rushs"), false);
  markScanned(QStringLiteral("R1"), disk);
  source.reset();

  VolumeInfo v;
  v.mountPoint = card;
  v.uuid = QStringLiteral("C1");
  v.label = QStringLiteral("CARTE");
  source.mount(v, {32'000'000'000, 64'000'000'000});
  v.mountPoint = disk;
  v.uuid = QStringLiteral("R1");
  v.label = QStringLiteral("Rushs");
  source.mount(v, {1'000'000'000'000, 4'000'000'000'000});
  settle();
  EXPECT_EQ(m.volumes().size(), 2);
  EXPECT_TRUE(scanStarted(QStringLiteral("R1")));
  source.unmount(disk);
  EXPECT_EQ(m.volumes().size(), 1);  // gone at once, before the list is read again
  settle();
  EXPECT_EQ(m.volumes().size(), 1);
  EXPECT_EQ(source.reads(), 0);
  model_.reset();
  settle();
  VolumeSource::install(&fake_);
}
