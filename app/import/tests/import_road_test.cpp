#include "app/import/tests/import_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace vantel::test;

TEST(ImportRoad, AppTurnGoesToWaitersInTheOrderTheyAsked) {
  ImportFixture f;
  QStringList order;
  f.controller.acquireAppTurn([&] { order << "a"; });
  f.controller.acquireAppTurn([&] { order << "b"; });
  f.controller.acquireAppTurn([&] { order << "c"; });
  EXPECT_EQ(order, QStringList{"a"});
  f.controller.releaseAppTurn();
  EXPECT_EQ(order, (QStringList{"a", "b"}));
  EXPECT_TRUE(f.controller.appBusy());
  f.controller.releaseAppTurn();
  f.controller.releaseAppTurn();
  EXPECT_EQ(order, (QStringList{"a", "b", "c"}));
  EXPECT_FALSE(f.controller.appBusy());
  f.controller.acquireAppTurn([&] { order << "d"; });  // free again: at once
  EXPECT_EQ(order.last(), QStringLiteral("d"));
}

TEST(ImportRoad, TheEntrysChoicesHoldOnlyWhileTheCopyStarts) {
  ImportFixture f;
  f.parts.setScreen(ScreenChoices{QStringLiteral("P-Autre"), "R5C", "Max", "B002", "note", false,
                                  QStringLiteral("UUID-TRAVAIL"), std::nullopt, std::nullopt});
  const ScreenChoices before = f.parts.screen();
  const DetectedCard card = detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes")).root);
  auto entry = entryFor(card, QStringLiteral("P-Mariage"), true, QStringLiteral("A001"));
  entry.rushFolder = QStringLiteral("2-RUSHS/{camera}");
  ScreenChoices during;
  EXPECT_TRUE(f.controller.withChoices(entry, [&] {
    during = f.parts.screen();
    return true;
  }));
  EXPECT_EQ(during.project, QStringLiteral("P-Mariage"));
  EXPECT_EQ(during.camera, QStringLiteral("FX6"));
  EXPECT_EQ(during.cardName, QStringLiteral("A001"));
  EXPECT_TRUE(during.twoDisks);
  EXPECT_EQ(during.rushFolder, QStringLiteral("2-RUSHS/{camera}"));
  EXPECT_EQ(f.parts.screen(), before);
}

TEST(ImportRoad, DiskCheckedPlanIsKeptTwentySecondsPerChoice) {
  ImportFixture f;
  int computed = 0;
  ImportController::Services counting = plannerServices(f.parts, f.asked);
  counting.computePlan = [&computed, plan = counting.computePlan](const DetectedCard& card, bool check) {
    ++computed;
    return plan(card, check);
  };
  f.parts.cards.setSelectedProject(QStringLiteral("P-Mariage"));
  ImportController controller(f.parts.with(*f.editingApps), counting);
  DetectedCard card = detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes")).root);
  const DetectedCard first = card;
  controller.diskCheckedPlan(card);
  controller.diskCheckedPlan(card);
  EXPECT_EQ(computed, 1);
  f.parts.cards.setTwoDisks(false);
  controller.diskCheckedPlan(card);
  EXPECT_EQ(computed, 2);
  for (int i = 0; i < 6; ++i) {  // up to seven keys; the eighth empties the memo first
    card.id = QUuid::createUuid();
    controller.diskCheckedPlan(card);
  }
  EXPECT_EQ(computed, 8);
  f.parts.cards.setTwoDisks(true);
  controller.diskCheckedPlan(first);  // known a minute ago, but the full memo was emptied
  EXPECT_EQ(computed, 9);
}

// A card already verified on both destinations counts its copies by physical disk: two folders of one disk are one
// copy, and the card panel then never calls the card saved twice.
TEST(ImportRoad, SavedCopiesCountPhysicalDisks) {
  ImportFixture f;
  ImportController::Services saved = plannerServices(f.parts, f.asked);
  saved.computePlan = [](const DetectedCard&, bool) -> std::optional<IngestPlan> {
    return IngestPlan{
        *ProjectName::existingFolder(QStringLiteral("P-Mariage")), QStringLiteral("FX6"), {}, {CardFile{}}, 0, {}};
  };
  const QString sameDisk = f.folder + QStringLiteral("/SECOURS");
  QList<VolumeIdentity> mounted = f.parts.disks.volumes();
  mounted << disk(QStringLiteral("UUID-SECOURS"), QStringLiteral("SECOURS"), sameDisk);
  f.parts.disks.setVolumes(mounted);
  f.parts.cards.setTwoDisks(true);
  ImportController controller(f.parts.with(*f.editingApps), saved);
  DetectedCard card;
  card.id = QUuid::createUuid();
  f.parts.cards.setChosenBackupUUID(QStringLiteral("UUID-SAUVEGARDE"));  // on another file system
  EXPECT_EQ(controller.savedCopies(card), 2);
  f.parts.cards.setChosenBackupUUID(QStringLiteral("UUID-SECOURS"));  // beside the work folder
  EXPECT_EQ(controller.savedCopies(card), 1);
}

