#include "app/import/tests/import_fixture.h"
#include "tests/support/moved_clock.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

// The entry's own choices over the shown card's; another project than the shown one drops the disks chosen for it,
// as choosing that project on screen does, except in an event, whose disks are its own.
TEST(ImportRoad, AnEntrysChoicesTakeTheShownCardsPlaceAndAnotherProjectItsOwnDisks) {
  const CardChoices shown{QStringLiteral("P-Autre"),
                          "R5C",
                          "Max",
                          "B002",
                          "note",
                          "Jour 2",
                          false,
                          QStringLiteral("UUID-SAUVEGARDE"),
                          QStringLiteral("UUID-TRAVAIL"),
                          std::nullopt};
  struct Case {
    const char* name;
    QString project;
    bool inEvent;
    std::optional<QString> work, backup;
  };
  const Case cases[] = {
      {"another project", QStringLiteral("P-Mariage"), false, std::nullopt, std::nullopt},
      {"the shown project", QStringLiteral("P-Autre"), false, shown.work, shown.backup},
      {"another project in an event", QStringLiteral("P-Mariage"), true, shown.work, shown.backup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardQueue::Entry entry;
    entry.project = c.project;
    entry.camera = QStringLiteral("FX6");
    entry.operatorName = QStringLiteral("Léa");
    entry.cardName = QStringLiteral("A001");
    entry.note = QStringLiteral("mariage");
    entry.twoDisks = true;
    entry.rushFolder = QStringLiteral("2-RUSHS/{camera}");
    const CardChoices expected{c.project, "FX6", "Léa",  "A001",   "mariage",
                               "Jour 2",  true,  c.work, c.backup, QStringLiteral("2-RUSHS/{camera}")};
    EXPECT_EQ(ImportController::entryChoices(shown, entry, c.inEvent), expected);
  }
}

// A queued card is planned, checked and copied with its entry's choices while the shown card's stay as they are:
// the card screens see no change of theirs at all.
TEST(ImportRoad, AQueuedCardIsPlannedWithItsChoicesAndTheShownCardsScreensSeeNoChange) {
  ImportFixture f;
  const CardChoices shown{
      QStringLiteral("P-Autre"),         "R5C",        "Max",       "B002", "note", "Général", false,
      QStringLiteral("UUID-SAUVEGARDE"), std::nullopt, std::nullopt};
  f.parts.setScreen(shown);
  QList<CardChoices> planned, checked;
  ImportController::Services s = plannerServices(f.parts, f.asked);
  s.computePlan = [&planned, plan = s.computePlan](const DetectedCard& card, bool check, const CardChoices& c) {
    planned << c;
    return plan(card, check, c);
  };
  s.blockers = [&checked, blockers = s.blockers](const IngestPlan& plan, const DetectedCard& card, bool nothing,
                                                 const CardChoices& c) {
    checked << c;
    return blockers(plan, card, nothing, c);
  };
  ImportController controller(f.parts.with(*f.editingApps), s);
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  const QMetaObject& meta = CardsModel::staticMetaObject;
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
    if (meta.method(i).methodType() == QMetaMethod::Signal)
      spies.push_back(std::make_unique<QSignalSpy>(&f.parts.cards, meta.method(i)));
  ASSERT_GE(spies.size(), 12u);

  const DetectedCard card = detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes")).root);
  CardQueue::Entry entry = entryFor(card, QStringLiteral("P-Mariage"), true, QStringLiteral("A001"));
  entry.rushFolder = QStringLiteral("2-RUSHS/{camera}");
  ASSERT_TRUE(controller.enqueue(card, entry)) << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
  ASSERT_TRUE(waitFor([&] { return controller.workers() == 0; }, 60000));
  QCoreApplication::processEvents();

  const CardChoices expected = ImportController::entryChoices(shown, entry, false);
  EXPECT_EQ(planned, QList<CardChoices>{expected});
  EXPECT_EQ(checked, QList<CardChoices>{expected});
  for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();
  EXPECT_EQ(f.parts.cards.choices(), shown);
  // Copied as the entry asked, to the project's disks: both of them, into its video folder.
  ImportJob job;
  for (const ImportJob& j : f.parts.imports.jobs())
    if (j.id == entry.id) job = j;
  EXPECT_EQ(job.step, ImportJob::Step::done);
  EXPECT_EQ(job.mode, 2);
  EXPECT_EQ(job.title, QStringLiteral("A001 · FX6 · Léa → P-Mariage"));
  ASSERT_FALSE(job.folders.isEmpty());
  for (const QString& folder : job.folders) EXPECT_TRUE(folder.startsWith(QStringLiteral("P-Mariage/2-RUSHS/FX6")));
}

TEST(ImportRoad, DiskCheckedPlanIsKeptTwentySecondsPerChoice) {
  ImportFixture f;
  int computed = 0;
  ImportController::Services counting = plannerServices(f.parts, f.asked);
  counting.computePlan = [&computed, plan = counting.computePlan](const DetectedCard& card, bool check,
                                                                  const CardChoices& choices) {
    ++computed;
    return plan(card, check, choices);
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

// The clock set back (an hour, a day) does not keep the plan looked up on the disks for as long: it is looked up
// again, so the card panel does not call a card saved from disks read before.
TEST(ImportRoad, DiskCheckedPlanIsLookedUpAgainOnceTheClockIsSetBack) {
  if (movedClockFile().isEmpty()) return runWithMovedClock();
  ImportFixture f;
  int computed = 0;
  ImportController::Services counting = plannerServices(f.parts, f.asked);
  counting.computePlan = [&computed, plan = counting.computePlan](const DetectedCard& card, bool check,
                                                                  const CardChoices& choices) {
    ++computed;
    return plan(card, check, choices);
  };
  f.parts.cards.setSelectedProject(QStringLiteral("P-Mariage"));
  ImportController controller(f.parts.with(*f.editingApps), counting);
  const DetectedCard card = detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes")).root);
  int expected = 0;
  for (const qint64 back : {3600, 86400}) {
    SCOPED_TRACE(back);
    ASSERT_TRUE(moveClock(0));
    controller.diskCheckedPlan(card);
    EXPECT_EQ(computed, ++expected);
    ASSERT_TRUE(moveClock(-back));
    controller.diskCheckedPlan(card);
    EXPECT_EQ(computed, ++expected) << "answered from memory";
    controller.diskCheckedPlan(card);
    EXPECT_EQ(computed, expected) << "kept twenty seconds from the new time";
  }
}

// A card already verified on both destinations counts its copies by physical disk: two folders of one disk are one
// copy, and the card panel then never calls the card saved twice.
TEST(ImportRoad, SavedCopiesCountPhysicalDisks) {
  ImportFixture f;
  ImportController::Services saved = plannerServices(f.parts, f.asked);
  saved.computePlan = [](const DetectedCard&, bool, const CardChoices&) -> std::optional<IngestPlan> {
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
