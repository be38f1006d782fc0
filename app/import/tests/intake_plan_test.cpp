// The plan of a card as the model computes it: which templates, suffixes, selections, known copies and matches
// the planners get, on the fixture camera cards.
#include "app/import/tests/intake_fixture.h"
#include "app/import/card_import.h"
#include "core/copy/xxh64.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/fake_volume_source.h"

#include <gtest/gtest.h>

using namespace intake_test;
using namespace vantel::test;

namespace {

// A copy verified on one disk against the digest of the card file's own bytes.
KnownCopy verifiedOn(const QString& target, const QString& disk, const CardFile& f) {
  KnownCopy copy{target, {disk}};
  copy.hashes.insert(disk, xxh64OfFile(f.path, 1 << 20));
  return copy;
}

// Inspection without outside tools: the capture dates come from what the fixture wrote.
class NoProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString&) const override { throw VantelError(QStringLiteral("pas d'outil")); }
};

DetectedCard detected(const FixtureCard& fixture) {
  DetectedCard card;
  card.id = QUuid::createUuid();
  card.volumePath = fixture.root;
  card.volumeName = QFileInfo(fixture.root).fileName();
  card.inspection = CardInspector::inspect(fixture.root, NoProbe(), CardInspector::defaultShortNames());
  card.inspection.suggestedCamera = fixture.expectedCamera;
  for (const FixtureFile& f : fixture.files)
    if (f.shotAt) {
      MediaInfo info;
      info.captureDate = f.shotAt;
      card.infos.insert(fixture.path(f.relativePath), info);
    }
  return card;
}

QString day(const QDateTime& at) { return IngestPlanner::dayFormatter().string(at); }

class PlanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cardsDir = new QString(makeTempDir(QStringLiteral("cards")));
    canon = new FixtureCard(makeCard(CardFamily::canonDcim, *cardsDir));
  }
  static void TearDownTestSuite() {
    delete canon;
    delete cardsDir;
  }

  void SetUp() override {
    root = makeTempDir(QStringLiteral("travail"));
    QDir().mkpath(root + QStringLiteral("/FORE"));
    in.model.setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), root));
    in.model.cards.setSelectedProject(QStringLiteral("FORE"));
    in.model.cards.setCameraName(QStringLiteral(" r5c "));
    card = detected(*canon);
    d = day(canon->files.first().modified);
  }

  IngestPlan planned(bool check = false) {
    const auto p = in.c().computePlan(card, check);
    EXPECT_TRUE(p.has_value());
    return p.value_or(IngestPlan{*ProjectName::existingFolder(QStringLiteral("X")), {}, {}, {}, 0, {}});
  }

  // DCIM/100CANON/IMG_0004.JPG lies on the work disk, verified against the card's bytes; IMG_0005's copy there has
  // other bytes. The card knows both copies and has read both files' bytes.
  std::pair<CardFile, CardFile> placeSavedAndLookAlike(DetectedCard& shown) {
    CardFile saved, lookAlike;
    for (const CardFile& f : shown.inspection.files) {
      if (f.relativePath == QLatin1String("DCIM/100CANON/IMG_0004.JPG")) saved = f;
      if (f.relativePath == QLatin1String("DCIM/100CANON/IMG_0005.JPG")) lookAlike = f;
    }
    for (const CardFile& f : {saved, lookAlike}) {
      const QString target = QStringLiteral("ANCIEN/") + QFileInfo(f.relativePath).fileName();
      writeFile(root + QStringLiteral("/FORE/") + target, QByteArray(f.size, 'x'));
      KnownCopy copy = verifiedOn(target, QStringLiteral("W-1"), f);
      if (f.relativePath == lookAlike.relativePath) copy.hashes[QStringLiteral("W-1")] ^= 1;
      shown.known[QStringLiteral("FORE")].insert(FileFingerprint::of(f), copy);
      EXPECT_TRUE(shown.hashes->read(f));
    }
    return {saved, lookAlike};
  }

  // The card shown, and its review made.
  void showReviewed(const DetectedCard& shown) {
    in.model.cards.setCard(shown);
    bool reviewed = false;
    const QMetaObject::Connection seen =
        QObject::connect(&in.c(), &CardIntakeController::reviewChanged, [&] { reviewed = true; });
    in.c().review(shown);
    const bool made = waitUntil([&] { return reviewed && in.c().lastReview().card == shown.id; });
    QObject::disconnect(seen);
    ASSERT_TRUE(made);
  }

  static QString* cardsDir;
  static FixtureCard* canon;
  Intake in;
  QString root;
  DetectedCard card;
  QString d;
};
QString* PlanTest::cardsDir = nullptr;
FixtureCard* PlanTest::canon = nullptr;