TEST(ImportRoad, QueueFinishCountsWhatIsLeftOfUnfinishedJobs) {
  ImportFixture f;
  EXPECT_FALSE(f.controller.queueFinish());
  ImportJob waiting;
  waiting.bytes = 1'000'000'000;
  waiting.mode = 2;
  ImportJob copying;
  copying.step = ImportJob::Step::copying;
  CopyProgress p;
  p.bytesDone = 400'000'000;
  p.bytesTotal = 1'000'000'000;
  copying.progress = p;
  ImportJob done;
  done.step = ImportJob::Step::done;
  done.bytes = 5'000'000'000;
  f.parts.imports.setJobs({done});
  f.parts.change([](AppSettings& s) { s.lastSpeed = 100'000'000; });
  EXPECT_FALSE(f.controller.queueFinish());
  f.parts.imports.setJobs({waiting, copying, done});
  // (3 GB + 0.6 GB) / 100 MB/s from the moment of the call, read on the same clock on either side of it.
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const auto finish = f.controller.queueFinish();
  const QDateTime after = QDateTime::currentDateTimeUtc();
  ASSERT_TRUE(finish);
  EXPECT_GE(*finish, before.addMSecs(36'000));
  EXPECT_LE(*finish, after.addMSecs(36'000));
}

TEST(ImportRoad, JobAndImportAsTheyStart) {
  struct Case {
    const char* name;
    QString cardName, operatorName;
    bool event, station, folder, rawOnly;
    QString title;
  } cases[] = {
      {"typed name", " A001 ", "Léa", false, false, false, false, "A001 · FX6 · Léa → P-Mariage"},
      {"blank operator", "", "  ", false, false, false, false, "A7V · FX6 → P-Mariage"},
      {"event: the first clip's folder", "", "Léa", true, false, false, false,
       "2024-05-01_FX6 · FX6 · Léa → P-Mariage"},
      {"folder import", "", "Léa", false, false, true, false, "A7V · FX6 · Léa → P-Mariage"},
      {"archive station", "", "Léa", false, true, false, true, "2024-05-01_FX6 · FX6 · Léa → P-Mariage"},
  };
  for (const Case& c : cases) {
    ImportFixture f;
    if (c.event) {
      // The event's disks are the fixture's: the work disk and the backup as its mirror.
      EventRecord running;
      running.project = QStringLiteral("P-Mariage");
      running.workUUID = QStringLiteral("UUID-TRAVAIL");
      running.mirrorUUID = QStringLiteral("UUID-SAUVEGARDE");
      f.parts.library.setEvent(running);
    }
    f.parts.change([&](AppSettings& s) {
      s.archiveStation = c.station;
      if (c.station) s.stationDisk = QStringLiteral("UUID-TRAVAIL");  // the station copies to the fixture's work disk
      s.cameraOperators.insert(QStringLiteral("FX6"), QStringLiteral("Ancien"));
    });
    std::promise<void> release;
    auto released = release.get_future().share();
    VerifiedCopier::Hooks hooks;
    hooks.beforeFile = [released](int) { released.wait(); };
    f.controller.setCopyHooks(hooks);
    CardOptions options;
    options.volumeName = QStringLiteral("A7V");
    DetectedCard card =
        detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes"), options).root, c.folder);
    card.rawOnly = c.rawOnly;
    auto entry = entryFor(card, QStringLiteral("P-Mariage"), true, c.cardName);
    entry.operatorName = c.operatorName;
    ASSERT_TRUE(f.controller.enqueue(card, entry)) << c.name;
    const ImportJob job = f.jobOf(entry.id);
    EXPECT_EQ(job.title, c.title) << c.name;
    EXPECT_EQ(job.step, ImportJob::Step::waiting) << c.name;
    EXPECT_EQ(job.cardPath.has_value(), !c.folder) << c.name;
    EXPECT_EQ(f.parts.imports.jobs().first().id, entry.id) << c.name;
    EXPECT_EQ(f.parts.s().cameraOperators.contains(QStringLiteral("FX6")), !c.operatorName.trimmed().isEmpty())
        << c.name;
    release.set_value();
    ASSERT_TRUE(f.settle()) << c.name;
  }
}

}  // namespace
