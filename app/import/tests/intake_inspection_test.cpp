// Inspection of a mounted card or a chosen folder: probing, and where the card goes once inspected.
#include "app/import/tests/intake_fixture.h"
#include "tests/support/faulty_card.h"
#include "tests/support/held_volumes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

#include <unistd.h>

using namespace intake_test;
using namespace vantel::test;

namespace {

// Answers for every file after a short while, counting how many answer at once; "BAD" files cannot be read.
// While closed, every probe but the first after closing waits at the gate.
class SlowProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString& path) const override {
    const bool first = entered_++ == 0;
    const int now = ++running_;
    {
      std::unique_lock lock(gateLock_);
      maxRunning_ = std::max(maxRunning_.load(), now);
      gateOpen_.notify_all();
      // Lingers until a second probe runs beside it, however busy the machine: probes run one at a time never do.
      if (company_ && !first) gateOpen_.wait_for(lock, std::chrono::seconds(10), [this] { return maxRunning_ >= 2; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    {
      std::unique_lock lock(gateLock_);
      gateOpen_.wait(lock, [this, first] { return open_ || first; });
    }
    --running_;
    ++calls_;
    // The file's own name: the test's random temporary folder may hold those letters too.
    if (QFileInfo(path).fileName().startsWith(QLatin1String("BAD"))) throw VantelError(QStringLiteral("illisible"));
    MediaInfo info;
    info.cameraModel = QStringLiteral("Canon EOS R5 C");
    info.captureDate = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
    // Read, then its clip's XML stopped answering.
    if (QFileInfo(path).fileName().startsWith(QLatin1String("STUCK")))
      throw ProbePartlyRead(info, QStringLiteral("La lecture de « STUCK.XML » ne répond pas."));
    return info;
  }
  // The next probe still passes; the ones after it wait.
  void close() {
    std::lock_guard lock(gateLock_);
    open_ = false;
    entered_ = 0;
  }
  void open() {
    {
      std::lock_guard lock(gateLock_);
      open_ = true;
    }
    gateOpen_.notify_all();
  }
  // Each probe but the first (the inspector's search) waits for a second one to run beside it.
  void awaitCompany() {
    std::lock_guard lock(gateLock_);
    company_ = true;
  }
  int maxRunning() const { return maxRunning_; }
  int calls() const { return calls_; }

 private:
  mutable std::atomic<int> entered_{0}, running_{0}, maxRunning_{0}, calls_{0};
  mutable std::mutex gateLock_;
  mutable std::condition_variable gateOpen_;
  bool open_ = true;
  bool company_ = false;
};

// A card folder with clips (and their thumbnails) in DCIM.
QString makeCardFolder(const QString& name, int clips, int sidecars, bool cameraFolder = true) {
  QString root = makeTempDir(QStringLiteral("vol")) + QLatin1Char('/') + name;
  const QString dir = root + (cameraFolder ? QStringLiteral("/DCIM/100CANON/") : QStringLiteral("/RUSHS/"));
  for (int i = 1; i <= clips; ++i)
    writeFile(dir + QStringLiteral("MVI_%1.MP4").arg(i, 4, 10, QLatin1Char('0')), "clip");
  for (int i = 1; i <= sidecars; ++i)
    writeFile(dir + QStringLiteral("MVI_%1.THM").arg(i, 4, 10, QLatin1Char('0')), "thumb");
  return root;
}

class InspectionTest : public ::testing::Test {
 protected:
  // Even after a failed check, no probe is left waiting at a closed gate.
  void TearDown() override { probe->open(); }

  std::shared_ptr<SlowProbe> probe = std::make_shared<SlowProbe>();
  Intake in{probe};
  IntakeModel& m() { return in.model; }
  bool probed(const std::optional<DetectedCard>& card) { return card && !card->probing; }
};

TEST_F(InspectionTest, ProbesSixAtMostAndShowsTheCountByFives) {
  const QString root = makeCardFolder(QStringLiteral("CARTE_A"), 12, 3);
  probe->awaitCompany();
  in.c().inspectCard(root, false);
  ASSERT_TRUE(waitFor([&] { return probed(m().cards.card()); }));

  const DetectedCard& card = *m().cards.card();
  EXPECT_EQ(card.infos.size(), 12);  // the sidecars are not probed
  EXPECT_EQ(card.volumeName, QStringLiteral("CARTE_A"));
  EXPECT_FALSE(card.isFolder);
  EXPECT_EQ(card.inspection.files.size(), 15);
  EXPECT_LE(probe->maxRunning(), 6);
  EXPECT_GE(probe->maxRunning(), 2);
  EXPECT_EQ(m().probedShown, (QList<int>{0, 5, 10}));
  EXPECT_EQ(m().cards.cameraName(), QStringLiteral("R5C"));  // presented with the suggested camera
  EXPECT_EQ(m().nightReasons, QStringList{QStringLiteral("pour l'import")});
  EXPECT_EQ(m().panelOpened, 1);
  EXPECT_TRUE(m().reports.isEmpty());
}

// Counts the probes of each file; no file names a camera. The first probes wait (a while at most) until another one
// runs beside them, so probing one file at a time shows.
class CountingProbe : public MediaProbe {
 public:
  explicit CountingProbe(bool waitForCompany = true) : waitForCompany_(waitForCompany) {}
  MediaInfo probe(const QString& path) const override {
    {
      std::unique_lock lock(lock_);
      ++calls_[path];
      maxRunning_ = std::max(maxRunning_, ++running_);
      changed_.notify_all();
      if (waitForCompany_) changed_.wait_for(lock, std::chrono::seconds(10), [this] { return maxRunning_ >= 2; });
      --running_;
    }
    MediaInfo info;
    info.captureDate = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
    return info;
  }
  QHash<QString, int> calls() const {
    std::lock_guard lock(lock_);
    return calls_;
  }
  int maxRunning() const {
    std::lock_guard lock(lock_);
    return maxRunning_;
  }

 private:
  const bool waitForCompany_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  mutable QHash<QString, int> calls_;
  mutable int running_ = 0, maxRunning_ = 0;
};

TEST(Inspection, EveryFileIsProbedOnceSeveralAtOnceEvenWhenNoneNamesACamera) {
  auto probe = std::make_shared<CountingProbe>();
  Intake in{probe};
  const QString root = makeCardFolder(QStringLiteral("SANS_MODELE"), 60, 4);
  in.c().inspectCard(root, false);
  ASSERT_TRUE(waitFor([&] { return in.model.cards.card() && !in.model.cards.card()->probing; }, 60000));

  const DetectedCard& card = *in.model.cards.card();
  const QHash<QString, int> calls = probe->calls();
  EXPECT_EQ(calls.size(), 60);  // the thumbnails are not probed
  for (const CardFile& f : card.inspection.files)
    if (f.kind == MediaKind::video) {
      EXPECT_EQ(calls.value(f.path), 1) << f.relativePath.toStdString();
    }
  EXPECT_GE(probe->maxRunning(), 2);
  EXPECT_LE(probe->maxRunning(), 6);
  EXPECT_EQ(card.infos.size(), 60);
  EXPECT_EQ(card.inspection.suggestedCamera, std::nullopt);
  EXPECT_EQ(in.model.cards.cameraName(), QString());
}

TEST(Inspection, AMountedCardThatCannotBeReadIsSaidSoAndUnreadFoldersComeWithTheCard) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a card needs root";
  FaultyCard faulty(makeTempDir() + QStringLiteral("/CARTE_C"));
  faulty.addFile("DCIM/100CANON/MVI_0001.MP4", "clip");
  faulty.addFile("DCIM/101CANON/MVI_0101.MP4", "clip");
  faulty.breakListing("DCIM/101CANON", 0);
  ASSERT_TRUE(faulty.mount());
  Intake in{std::make_shared<CountingProbe>(false)};

  // A folder that cannot be listed: the card is shown, the folder named on it.
  in.c().inspectCard(faulty.mountPoint(), false);
  ASSERT_TRUE(waitFor([&] { return in.model.cards.card() && !in.model.cards.card()->probing; }));
  EXPECT_EQ(in.model.cards.card()->inspection.unreadFolders, QStringList{QStringLiteral("DCIM/101CANON")});
  EXPECT_EQ(in.model.cards.card()->inspection.files.size(), 1);
  in.model.cards.setCard(std::nullopt);

  // A file whose properties cannot be read: no card, but a message, where a card that is merely gone says nothing.
  faulty.breakProperties("DCIM/100CANON/MVI_0001.MP4");
  in.c().inspectCard(faulty.mountPoint(), false);
  ASSERT_TRUE(waitFor([&] { return !in.model.reports.isEmpty(); }));
  EXPECT_FALSE(in.model.cards.card());
  ASSERT_EQ(in.model.reports.size(), 1);
  const QString report = in.model.reports.first();
  EXPECT_TRUE(report.startsWith(QStringLiteral("La carte "))) << report.toStdString();
  EXPECT_TRUE(report.contains(
      QStringLiteral(" n'a pas pu être lue. Impossible de lire « DCIM/100CANON/MVI_0001.MP4 » sur la carte : erreur "
                     "de lecture de la carte. Rebranche-la et réessaie ; ne la formate pas.")))
      << report.toStdString();
}

// A card that cannot be read, whose device no longer answers either: it is named by the label read at its mount,
// and said unreadable at once instead of once the device answers again (if ever).
TEST(Inspection, ACardThatCannotBeReadIsNamedWithoutReadingItsDeviceAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a card needs root";
  HeldVolumes source;
  FaultyCard faulty(makeTempDir() + QStringLiteral("/sdz1"));
  faulty.addFile("DCIM/100CANON/MVI_0001.MP4", "clip");
  faulty.breakProperties("DCIM/100CANON/MVI_0001.MP4");
  ASSERT_TRUE(faulty.mount());
  source.plug(faulty.mountPoint(), QStringLiteral("/dev/sdz1"), QStringLiteral("ABCD-1234"), QStringLiteral("EOS_R5"));
  Intake in{std::make_shared<CountingProbe>(false)};
  in.model.mount({QStringLiteral("ABCD-1234"), QStringLiteral("EOS_R5"), true, faulty.mountPoint()});
  source.hold();

  in.c().inspectCard(faulty.mountPoint(), false);
  const bool told = waitFor([&] { return !in.model.reports.isEmpty(); }, 15000);
  source.release();
  ASSERT_TRUE(told) << "the message waited on the card's device";
  EXPECT_TRUE(in.model.reports.first().startsWith(QStringLiteral("La carte EOS_R5 n'a pas pu être lue. ")))
      << in.model.reports.first().toStdString();
}

// The application quits while a card of many files is probed: the probing stops at the next file instead of
// holding the end of the run until the whole card is read (1,200 clips here take 5 s).
TEST_F(InspectionTest, ProbingStopsWhenTheControllerGoes) {
  const QString root = makeCardFolder(QStringLiteral("CARTE_Q"), 1200, 0);
  in.c().inspectCard(root, false);
  ASSERT_TRUE(waitFor([&] { return probe->calls() >= 12; }));
  in.model.intake = nullptr;
  in.controller.reset();
  QElapsedTimer clock;
  clock.start();
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_LT(probe->calls(), 600);
}

TEST_F(InspectionTest, AFailingProbeLeavesOnlyThatFileWithoutInformation) {
  const QString root = makeCardFolder(QStringLiteral("CARTE_B"), 3, 0);
  writeFile(root + QStringLiteral("/DCIM/100CANON/BAD_0009.MP4"), "broken");
  in.c().inspectCard(root, false);
  ASSERT_TRUE(waitFor([&] { return probed(m().cards.card()); }));
  EXPECT_EQ(m().cards.card()->infos.size(), 3);
  EXPECT_FALSE(m().cards.card()->infos.contains(root + QStringLiteral("/DCIM/100CANON/BAD_0009.MP4")));
}

// A file no tool reads only lacks its facts; one whose reading stopped answering keeps what was read and is said,
// once, on the screen.
TEST_F(InspectionTest, AReadThatStoppedAnsweringIsSaidWhereAnUnreadableFileIsNot) {
  const QString root = makeCardFolder(QStringLiteral("CARTE_C"), 2, 0);
  const QString stuck = root + QStringLiteral("/DCIM/100CANON/STUCK_0007.MP4");
  writeFile(stuck, "clip");
  writeFile(root + QStringLiteral("/DCIM/100CANON/STUCK_0008.MP4"), "clip");
  writeFile(root + QStringLiteral("/DCIM/100CANON/BAD_0009.MP4"), "broken");
  in.c().inspectCard(root, false);
  ASSERT_TRUE(waitFor([&] { return probed(m().cards.card()); }));
  EXPECT_EQ(m().cards.card()->infos.size(), 4);
  EXPECT_TRUE(m().cards.card()->infos.contains(stuck));
  ASSERT_TRUE(waitFor([&] { return !m().reports.isEmpty(); }));
  EXPECT_EQ(m().reports, QStringList{QStringLiteral("Carte CARTE_C : La lecture de « STUCK.XML » ne répond pas.")});
}

TEST_F(InspectionTest, WhatIsNotACard) {
  // A disk without camera folders: nothing shown, nothing said.
  const QString usb = makeCardFolder(QStringLiteral("CLE_USB"), 2, 0, false);
  in.c().inspectCard(usb, false);
  // A chosen folder without camera folders is shown like a card.
  const QString chosen = makeCardFolder(QStringLiteral("Rushs du jour"), 2, 0, false);
  in.c().inspectCard(chosen, true);
  ASSERT_TRUE(waitFor([&] { return probed(m().cards.card()); }));
  EXPECT_EQ(m().cards.card()->volumePath, chosen);
  EXPECT_TRUE(m().cards.card()->isFolder);
  EXPECT_EQ(m().cards.card()->volumeName, QStringLiteral("Rushs du jour"));
  EXPECT_TRUE(m().cards.cardsWaiting().isEmpty());
  EXPECT_EQ(m().panelOpened, 0);  // not for a folder
  settle();
  EXPECT_TRUE(m().reports.isEmpty());

  // A chosen folder that cannot be read is named in the message.
  in.c().inspectCard(makeTempDir() + QStringLiteral("/Disque débranché/Jour 2"), true);
  ASSERT_TRUE(waitFor([&] { return !m().reports.isEmpty(); }));
  EXPECT_EQ(m().reports, QStringList{QStringLiteral("Impossible de lire le dossier Jour 2. Vérifie qu'il est branché "
                                                    "et que cet ordinateur a le droit de le lire, puis réessaie.")});
}

TEST_F(InspectionTest, ASecondCardWaitsItsTurn) {
  in.c().inspectCard(makeCardFolder(QStringLiteral("A"), 1, 0), false);
  ASSERT_TRUE(waitFor([&] { return probed(m().cards.card()); }));
  in.c().inspectCard(makeCardFolder(QStringLiteral("B"), 2, 0), false);
  ASSERT_TRUE(
      waitFor([&] { return m().cards.cardsWaiting().size() == 1 && !m().cards.cardsWaiting().first().probing; }));
  EXPECT_EQ(m().cards.card()->volumeName, QStringLiteral("A"));
  EXPECT_EQ(m().cards.cardsWaiting().first().infos.size(), 2);  // the waiting card gets its probing too
  EXPECT_EQ(m().panelOpened, 2);
  m().change([&](AppSettings& a) { a.openPanelOnCard = false; });
  in.c().inspectCard(makeCardFolder(QStringLiteral("C"), 1, 0), false);
  ASSERT_TRUE(waitFor([&] { return m().cards.cardsWaiting().size() == 2; }));
  EXPECT_EQ(m().panelOpened, 2);
}

TEST_F(InspectionTest, ARestoredQueueEntryIsQueuedAgainNotShown) {
  const QString root = makeCardFolder(QStringLiteral("A001"), 2, 1);
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = root;
  entry.project = QStringLiteral("FORE");
  m().imports.resumeEntries().insert(root, entry);
  m().forceEnqueue = [](const DetectedCard&, const CardQueue::Entry&) { return std::optional<bool>(true); };
  in.c().inspectCard(root, false);
  ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }));
  EXPECT_FALSE(m().cards.card());
  EXPECT_TRUE(m().imports.resumeEntries().isEmpty());
  EXPECT_EQ(m().enqueued.first().second, entry);
  EXPECT_EQ(m().enqueued.first().first.infos.size(), 2);  // queued once probed
  EXPECT_FALSE(m().enqueued.first().first.probing);

  // Refused: resumeLater decides; with problems that need no disk the card comes back on screen.
  const QString other = makeCardFolder(QStringLiteral("A002"), 1, 0);
  entry.id = QUuid::createUuid();
  entry.cardPath = other;
  m().imports.resumeEntries().insert(other, entry);
  m().imports.queue().add(entry.id, entry);
  m().forceEnqueue = [this](const DetectedCard&, const CardQueue::Entry&) {
    m().setProblems({QStringLiteral("Aucun projet choisi.")});
    return std::optional<bool>(false);
  };
  in.c().inspectCard(other, false);
  ASSERT_TRUE(waitFor([&] { return m().cards.card().has_value(); }));
  EXPECT_EQ(m().cards.card()->volumePath, other);
  EXPECT_TRUE(m().imports.queue().saved().isEmpty());
}