// How the Mac's role and the project's settings change the folders of one card, step by step.
TEST_F(PlanTest, FoldersOfOneCardByRoleAndSettings) {
  const struct Case {
    const char* name;
    std::function<void(IntakeModel&)> setUp;
    QString clip;   // target of DCIM/100CANON/MVI_0001.MP4
    QString photo;  // target of DCIM/100CANON/IMG_0003.JPG
    QString camera = QStringLiteral("R5C");
  } cases[] = {
      {"ordinary", [](IntakeModel&) {}, "2-RUSHS/%1_R5C/MVI_0001.MP4", "7-PHOTOS/BRUTES/%1_R5C/IMG_0003.JPG"},
      {"event: operator in the folder, each card its own number",
       [](IntakeModel& h) {
         h.library.setEvent(EventRecord{7, QStringLiteral("FORE"), QStringLiteral("W-1"), {}, {}, {}, {}});
         h.cards.setCardOperator(QStringLiteral("Léa"));
       },
       "2-RUSHS/%1_R5C_Léa_C1/MVI_0001.MP4", "7-PHOTOS/BRUTES/%1_R5C_C1/IMG_0003.JPG"},
      {"event in a sub-project",
       [](IntakeModel& h) {
         h.library.setEvent(EventRecord{7, QStringLiteral("FORE"), QStringLiteral("W-1"), {}, {}, {}, {}});
         h.cards.setCardOperator(QStringLiteral("Léa"));
         h.cards.setCardSubProject(QStringLiteral("Aftermovie"));
       },
       "Aftermovie/2-RUSHS/%1_R5C_Léa_C1/MVI_0001.MP4", "Aftermovie/7-PHOTOS/BRUTES/%1_R5C_C1/IMG_0003.JPG"},
      {"editing station: its name after the number",
       [](IntakeModel& h) {
         h.library.setEvent(EventRecord{7, QStringLiteral("FORE"), QStringLiteral("W-1"), {}, {}, {}, {}});
         h.change([&](AppSettings& a) { a.eventRole = StationRole::monteur; });
         h.cards.setCardOperator(QStringLiteral("Léa"));
       },
       "2-RUSHS/%1_R5C_Léa_C1-MONTAGE-2/MVI_0001.MP4", "7-PHOTOS/BRUTES/%1_R5C_C1-MONTAGE-2/IMG_0003.JPG"},
      {"archive station: fixed folders whatever is remembered",
       [](IntakeModel& h) {
         h.change([&](AppSettings& a) {
           a.archiveStation = true;
           a.stationDisk = QStringLiteral("W-1");  // the station copies to its archive disk
           a.folderMemory.set(QStringLiteral("MONTAGE/{date}_{camera}"), QStringLiteral("FORE"), false);
         });
         h.cards.setCardOperator(QStringLiteral("Léa"));
       },
       "2-RUSHS/%1_R5C_Léa_C1/MVI_0001.MP4", "7-PHOTOS/BRUTES/%1_R5C_C1/IMG_0003.JPG"},
      {"remembered base folder",
       [](IntakeModel& h) {
         h.change([&](AppSettings& a) {
           a.folderMemory.set(QStringLiteral("MONTAGE/{date}_{camera}"), QStringLiteral("FORE"), false);
         });
         h.change([&](AppSettings& a) {
           a.folderMemory.set(QStringLiteral("MONTAGE/{date}_{camera}"), QStringLiteral("FORE"), true);
         });
       },
       "MONTAGE/2-RUSHS/%1_R5C/MVI_0001.MP4", "MONTAGE/7-PHOTOS/BRUTES/%1_R5C/IMG_0003.JPG"},
      {"project copied at its root instead",
       [](IntakeModel& h) {
         h.change([&](AppSettings& a) {
           a.folderMemory.set(QStringLiteral("MONTAGE/{date}_{camera}"), QStringLiteral("FORE"), false);
         });
         h.change([&](AppSettings& a) { a.rootInstead = QStringList{QStringLiteral("FORE")}; });
       },
       "2-RUSHS/%1_R5C/MVI_0001.MP4", "7-PHOTOS/BRUTES/%1_R5C/IMG_0003.JPG"},
      {"no camera name", [](IntakeModel& h) { h.cards.setCameraName(QStringLiteral("  ")); },
       "2-RUSHS/%1_CAM/MVI_0001.MP4", "7-PHOTOS/BRUTES/%1_CAM/IMG_0003.JPG", "CAM"},
      {"names with slashes stay one folder",
       [](IntakeModel& h) {
         h.library.setEvent(EventRecord{7, QStringLiteral("FORE"), QStringLiteral("W-1"), {}, {}, {}, {}});
         h.cards.setCameraName(QStringLiteral("A/B"));
         h.cards.setCardOperator(QStringLiteral("Léa/../Max"));
       },
       "2-RUSHS/%1_A-B_Léa-..-Max_C1/MVI_0001.MP4", "7-PHOTOS/BRUTES/%1_A-B_C1/IMG_0003.JPG", "A-B"},
  };
  for (const Case& c : cases) {
    Intake fresh;
    fresh.model.setWork(in.model.workDisk());
    fresh.model.cards.setSelectedProject(in.model.cards.selectedProject());
    fresh.model.cards.setCameraName(in.model.cards.cameraName());
    c.setUp(fresh.model);
    const auto p = fresh.c().computePlan(card, false);
    ASSERT_TRUE(p) << c.name;
    const auto t = targets(*p);
    EXPECT_EQ(t.value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")), c.clip.arg(d)) << c.name;
    EXPECT_EQ(t.value(QStringLiteral("DCIM/100CANON/IMG_0003.JPG")), c.photo.arg(d)) << c.name;
    // The clip's thumbnail goes with it.
    EXPECT_EQ(QFileInfo(t.value(QStringLiteral("DCIM/100CANON/MVI_0001.THM"))).path(), QFileInfo(c.clip.arg(d)).path())
        << c.name;
    EXPECT_EQ(p->camera, c.camera) << c.name;
  }
}

TEST_F(PlanTest, NoPlanWithoutAUsableProject) {
  for (const std::optional<QString>& p :
       {std::optional<QString>(), std::optional<QString>(QStringLiteral(".")),
        std::optional<QString>(QStringLiteral("A/B")), std::optional<QString>(QStringLiteral(""))}) {
    in.model.cards.setSelectedProject(p);
    EXPECT_FALSE(in.c().computePlan(card, false)) << p.value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_FALSE(in.c().plan(card)) << p.value_or(QStringLiteral("(none)")).toStdString();
  }
}

// The next card of the same camera and day gets the next number, whether the first is still copying or already
// on the disk.
TEST_F(PlanTest, EachCardItsOwnNumberInEventMode) {
  in.model.library.setEvent(EventRecord{7, QStringLiteral("FORE"), QStringLiteral("W-1"), {}, {}, {}, {}});
  const QString first = QStringLiteral("2-RUSHS/%1_R5C_C1").arg(d);

  ImportJob running;
  running.id = QUuid::createUuid();
  running.step = ImportJob::Step::copying;
  running.folders = {QStringLiteral("FORE/") + first};
  in.model.imports.setJobs({running});
  EXPECT_EQ(targets(planned()).value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")),
            QStringLiteral("2-RUSHS/%1_R5C_C2/MVI_0001.MP4").arg(d));

  running.step = ImportJob::Step::done;  // a finished job holds nothing
  in.model.imports.setJobs({running});
  EXPECT_EQ(targets(planned()).value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")),
            QStringLiteral("%1/MVI_0001.MP4").arg(first));

  QDir().mkpath(root + QStringLiteral("/FORE/") + first);  // on the disk
  EXPECT_EQ(targets(planned()).value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")),
            QStringLiteral("2-RUSHS/%1_R5C_C2/MVI_0001.MP4").arg(d));
}

TEST_F(PlanTest, RawOnlyAndSelection) {
  const QString raw = QStringLiteral("DCIM/100CANON/IMG_0005.CR2");
  const QString twin = QStringLiteral("DCIM/100CANON/IMG_0005.JPG");
  const QString clip = QStringLiteral("DCIM/100CANON/MVI_0001.MP4");
  const QString thm = QStringLiteral("DCIM/100CANON/MVI_0001.THM");
  const struct {
    const char* name;
    std::optional<bool> rawOnly;
    std::optional<QSet<QString>> selection;
    QStringList in, out;
  } cases[] = {
      {"raw only, whole card", true, std::nullopt, {raw, clip, thm}, {twin}},
      {"selected raw brings its twin", false, QSet<QString>{raw}, {raw, twin}, {clip}},
      {"selected twin alone", false, QSet<QString>{twin}, {twin}, {raw, clip}},
      {"raw only with a selection", true, QSet<QString>{raw, twin, clip}, {raw, clip, thm}, {twin}},
      {"selected clip keeps its thumbnail", false, QSet<QString>{clip}, {clip, thm}, {raw}},
  };
  for (const auto& c : cases) {
    card.rawOnly = c.rawOnly;
    card.selection = c.selection;
    const auto t = targets(planned());
    for (const QString& p : c.in) EXPECT_TRUE(t.contains(p)) << c.name << " keeps " << p.toStdString();
    for (const QString& p : c.out) EXPECT_FALSE(t.contains(p)) << c.name << " drops " << p.toStdString();
  }
  // On an archive station every photo is kept.
  card.rawOnly = true;
  card.selection.reset();
  in.model.change([&](AppSettings& a) {
    a.archiveStation = true;
    a.stationDisk = QStringLiteral("W-1");
  });
  EXPECT_TRUE(targets(planned()).contains(twin));
}

TEST_F(PlanTest, RawOnlyChoiceFallsBackToTheCamera) {
  card.rawOnly.reset();
  EXPECT_FALSE(in.c().rawOnly(card));
  in.model.change([&](AppSettings& a) { a.rawOnlyCameras.insert(QStringLiteral("R5C"), true); });
  EXPECT_TRUE(in.c().rawOnly(card));
  card.rawOnly = false;
  EXPECT_FALSE(in.c().rawOnly(card));
}

TEST_F(PlanTest, KnownCopiesAreLeftOutOrFollowed) {
  const CardFile clip = card.inspection.files.first();
  ASSERT_EQ(clip.relativePath, QStringLiteral("DCIM/100CANON/IMG_0003.JPG"));
  CardFile video;
  for (const CardFile& f : card.inspection.files)
    if (f.relativePath.endsWith(QLatin1String("MVI_0001.MP4"))) video = f;
  card.known[QStringLiteral("FORE")].insert(FileFingerprint::of(clip), verifiedOn(QStringLiteral("ANCIEN/IMG_0003.JPG"),
                                                                                  QStringLiteral("W-1"), clip));
  card.known[QStringLiteral("FORE")].insert(FileFingerprint::of(video),
                                            verifiedOn(QStringLiteral("ANCIEN/MVI_0001.MP4"), QStringLiteral("B-9"),
                                                       video));

  // Not yet read from the card: nothing says the bytes are those of the copy.
  EXPECT_TRUE(targets(planned(false)).contains(clip.relativePath));
  // Without the disk check, once the card's bytes are read, the library's word decides: verified on this disk, left
  // out; elsewhere, followed.
  ASSERT_TRUE(card.hashes->read(clip));
  IngestPlan p = planned(false);
  EXPECT_FALSE(targets(p).contains(clip.relativePath));
  EXPECT_EQ(targets(p).value(video.relativePath), QStringLiteral("ANCIEN/MVI_0001.MP4"));

  // With it, a file the disk does not hold is copied again.
  p = planned(true);
  EXPECT_EQ(targets(p).value(clip.relativePath), QStringLiteral("7-PHOTOS/BRUTES/%1_R5C/IMG_0003.JPG").arg(d));
}

TEST_F(PlanTest, ACardTheLibraryKnowsButTheDiskNoLongerHoldsIsNotSaidToBeOnIt) {
  for (const CardFile& f : card.inspection.files) {
    card.known[QStringLiteral("FORE")].insert(FileFingerprint::of(f),
                                              verifiedOn(QStringLiteral("ANCIEN/") + f.relativePath,
                                                         QStringLiteral("W-1"), f));
    card.hashes->read(f);
  }
  ASSERT_TRUE(planned(false).copies.isEmpty());  // the library's word: every file verified on this disk
  in.model.cards.setCard(card);
  bool reviewed = false;
  QObject::connect(&in.c(), &CardIntakeController::reviewChanged, [&] { reviewed = true; });
  in.c().review(card);
  ASSERT_TRUE(waitUntil([&] { return reviewed; }));
  const CardIntakeController::Review& r = in.c().lastReview();
  ASSERT_TRUE(r.importPlan.has_value());
  EXPECT_FALSE(r.importPlan->copies.isEmpty());  // the disk holds none of them: they are copied again
  for (const QString& b : r.blockers) EXPECT_FALSE(b.startsWith(QStringLiteral("Rien à copier"))) << b.toStdString();
  EXPECT_FALSE(r.savedCopies.has_value());
}

// The review's import plan is what planning with the disk check gives, and it is the plan shown, its rows shared (a
// card of tens of thousands of files is not held twice): where the disks no longer hold what the library says, the
// card is shown with those files to copy, never as saved.
TEST_F(PlanTest, TheReviewShowsItsImportPlanWhereverTheDisksDifferFromTheLibrary) {
  const struct {
    const char* name;
    bool knownButGone;        // the library says every file is on the work disk, which no longer holds them
    bool lookAlikeInProject;  // the project holds a file of a clip's name and size, with other bytes
  } cases[] = {
      {"a card new to the disks", false, false},
      {"copies the disk no longer holds", true, false},
      {"a look-alike of a clip in the project", false, true},  // last: the project's index is kept a while
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DetectedCard shown = detected(*canon);
    if (c.lookAlikeInProject) {
      // An hour on: the project's index read for the cases before is old, and read again.
      in.c().setClock([] { return QDateTime::currentDateTimeUtc().addSecs(3600); });
      for (const CardFile& f : shown.inspection.files)
        if (f.relativePath.endsWith(QLatin1String("MVI_0002.MP4")))
          writeFile(root + QStringLiteral("/FORE/2-RUSHS/JOUR1/MVI_0002.MP4"), QByteArray(f.size, 'z'));
    }
    if (c.knownButGone)
      for (const CardFile& f : shown.inspection.files) {
        shown.known[QStringLiteral("FORE")].insert(FileFingerprint::of(f),
                                                   verifiedOn(QStringLiteral("ANCIEN/") + f.relativePath,
                                                              QStringLiteral("W-1"), f));
        shown.hashes->read(f);
      }
    ASSERT_NO_FATAL_FAILURE(showReviewed(shown));
    const CardIntakeController::Review& r = in.c().lastReview();
    ASSERT_TRUE(r.plan && r.importPlan);
    const std::optional<IngestPlan> checked = in.c().computePlan(shown, true);
    ASSERT_TRUE(checked);
    EXPECT_EQ(r.importPlan->copies, checked->copies);
    EXPECT_EQ(r.importPlan->skipped, checked->skipped);
    EXPECT_EQ(r.importPlan->totalBytes, checked->totalBytes);
    EXPECT_EQ(r.importPlan->dayFolders, checked->dayFolders);
    EXPECT_EQ(r.plan->skipped, checked->skipped);
    EXPECT_EQ(r.plan->totalBytes, checked->totalBytes);
    EXPECT_FALSE(r.importPlan->copies.isEmpty());
    EXPECT_TRUE(r.importPlan->copies.constData() == r.plan->copies.constData());
    if (c.knownButGone) {
      EXPECT_TRUE(in.c().computePlan(shown, false)->copies.isEmpty()) << "the library's word alone";
    }
    in.model.cards.setCard(std::nullopt);
  }
}

// The only card shown is queued: its review's plans go with it, not at the next card's review (a card of many files
// would keep them through the whole of its copy). Shown again, it is reviewed again.
TEST_F(PlanTest, TheReviewOfTheLastCardShownGoesOnceItIsQueued) {
  in.model.forceEnqueue = [](const DetectedCard&, const CardQueue::Entry&) { return std::optional<bool>(true); };
  in.model.cards.setCard(card);
  bool reviewed = false;
  QObject::connect(&in.c(), &CardIntakeController::reviewChanged, [&] { reviewed = true; });
  in.c().review(card);
  ASSERT_TRUE(waitUntil([&] { return reviewed; }));
  ASSERT_TRUE(in.c().lastReview().plan.has_value() && in.c().lastReview().importPlan.has_value());
  in.startImport();
  ASSERT_FALSE(in.model.cards.card().has_value());
  EXPECT_FALSE(in.c().lastReview().plan.has_value());
  EXPECT_FALSE(in.c().lastReview().importPlan.has_value());

  reviewed = false;
  in.model.cards.setCard(card);
  in.c().review(card);
  ASSERT_TRUE(waitUntil([&] { return reviewed; }));
  EXPECT_TRUE(in.c().lastReview().plan.has_value());
}

// "Importer" takes a plan made off the main thread: the last review's when it still holds, else one made anew.
// Either way it is the plan the disk-checked planning gives, on a card of accented names, names that collide, a
// sidecar, an entry left aside, a file saved on the disk and a look-alike of a saved one with other bytes.
TEST_F(PlanTest, ThePlanTakenAtImporterIsTheDiskCheckedPlan) {
  const QDateTime fixed = QDateTime::currentDateTimeUtc();
  in.c().setClock([fixed] { return fixed; });
  const QString cardRoot = makeTempDir(QStringLiteral("carte-variee"));
  const DetectedCard base =
      plainCard(cardRoot, {QStringLiteral("DCIM/100CANON/ÉTÉ_0001.JPG"), QStringLiteral("DCIM/100CANON/IMG_0002.JPG"),
                           QStringLiteral("DCIM/101CANON/IMG_0002.JPG"), QStringLiteral("DCIM/100CANON/IMG_0003.CR3"),
                           QStringLiteral("DCIM/100CANON/IMG_0003.XMP"), QStringLiteral("DCIM/100CANON/IMG_0004.JPG"),
                           QStringLiteral("DCIM/100CANON/IMG_0005.JPG")});
  enum class Before { review, nothing, reviewUnderWay, listedAgain };
  const struct {
    const char* name;
    Before before;
    bool reused;  // the review's rows are the import's
  } cases[] = {
      {"the review still holds", Before::review, true},
      {"no review yet", Before::nothing, false},
      {"a review still under way", Before::reviewUnderWay, false},
      {"the card listed again since its review", Before::listedAgain, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DetectedCard shown = base;
    shown.id = QUuid::createUuid();
    shown.hashes = std::make_shared<CardFileHashes>();
    shown.inspection.leftAside = {QStringLiteral("DCIM/100CANON/LIEN.JPG")};
    const auto [saved, lookAlike] = placeSavedAndLookAlike(shown);
    in.model.cards.setCard(shown);
    QList<PlannedCopy> reviewed;  // held, so that no later plan is given its place in memory
    if (c.before != Before::nothing) {
      bool done = false;
      const QMetaObject::Connection seen =
          QObject::connect(&in.c(), &CardIntakeController::reviewChanged, [&] { done = true; });
      in.c().review(shown);
      if (c.before != Before::reviewUnderWay) {
        ASSERT_TRUE(waitUntil([&] { return done && in.c().lastReview().card == shown.id; }));
        ASSERT_TRUE(in.c().lastReview().importPlan);
        reviewed = in.c().lastReview().importPlan->copies;
      }
      QObject::disconnect(seen);
    }
    if (c.before == Before::listedAgain) {
      QList<CardFile> files(shown.inspection.files.cbegin(), shown.inspection.files.cend());
      shown.inspection.files = files;
      in.model.cards.setCard(shown);
    }
    const qsizetype taken = in.model.plansTaken.size();
    in.startImport();
    ASSERT_EQ(in.model.plansTaken.size(), taken + 1);
    const std::optional<IngestPlan>& plan = in.model.plansTaken.last();
    const std::optional<IngestPlan> checked = in.c().computePlan(shown, true);
    ASSERT_TRUE(plan && checked);
    EXPECT_EQ(plan->copies, checked->copies);
    EXPECT_EQ(plan->skipped, checked->skipped);
    EXPECT_EQ(plan->totalBytes, checked->totalBytes);
    EXPECT_EQ(plan->dayFolders, checked->dayFolders);
    EXPECT_EQ(plan->skipped, QList<CardFile>{saved});
    EXPECT_TRUE(targets(*plan).contains(lookAlike.relativePath));
    EXPECT_EQ(!reviewed.isEmpty() && plan->copies.constData() == reviewed.constData(), c.reused);
    in.model.cards.setCard(std::nullopt);
  }
}

// What a review says the disks hold of the whole card (the card picker's saved clips) is what the whole card's
// disk-checked plan leaves out, on a varied card, with or without a selection and with a folder that could not be
// read.
TEST_F(PlanTest, TheFilesAReviewCallsSavedAreThoseTheWholeCardsCheckedPlanLeavesOut) {
  const QDateTime fixed = QDateTime::currentDateTimeUtc();
  in.c().setClock([fixed] { return fixed; });
  const QString cardRoot = makeTempDir(QStringLiteral("carte-sauvee"));
  const QString accented = QStringLiteral("DCIM/100CANON/ÉTÉ_0001.JPG");
  const QString collides = QStringLiteral("DCIM/101CANON/IMG_0002.JPG");
  const DetectedCard base =
      plainCard(cardRoot, {accented, QStringLiteral("DCIM/100CANON/IMG_0002.JPG"), collides,
                           QStringLiteral("DCIM/100CANON/IMG_0003.CR3"), QStringLiteral("DCIM/100CANON/IMG_0003.XMP"),
                           QStringLiteral("DCIM/100CANON/IMG_0004.JPG"), QStringLiteral("DCIM/100CANON/IMG_0005.JPG")});
  const struct {
    const char* name;
    std::optional<QSet<QString>> selection;
    bool unreadFolder;
  } cases[] = {
      {"the whole card", std::nullopt, false},
      {"a selection", QSet<QString>{accented}, false},
      {"a folder unread", std::nullopt, true},
      {"a folder unread and a selection", QSet<QString>{collides}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DetectedCard shown = base;
    shown.id = QUuid::createUuid();
    shown.hashes = std::make_shared<CardFileHashes>();
    shown.inspection.leftAside = {QStringLiteral("DCIM/100CANON/LIEN.JPG")};
    if (c.unreadFolder) shown.inspection.unreadFolders = {QStringLiteral("DCIM/102CANON")};
    shown.selection = c.selection;
    const auto [saved, lookAlike] = placeSavedAndLookAlike(shown);
    ASSERT_NO_FATAL_FAILURE(showReviewed(shown));
    DetectedCard whole = shown;
    whole.selection.reset();
    const std::optional<IngestPlan> checked = in.c().computePlan(whole, true);
    ASSERT_TRUE(checked);
    QStringList leftOut;
    for (const CardFile& f : checked->skipped) leftOut << f.relativePath;
    EXPECT_EQ(leftOut, QStringList{saved.relativePath});
    EXPECT_EQ(in.c().lastReview().savedWhole, leftOut);
    EXPECT_EQ(in.c().savedOnDisks(shown), leftOut);
    // The review of one card says nothing of another.
    DetectedCard other = shown;
    other.id = QUuid::createUuid();
    EXPECT_EQ(in.c().savedOnDisks(other), std::nullopt);
    in.model.cards.setCard(std::nullopt);
  }
}

// A copy deleted after the review: the plan taken at "Importer" copies that file again, and still leaves the
// others, whose copies are there, on the card.
TEST_F(PlanTest, APlanTakenAtImporterNeverCallsSavedAFileWhoseCopyWentAfterTheReview) {
  const QDateTime fixed = QDateTime::currentDateTimeUtc();
  in.c().setClock([fixed] { return fixed; });
  for (const CardFile& f : card.inspection.files) {
    const QString target = QStringLiteral("ANCIEN/") + f.relativePath;
    QDir().mkpath(QFileInfo(root + QStringLiteral("/FORE/") + target).path());
    ASSERT_TRUE(QFile::copy(f.path, root + QStringLiteral("/FORE/") + target));
    card.known[QStringLiteral("FORE")].insert(FileFingerprint::of(f), verifiedOn(target, QStringLiteral("W-1"), f));
    ASSERT_TRUE(card.hashes->read(f));
  }
  in.model.cards.setCard(card);
  bool reviewed = false;
  QObject::connect(&in.c(), &CardIntakeController::reviewChanged, [&] { reviewed = true; });
  in.c().review(card);
  ASSERT_TRUE(waitUntil([&] { return reviewed && in.c().lastReview().card == card.id; }));
  ASSERT_EQ(in.c().lastReview().savedCopies, 1);
  const CardFile gone = card.inspection.files.first();
  ASSERT_TRUE(QFile::remove(root + QStringLiteral("/FORE/ANCIEN/") + gone.relativePath));

  in.startImport();
  ASSERT_EQ(in.model.plansTaken.size(), 1);
  const std::optional<IngestPlan>& plan = in.model.plansTaken.first();
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->copies.size(), 1);
  EXPECT_EQ(plan->copies.first().source, gone);
  EXPECT_EQ(plan->skipped.size(), card.inspection.files.size() - 1);
  EXPECT_FALSE(plan->skipped.contains(gone));
  ASSERT_EQ(in.model.enqueued.size(), 1);
}

// A disk changed while "Importer" makes the plan ready (pulled, and another put in its place): the plan made for
// the old disks, which hold the card whole, is not queued; the card is planned again, off the main thread, for the
// new ones, where nothing of it lies yet. What blocks it is checked there too.
TEST_F(PlanTest, ADiskChangedWhileThePlanIsMadeGetsAPlanForTheNewOne) {
  const QDateTime fixed = QDateTime::currentDateTimeUtc();
  in.c().setClock([fixed] { return fixed; });
  const VolumeIdentity work = disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), root);
  const VolumeIdentity backup =
      disk(QStringLiteral("B-1"), QStringLiteral("SAUVEGARDE"), makeTempDir(QStringLiteral("sauvegarde")));
  const struct {
    const char* name;
    bool twoDisks;
    bool newWork;  // else a new backup disk
  } cases[] = {
      {"another work disk", false, true},
      {"another backup disk", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    in.model.setWork(work);
    in.model.setBackup(c.twoDisks ? std::optional<VolumeIdentity>(backup) : std::nullopt);
    in.model.cards.setTwoDisks(c.twoDisks);
    DetectedCard shown = card;
    shown.id = QUuid::createUuid();
    shown.hashes = std::make_shared<CardFileHashes>();
    QSet<QString> disks{work.uuid};
    if (c.twoDisks) disks << backup.uuid;
    for (const CardFile& f : shown.inspection.files) {
      const QString target = QStringLiteral("ANCIEN/") + f.relativePath;
      KnownCopy copy{target, disks};
      for (const VolumeIdentity& d : {work, backup}) {
        if (!disks.contains(d.uuid)) continue;
        const QString path = *d.rootPath + QStringLiteral("/FORE/") + target;
        QFile::remove(path);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(QFile::copy(f.path, path));
        copy.hashes.insert(d.uuid, xxh64OfFile(f.path, 1 << 20));
      }
      shown.known[QStringLiteral("FORE")].insert(FileFingerprint::of(f), copy);
      ASSERT_TRUE(shown.hashes->read(f));
    }
    in.model.cards.setCard(shown);
    const qsizetype taken = in.model.plansTaken.size();
    const qsizetype queued = in.model.enqueued.size();
    const int plansOnMain = CardIntakeController::plansOnMainThread();
    const int looksOnMain = diskLooksOnMainThread();

    in.c().startImport();
    // Before the pool's plan comes back to this thread.
    const QString empty = makeTempDir(QStringLiteral("neuf"));
    QDir().mkpath(empty + QStringLiteral("/FORE"));
    if (c.newWork)
      in.model.setWork(disk(QStringLiteral("W-2"), QStringLiteral("TRAVAIL 2"), empty));
    else
      in.model.setBackup(disk(QStringLiteral("B-2"), QStringLiteral("SAUVEGARDE 2"), empty));
    ASSERT_TRUE(waitUntil([&] { return !in.c().preparingImport(); }));

    ASSERT_EQ(in.model.plansTaken.size(), taken + 1);
    const std::optional<IngestPlan>& plan = in.model.plansTaken.last();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->skipped.isEmpty());
    EXPECT_FALSE(plan->copies.isEmpty());
    EXPECT_EQ(in.model.enqueued.size(), queued + 1) << in.model.imports.lastEnqueueProblems().join(u'\n').toStdString();
    EXPECT_EQ(CardIntakeController::plansOnMainThread(), plansOnMain);
    EXPECT_EQ(diskLooksOnMainThread(), looksOnMain);
    in.model.cards.setCard(std::nullopt);
  }
}

// A card put in again: the shown card's review answers at once, without reading the card, and reads the files
// earlier imports copied beside it; once they are read and match their copies, the card is said saved.
TEST_F(PlanTest, TheReviewReadsTheKnownFilesBesideItThenSaysTheCardIsSaved) {
  for (const CardFile& f : card.inspection.files) {
    const QString target = QStringLiteral("ANCIEN/") + f.relativePath;
    QDir().mkpath(QFileInfo(root + QStringLiteral("/FORE/") + target).path());
    ASSERT_TRUE(QFile::copy(f.path, root + QStringLiteral("/FORE/") + target));
    card.known[QStringLiteral("FORE")].insert(FileFingerprint::of(f), verifiedOn(target, QStringLiteral("W-1"), f));
  }
  in.model.cards.setCard(card);
  int reviews = 0;
  QObject::connect(&in.c(), &CardIntakeController::reviewChanged, [&] { ++reviews; });
  const int before = CardIntakeController::plansOnMainThread();
  in.c().review(card);
  ASSERT_TRUE(waitUntil([&] { return reviews >= 1; }));
  // Nothing read yet: the files are to be copied, and the card is not said to be on the disk.
  EXPECT_FALSE(in.c().lastReview().plan->copies.isEmpty());
  EXPECT_FALSE(in.c().lastReview().savedCopies.has_value());
  // The reading ends, the screens look again: every file matches its copy.
  ASSERT_TRUE(waitUntil([&] {
    in.c().review(card);
    return in.c().lastReview().savedCopies.has_value();
  }));
  EXPECT_EQ(in.c().lastReview().savedCopies, 1);
  EXPECT_TRUE(in.c().lastReview().plan->copies.isEmpty());
  EXPECT_EQ(card.hashes->count(), card.inspection.files.size());
  EXPECT_EQ(CardIntakeController::plansOnMainThread(), before);
}