TEST_F(InspectionTest, AnUnreadableCardLeavesTheQueue) {
  const QString gone = makeTempDir() + QStringLiteral("/A003");
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = gone;
  m().imports.resumeEntries().insert(gone, entry);
  m().imports.queue().add(entry.id, entry);
  ASSERT_EQ(m().imports.queue().saved().size(), 1);
  in.c().inspectCard(gone, false);
  ASSERT_TRUE(waitFor([&] { return m().imports.resumeEntries().isEmpty(); }));
  EXPECT_TRUE(m().imports.queue().saved().isEmpty());
  EXPECT_TRUE(m().reports.isEmpty());  // a mounted volume is left in silence
}

TEST_F(InspectionTest, TheArchiveStationReadsWithoutShowing) {
  m().change([&](AppSettings& a) { a.archiveStation = true; });
  m().change([&](AppSettings& a) { a.stationProject = QStringLiteral("ARCHIVES"); });
  m().forceEnqueue = [](const DetectedCard&, const CardQueue::Entry&) { return std::optional<bool>(true); };
  probe->close();
  const QString root = makeCardFolder(QStringLiteral("A004"), 3, 0);
  in.c().inspectCard(root, false);
  ASSERT_TRUE(waitFor([&] { return !in.c().stationReading().isEmpty(); }));
  EXPECT_EQ(in.c().stationReading(), QStringList{QStringLiteral("A004")});
  probe->open();
  ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }));
  EXPECT_TRUE(in.c().stationReading().isEmpty());
  EXPECT_FALSE(m().cards.card());
  EXPECT_EQ(m().panelOpened, 0);
  const CardQueue::Entry& e = m().enqueued.first().second;
  EXPECT_EQ(e.project, QStringLiteral("ARCHIVES"));
  EXPECT_EQ(e.camera, QStringLiteral("R5C"));
  EXPECT_EQ(e.rushFolder, m().s().rushFolder);
  EXPECT_FALSE(e.twoDisks);
  EXPECT_FALSE(e.selection || e.clockOffset || e.rawOnly);

  // A card of a stopped import read on the station goes back to the queue, and is no longer being read.
  probe->close();
  const QString resumed = makeCardFolder(QStringLiteral("A005"), 2, 0);
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = resumed;
  m().imports.resumeEntries().insert(resumed, entry);
  in.c().inspectCard(resumed, false);
  ASSERT_TRUE(waitFor([&] { return !in.c().stationReading().isEmpty(); }));
  probe->open();
  ASSERT_TRUE(waitFor([&] { return m().enqueued.size() == 2; }));
  EXPECT_EQ(m().enqueued.last().second, entry);
  EXPECT_TRUE(in.c().stationReading().isEmpty());

  // A folder chosen on the station is shown as anywhere else.
  in.c().inspectCard(makeCardFolder(QStringLiteral("Dossier"), 1, 0, false), true);
  ASSERT_TRUE(waitFor([&] { return probed(m().cards.card()); }));
}

}  // namespace