TEST_F(PlanTest, FilesAlreadyInTheProjectAreMatched) {
  const CardFile clip = [&] {
    for (const CardFile& f : card.inspection.files)
      if (f.relativePath.endsWith(QLatin1String("MVI_0002.MP4"))) return f;
    return CardFile();
  }();
  QDir().mkpath(root + QStringLiteral("/FORE/2-RUSHS/JOUR1"));
  QFile::copy(clip.path, root + QStringLiteral("/FORE/2-RUSHS/JOUR1/mvi_0002.mp4"));

  // The disk-checked plan builds the index at once.
  EXPECT_EQ(targets(planned(true)).value(clip.relativePath), QStringLiteral("2-RUSHS/JOUR1/mvi_0002.mp4"));
  // In event mode and on an archive station the project is not matched.
  in.model.library.setEvent(EventRecord{7, QStringLiteral("FORE"), QStringLiteral("W-1"), {}, {}, {}, {}});
  EXPECT_NE(targets(planned(true)).value(clip.relativePath), QStringLiteral("2-RUSHS/JOUR1/mvi_0002.mp4"));
}

TEST_F(PlanTest, RenamingReportsTheNumbersTaken) {
  in.model.change([&](AppSettings& a) { a.renameCopies = true; });
  in.model.change([&](AppSettings& a) { a.renamePattern = QStringLiteral("{date}_{camera}_{num}"); });
  in.model.change([&](AppSettings& a) { a.renameDigits = 3; });
  // A different file already has the first name.
  const QString first = QStringLiteral("2-RUSHS/%1_R5C/%1_R5C_001.MP4").arg(d);
  writeFile(root + QStringLiteral("/FORE/") + first, QByteArray(7, 'x'));
  const auto t = targets(planned());
  EXPECT_EQ(t.value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")),
            QStringLiteral("2-RUSHS/%1_R5C/%1_R5C_002.MP4").arg(d));
  EXPECT_EQ(in.c().renameTaken(), QList<int>{1});

  // Not on an archive station, and not with a blank pattern; the numbers of the last renaming stay.
  in.model.change([&](AppSettings& a) {
    a.archiveStation = true;
    a.stationDisk = QStringLiteral("W-1");
  });
  EXPECT_TRUE(
      targets(planned()).value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")).endsWith(QLatin1String("MVI_0001.MP4")));
  in.model.change([&](AppSettings& a) { a.archiveStation = false; });
  in.model.change([&](AppSettings& a) { a.renamePattern = QStringLiteral("  "); });
  EXPECT_TRUE(
      targets(planned()).value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")).endsWith(QLatin1String("MVI_0001.MP4")));
  EXPECT_EQ(in.c().renameTaken(), QList<int>{1});
}

// Two cards planned while the first still copies: the names it will write are not on the disk yet, and the second
// card numbers its files after them; a finished import holds nothing.
TEST_F(PlanTest, RenamingSkipsTheNamesARunningImportWillWrite) {
  in.model.change([&](AppSettings& a) { a.renameCopies = true; });
  in.model.change([&](AppSettings& a) { a.renamePattern = QStringLiteral("{date}_{camera}_{num}"); });
  in.model.change([&](AppSettings& a) { a.renameDigits = 3; });
  const QString folder = QStringLiteral("2-RUSHS/%1_R5C/%1_R5C_").arg(d);
  ImportJob running;
  running.id = QUuid::createUuid();
  running.project = QStringLiteral("FORE");
  running.step = ImportJob::Step::copying;
  running.entry = CardQueue::Entry{};
  running.entry->targets = QMap<QString, QString>{{QStringLiteral("DCIM/100CANON/MVI_0001.MP4"), folder + "001.MP4"},
                                                  {QStringLiteral("DCIM/100CANON/MVI_0002.MP4"), folder + "002.MP4"}};
  ImportJob otherProject = running;
  otherProject.id = QUuid::createUuid();
  otherProject.project = QStringLiteral("AUTRE");
  otherProject.entry->targets =
      QMap<QString, QString>{{QStringLiteral("DCIM/100CANON/MVI_0001.MP4"), folder + "003.MP4"}};
  in.model.imports.setJobs({running, otherProject});
  EXPECT_EQ(targets(planned()).value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")), folder + "003.MP4");
  EXPECT_EQ(in.c().renameTaken(), (QList<int>{1, 2}));

  running.step = ImportJob::Step::done;
  in.model.imports.setJobs({running, otherProject});
  EXPECT_EQ(targets(planned()).value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")), folder + "001.MP4");

  // The same card copied from a second reader keeps its names: the copier waits for those files and verifies them.
  const QString second = makeTempDir(QStringLiteral("lecteur-2")) + QStringLiteral("/EOS");
  in.model.mount(VolumeIdentity{QStringLiteral("CARTE-1"), QStringLiteral("EOS"), true, card.volumePath});
  in.model.mount(VolumeIdentity{QStringLiteral("CARTE-1"), QStringLiteral("EOS"), true, second});
  running.step = ImportJob::Step::copying;
  running.cardPath = second;
  in.model.imports.setJobs({running});
  EXPECT_EQ(targets(planned()).value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")), folder + "001.MP4");
}

TEST_F(PlanTest, ClockOffsetMovesTheDay) {
  card.clockOffset = 86400;
  EXPECT_EQ(targets(planned()).value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4")),
            QStringLiteral("2-RUSHS/%1_R5C/MVI_0001.MP4").arg(day(canon->files.first().modified.addDays(1))));
}

TEST_F(PlanTest, MemoAnswersUntilAnInputOfItsKeyChanges) {
  ASSERT_EQ(in.c().plan(card)->camera, QStringLiteral("R5C"));
  in.model.cards.setCameraName(QStringLiteral("FX6"));
  EXPECT_EQ(in.c().plan(card)->camera, QStringLiteral("FX6"));
  // A remembered folder the key does not hold directly still reaches it through the folder of the project.
  in.model.change([&](AppSettings& a) {
    a.folderMemory.set(QStringLiteral("MONTAGE/{date}_{camera}"), QStringLiteral("FORE"), false);
  });
  EXPECT_TRUE(targets(*in.c().plan(card))
                  .value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4"))
                  .startsWith(QLatin1String("MONTAGE/")));
}

TEST_F(PlanTest, MemoFollowsABackgroundIndexBuild) {
  const QString clip = QStringLiteral("DCIM/100CANON/MVI_0002.MP4");
  QDir().mkpath(root + QStringLiteral("/FORE/2-RUSHS/JOUR1"));
  QFile::copy(canon->path(clip), root + QStringLiteral("/FORE/2-RUSHS/JOUR1/MVI_0002.MP4"));
  // The first screen plan has no index yet and starts one build.
  EXPECT_EQ(targets(*in.c().plan(card)).value(clip), QStringLiteral("2-RUSHS/%1_R5C/MVI_0002.MP4").arg(d));
  ASSERT_TRUE(waitFor([&] { return in.c().indexTick() == 1; }));
  EXPECT_EQ(targets(*in.c().plan(card)).value(clip), QStringLiteral("2-RUSHS/JOUR1/MVI_0002.MP4"));
}

TEST_F(PlanTest, MemoStartsAgainAfterNineKeys) {
  // A setting that is not part of the key shows only in plans made anew.
  auto planFor = [&](int camera) {
    in.model.cards.setCameraName(QStringLiteral("CAM%1").arg(camera));
    return targets(*in.c().plan(card)).value(QStringLiteral("DCIM/100CANON/MVI_0001.MP4"));
  };
  const QString before = planFor(0);
  in.model.change([&](AppSettings& a) {  // not part of the key
    a.archiveStation = true;
    a.stationDisk = QStringLiteral("W-1");
  });
  for (int i = 1; i <= 8; ++i) planFor(i);
  EXPECT_EQ(planFor(0), before);  // nine keys: still memoised
  planFor(9);                     // the tenth empties the memo first
  EXPECT_EQ(planFor(0), QStringLiteral("2-RUSHS/%1_CAM0_C1/MVI_0001.MP4").arg(d));
}

// --- Remembered folders

TEST_F(PlanTest, FolderNameAndByDayEditTheRememberedFolders) {
  const auto& mem = in.model.s().folderMemory;
  in.c().setSubfolderName(QStringLiteral("A/B "));
  EXPECT_EQ(mem.folder(QStringLiteral("FORE"), false, {}), QStringLiteral("2-RUSHS/A-B"));
  EXPECT_EQ(mem.folder(QStringLiteral("FORE"), true, {}), QStringLiteral("7-PHOTOS/BRUTES/A-B"));
  EXPECT_EQ(in.c().subfolderName(), QStringLiteral("A-B"));
  in.c().setSubfolderName(QString());
  EXPECT_EQ(mem.folder(QStringLiteral("FORE"), false, {}), QStringLiteral("2-RUSHS"));

  in.c().setByDay(true);
  EXPECT_EQ(mem.folder(QStringLiteral("FORE"), false, {}), QStringLiteral("2-RUSHS/{date}_{camera}"));
  in.c().setByDay(true);
  EXPECT_EQ(mem.folder(QStringLiteral("FORE"), false, {}), QStringLiteral("2-RUSHS/{date}_{camera}"));
  in.c().setByDay(false);
  EXPECT_EQ(mem.folder(QStringLiteral("FORE"), false, {}), QStringLiteral("2-RUSHS"));

  // A photo folder without the photo marker is left as it is.
  in.model.change(
      [](AppSettings& a) { a.folderMemory.set(QStringLiteral("PHOTOS/{date}"), QStringLiteral("FORE"), true); });
  in.c().setSubfolderName(QStringLiteral("X"));
  EXPECT_EQ(mem.folder(QStringLiteral("FORE"), true, {}), QStringLiteral("PHOTOS/{date}"));

  // Without a project (and without an event) the settings' own folders change.
  in.model.cards.setSelectedProject(std::nullopt);
  in.c().setFolder(QStringLiteral("RUSHS/{date}"), false);
  in.c().setFolder(QStringLiteral("PHOTOS/{date}"), true);
  EXPECT_EQ(in.model.s().rushFolder, QStringLiteral("RUSHS/{date}"));
  EXPECT_EQ(in.model.s().photoFolder, QStringLiteral("PHOTOS/{date}"));
  // In an event the event's project is the one remembered.
  in.model.library.setEvent(EventRecord{7, QStringLiteral("SHOW"), QStringLiteral("W-1"), {}, {}, {}, {}});
  in.c().setFolder(QStringLiteral("SCENE/{date}_{camera}"), false);
  EXPECT_EQ(mem.folder(QStringLiteral("SHOW"), false, {}), QStringLiteral("SCENE/{date}_{camera}"));
}

}  // namespace

// Names typed in the folder bar one after the other, each replacing the last: a name that holds the marker's words
// never opens a folder of its own, and the bar reads back what was typed.
TEST_F(PlanTest, AFolderNameHoldingTheMarkersWordsIsReplacedNotNested) {
  struct Case {
    const char* base;  // the remembered folders' part before the markers
    QStringList typed;
  };
  const QList<Case> cases = {
      {"", {"Interview 2-RUSHS", "Interview 2-RUSHS_B", "2-RUSHS", "2-RUSHS B", "7-PHOTOS-BRUTES", "Soir"}},
      {"Aftermovie/", {"Jour 2-RUSHS", "Jour 2-RUSHS 2", "2-RUSHS"}},
  };
  const auto& mem = in.model.s().folderMemory;
  for (const Case& c : cases) {
    const QString base = QString::fromUtf8(c.base);
    in.model.change([&](AppSettings& a) {
      a.folderMemory.set(base + QStringLiteral("2-RUSHS/{date}_{camera}"), QStringLiteral("FORE"), false);
      a.folderMemory.set(base + QStringLiteral("7-PHOTOS/BRUTES/{date}_{camera}"), QStringLiteral("FORE"), true);
    });
    for (const QString& name : c.typed) {
      in.c().setSubfolderName(name);
      EXPECT_EQ(mem.folder(QStringLiteral("FORE"), false, {}), base + QStringLiteral("2-RUSHS/") + name) << c.base;
      EXPECT_EQ(mem.folder(QStringLiteral("FORE"), true, {}), base + QStringLiteral("7-PHOTOS/BRUTES/") + name)
          << c.base;
      EXPECT_EQ(in.c().subfolderName(), name) << c.base;
    }
  }
}

// The work disk's clone plugged in beside it blocks the import; the other of the two unplugged, the card is reviewed
// again at once and « Importer » is free, without waiting for the disks' next look.
TEST_F(PlanTest, TheCloneOfTheWorkDiskUnpluggedFreesTheImportAtOnce) {
  const QDateTime fixed = QDateTime::currentDateTimeUtc();
  in.c().setClock([fixed] { return fixed; });
  in.model.cards.setTwoDisks(false);
  InstalledFakeVolumes mounts;
  const QString clone = makeTempDir(QStringLiteral("travail-clone"));
  auto plug = [&](const QString& at, const char* device) {
    mounts.plug(at, QString::fromUtf8(device), QStringLiteral("W-1"), {}, {qint64(1) << 40, qint64(1) << 41});
  };
  plug(root, "/dev/sdb1");
  plug(clone, "/dev/sdc1");
  in.model.mount(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), clone));
  auto cloneBlocks = [&] {
    for (const QString& b : in.c().lastReview().blockers)
      if (b.startsWith(QStringLiteral("Un autre disque branché ("))) return true;
    return false;
  };
  ASSERT_NO_FATAL_FAILURE(showReviewed(card));
  ASSERT_TRUE(cloneBlocks());

  // The disk copied to stays; the other one of its UUID leaves.
  ASSERT_EQ(in.model.disks.importDestinations()->work.rootPath, clone);
  mounts.unmount(root);
  bool reviewed = false;
  const auto seen = QObject::connect(&in.c(), &CardIntakeController::reviewChanged, [&] { reviewed = true; });
  in.model.disks.setVolumes({disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), clone)});
  in.c().review(card);
  EXPECT_TRUE(waitUntil([&] { return reviewed && !cloneBlocks(); }, 5000));
  QObject::disconnect(seen);
}
