// The shown card, its choices and its queueing; resumptions held back or given up; withdrawing and resuming.
#include "app/import/tests/intake_fixture.h"
#include "app/state/error_log.h"

#include <gtest/gtest.h>

using namespace intake_test;
using namespace vantel::test;

namespace {

class QueueingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    volumes = makeTempDir(QStringLiteral("volumes"));
    qputenv("VANTEL_MOUNT_ROOTS", volumes.toUtf8());
    QDir().mkpath(QFileInfo(ErrorLog::path()).path());  // the application folder the log lives in
  }
  void TearDown() override { qunsetenv("VANTEL_MOUNT_ROOTS"); }

  // A card volume mounted under the mount roots, with one clip in DCIM.
  DetectedCard mountedCard(const QString& name, const std::optional<QString>& camera = QStringLiteral("R5C")) {
    DetectedCard c = plainCard(volumes + QLatin1Char('/') + name, {QStringLiteral("DCIM/100CANON/MVI_0001.MP4")});
    c.inspection.suggestedCamera = camera;
    return c;
  }
  void acceptAll() {
    in.host.forceEnqueue = [](const DetectedCard&, const CardQueue::Entry&) { return std::optional<bool>(true); };
  }
  void refuse(const QStringList& problems) {
    in.host.forceEnqueue = [this, problems](const DetectedCard&, const CardQueue::Entry&) {
      in.host.problems = problems;
      return std::optional<bool>(false);
    };
  }

  Intake in;
  FakeHost& h() { return in.host; }
  QString volumes;
};

TEST_F(QueueingTest, CardsAreShownFirstInFirstOut) {
  acceptAll();
  const DetectedCard a = mountedCard(QStringLiteral("A")), b = mountedCard(QStringLiteral("B")),
                     c = mountedCard(QStringLiteral("C"));
  in.c().present(a);
  h().waiting = {b, c};
  in.c().startImport();
  EXPECT_EQ(h().shown->volumePath, b.volumePath);
  EXPECT_EQ(h().waiting.size(), 1);
  in.c().startImport();
  EXPECT_EQ(h().shown->volumePath, c.volumePath);
  in.c().startImport();
  EXPECT_FALSE(h().shown);
  EXPECT_EQ(h().enqueued.size(), 3);
  in.c().startImport();  // nothing shown: nothing happens
  EXPECT_EQ(h().enqueued.size(), 3);
}

TEST_F(QueueingTest, PresentingResetsTheCardsOwnChoices) {
  h().s.cameraOperators.insert(QStringLiteral("R5C"), QStringLiteral("Léa"));
  h().s.cameraOperators.insert(QString(), QStringLiteral("Sans caméra"));
  h().cardNameText = QStringLiteral("ancienne");
  h().note = QStringLiteral("pluie");
  h().two = true;
  const EventRecord show{1, QStringLiteral("SHOW"), QStringLiteral("W"), {}, {}, {}, {}};
  const struct {
    const char* name;
    std::optional<QString> suggested;
    std::optional<QString> projectBefore;
    std::optional<EventRecord> event;
    QString camera, op;
    std::optional<QString> project;
  } cases[] = {
      {"camera known", QStringLiteral("R5C"), std::nullopt, std::nullopt, "R5C", "Léa", std::nullopt},
      {"no suggestion", std::nullopt, std::nullopt, std::nullopt, "", "Sans caméra", std::nullopt},
      {"event picks its project", QStringLiteral("R5C"), std::nullopt, show, "R5C", "Léa", QStringLiteral("SHOW")},
      {"a chosen project stays", QStringLiteral("R5C"), QStringLiteral("FORE"), show, "R5C", "Léa",
       QStringLiteral("FORE")},
  };
  for (const auto& c : cases) {
    h().project = c.projectBefore;
    h().eventRecord = c.event;
    in.c().present(mountedCard(QStringLiteral("A"), c.suggested));
    EXPECT_EQ(h().camera, c.camera) << c.name;
    EXPECT_EQ(h().operatorText, c.op) << c.name;
    EXPECT_EQ(h().project, c.project) << c.name;
    EXPECT_TRUE(h().cardNameText.isEmpty()) << c.name;
    EXPECT_EQ(h().note, QStringLiteral("pluie")) << c.name;  // kept from the previous card
    EXPECT_TRUE(h().two) << c.name;
  }
}

TEST_F(QueueingTest, TheEntryCarriesTheScreenChoices) {
  acceptAll();
  h().s.folderMemory.set(QStringLiteral("MONTAGE/{date}_{camera}"), QStringLiteral("FORE"), false);
  DetectedCard card = mountedCard(QStringLiteral("A"));
  card.selection = QSet<QString>{QStringLiteral("b.MP4"), QStringLiteral("a.MP4")};
  card.clockOffset = -3600;
  card.rawOnly = true;
  in.c().present(card);
  h().project = QStringLiteral("FORE");
  h().camera = QStringLiteral("FX6");
  h().operatorText = QStringLiteral("Max");
  h().cardNameText = QStringLiteral("Carte 1");
  h().note = QStringLiteral("pluie");
  h().two = true;
  in.c().startImport();
  ASSERT_EQ(h().enqueued.size(), 1);
  const CardQueue::Entry& e = h().enqueued.first().second;
  EXPECT_FALSE(e.id.isNull());
  EXPECT_EQ(e.cardPath, card.volumePath);
  EXPECT_EQ(e.project, QStringLiteral("FORE"));
  EXPECT_EQ(e.camera, QStringLiteral("FX6"));
  EXPECT_EQ(e.operatorName, QStringLiteral("Max"));
  EXPECT_EQ(e.cardName, QStringLiteral("Carte 1"));
  EXPECT_EQ(e.note, QStringLiteral("pluie"));
  EXPECT_TRUE(e.twoDisks);
  EXPECT_EQ(e.rushFolder, QStringLiteral("MONTAGE/{date}_{camera}"));
  EXPECT_EQ(e.selection, (QStringList{QStringLiteral("a.MP4"), QStringLiteral("b.MP4")}));
  EXPECT_EQ(e.clockOffset, -3600);
  EXPECT_EQ(e.rawOnly, true);

  // A card with no clock correction and no selection is queued without them.
  in.c().present(mountedCard(QStringLiteral("B")));
  in.c().startImport();
  const CardQueue::Entry& plain = h().enqueued.last().second;
  EXPECT_FALSE(plain.clockOffset);
  EXPECT_FALSE(plain.selection);
  EXPECT_EQ(plain.rawOnly, false);
  EXPECT_EQ(plain.project, QStringLiteral("FORE"));
}

TEST_F(QueueingTest, ARefusedCardStaysShown) {
  refuse({QStringLiteral("Aucun disque de travail branché.")});
  const DetectedCard a = mountedCard(QStringLiteral("A")), b = mountedCard(QStringLiteral("B"));
  in.c().present(a);
  h().waiting = {b};
  in.c().startImport();
  EXPECT_EQ(h().shown->volumePath, a.volumePath);
  ASSERT_EQ(h().waiting.size(), 1);
  EXPECT_EQ(h().waiting.first().volumePath, b.volumePath);
  EXPECT_TRUE(h().reports.isEmpty());
}

TEST_F(QueueingTest, UpdateReachesTheShownAndTheWaitingCardOfThatVolume) {
  const DetectedCard a = mountedCard(QStringLiteral("A")), b = mountedCard(QStringLiteral("B"));
  in.c().present(a);
  h().waiting = {b};
  in.c().updateDetected(b.volumePath, [](DetectedCard& c) { c.probed = 5; });
  EXPECT_EQ(h().waiting.first().probed, 5);
  EXPECT_EQ(h().shown->probed, 0);
  in.c().updateDetected(volumes + QStringLiteral("/Z"), [](DetectedCard& c) { c.probed = 9; });
  EXPECT_EQ(h().shown->probed, 0);
  EXPECT_EQ(h().waiting.first().probed, 5);
}

TEST_F(QueueingTest, AResumptionWaitingForADiskIsHeldUntilTheNextMount) {
  const DetectedCard card = mountedCard(QStringLiteral("A001"));
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = card.volumePath;
  entry.project = QStringLiteral("FORE");
  h().queue().add(entry.id, entry);
  h().problems = {QStringLiteral("Aucun disque de travail branché."), QStringLiteral("Branche le disque d'archive.")};
  in.c().resumeLater(card, entry);

  EXPECT_FALSE(h().shown);
  EXPECT_TRUE(in.c().resumeBlocked().contains(card.volumePath));
  EXPECT_EQ(h().queue().saved().size(), 1);  // still queued
  EXPECT_EQ(h().reports, QStringList{QStringLiteral(
                             "La copie de A001 reprendra dès que le disque manquant sera branché (Aucun disque de "
                             "travail branché. Branche le disque d'archive.).")});
  EXPECT_TRUE(readFile(ErrorLog::path())
                  .contains("Reprise de A001 → FORE impossible pour l'instant : Aucun disque de travail branché. "
                            "Branche le disque d'archive.\n"));

  // The next mount: accepted now, and the alert about it goes away.
  acceptAll();
  in.c().retryBlockedResumes();
  EXPECT_TRUE(in.c().resumeBlocked().isEmpty());
  ASSERT_EQ(h().enqueued.size(), 1);
  EXPECT_EQ(h().enqueued.first().second, entry);
  EXPECT_FALSE(h().error);
}

TEST_F(QueueingTest, AResumptionThatCannotWaitIsGivenUpAndShown) {
  const DetectedCard shownCard = mountedCard(QStringLiteral("SHOWN")), card = mountedCard(QStringLiteral("A002"));
  in.c().present(shownCard);
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = card.volumePath;
  entry.project = QStringLiteral("FORE");
  h().queue().add(entry.id, entry);
  h().problems = {};
  in.c().resumeLater(card, entry);
  EXPECT_TRUE(h().queue().saved().isEmpty());
  ASSERT_EQ(h().waiting.size(), 1);  // a card is shown already: it waits behind it
  EXPECT_EQ(h().waiting.first().volumePath, card.volumePath);
  EXPECT_EQ(h().reports.last(), QStringLiteral("La copie de A002 n'a pas pu reprendre toute seule :  Vérifie les "
                                               "réglages de la carte et relance-la."));
  EXPECT_TRUE(readFile(ErrorLog::path()).contains("Reprise de A002 → FORE impossible pour l'instant : \n"));
}

TEST_F(QueueingTest, ABlockedResumptionWhoseCardWentAwayIsDropped) {
  DetectedCard card = mountedCard(QStringLiteral("A003"));
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = volumes + QStringLiteral("/parti");
  h().problems = {QStringLiteral("Aucun disque de travail branché.")};
  in.c().resumeLater(card, entry);
  acceptAll();
  h().reports.clear();
  in.c().retryBlockedResumes();
  EXPECT_TRUE(h().enqueued.isEmpty());
  EXPECT_TRUE(in.c().resumeBlocked().isEmpty());
  EXPECT_TRUE(h().reports.isEmpty());

  // Refused again: held again.
  entry.cardPath = card.volumePath;
  in.c().resumeLater(card, entry);
  refuse({QStringLiteral("Aucun disque de sauvegarde branché : branche-le.")});
  in.c().retryBlockedResumes();
  EXPECT_TRUE(in.c().resumeBlocked().contains(card.volumePath));
}

// --- Withdrawing and resuming

ImportJob jobFor(const CardQueue::Entry& entry, const std::optional<QString>& cardPath) {
  ImportJob j;
  j.id = entry.id;
  j.cardPath = cardPath;
  return j;
}

TEST_F(QueueingTest, WithdrawingAWaitingCardBringsItBack) {
  const QString root = volumes + QStringLiteral("/A004");
  writeFile(root + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip");
  CardQueue::Entry running, waiting, unplugged;
  for (CardQueue::Entry* e : {&running, &waiting, &unplugged}) {
    e->id = QUuid::createUuid();
    h().queue().add(e->id, *e);
  }
  h().queue().turn(running.id, [](bool) {});
  settle();
  ASSERT_TRUE(h().queue().running().contains(running.id));
  h().jobList = {jobFor(running, root), jobFor(waiting, root), jobFor(unplugged, volumes + QStringLiteral("/parti"))};

  in.c().removeFromQueue(running.id);  // already copying: refused
  EXPECT_EQ(h().jobList.size(), 3);

  in.c().removeFromQueue(unplugged.id);  // its card is gone: the job goes, nothing is inspected
  EXPECT_EQ(h().jobList.size(), 2);

  in.c().removeFromQueue(waiting.id);
  EXPECT_EQ(h().jobList.size(), 1);
  ASSERT_TRUE(waitFor([&] { return h().shown.has_value(); }));
  EXPECT_EQ(h().shown->volumePath, root);
  EXPECT_FALSE(h().shown->isFolder);
  EXPECT_EQ(h().queue().saved().size(), 1);
}

// A stopped import, resumed: the card is inspected again and queued with its own choices under a new id.
TEST_F(QueueingTest, AResumedImportKeepsItsChoices) {
  const QString root = volumes + QStringLiteral("/A005");
  writeFile(root + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip");
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = root;
  entry.project = QStringLiteral("FORE");
  entry.camera = QStringLiteral("FX6");
  entry.operatorName = QStringLiteral("Max");
  entry.cardName = QStringLiteral("Carte 1");
  entry.twoDisks = true;
  entry.rushFolder = QStringLiteral("2-RUSHS/{date}");
  entry.note = QStringLiteral("pluie");
  entry.selection = QStringList{QStringLiteral("DCIM/100CANON/MVI_0001.MP4")};
  entry.clockOffset = 120;
  entry.rawOnly = false;
  const QUuid stopped = entry.id;
  h().failed.insert(stopped, entry);
  acceptAll();

  in.c().resumeImport(stopped);
  EXPECT_TRUE(h().failed.isEmpty());
  ASSERT_TRUE(waitFor([&] { return !h().enqueued.isEmpty(); }));
  EXPECT_FALSE(h().shown);  // queued, not shown
  CardQueue::Entry resumed = h().enqueued.first().second;
  EXPECT_NE(resumed.id, stopped);
  resumed.id = stopped;
  EXPECT_EQ(resumed, entry);
  EXPECT_FALSE(h().enqueued.first().first.isFolder);  // under the mount roots: a card
  EXPECT_TRUE(h().resumes.isEmpty());

  in.c().resumeImport(stopped);  // a second time: nothing stored any more
  settle();
  EXPECT_EQ(h().enqueued.size(), 1);
}

TEST_F(QueueingTest, ResumingAFolderImportInspectsAFolder) {
  const QString folder = makeTempDir(QStringLiteral("rushs")) + QStringLiteral("/Jour 1");
  writeFile(folder + QStringLiteral("/A.MP4"), "clip");
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = folder;
  h().failed.insert(entry.id, entry);
  acceptAll();
  in.c().resumeImport(entry.id);
  ASSERT_TRUE(waitFor([&] { return !h().enqueued.isEmpty(); }));
  EXPECT_TRUE(h().enqueued.first().first.isFolder);
}

TEST_F(QueueingTest, ResumingWithTheCardUnpluggedWaitsForIt) {
  NoticeRecorder notices;
  const QString root = volumes + QStringLiteral("/A006");
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = root;
  h().failed.insert(entry.id, entry);
  acceptAll();
  in.c().resumeImport(entry.id);
  ASSERT_EQ(notices.notices().size(), 1);
  const UserNotice n = notices.notices().first();
  EXPECT_EQ(n.title, QStringLiteral("Import en attente"));
  EXPECT_EQ(n.body, QStringLiteral("Rebranche la carte « A006 » : l'import reprendra tout seul."));
  EXPECT_FALSE(n.category);
  EXPECT_TRUE(n.userInfo.isEmpty());
  ASSERT_TRUE(h().resumes.contains(root));
  const QUuid newId = h().resumes.value(root).id;
  EXPECT_NE(newId, entry.id);

  // The card is mounted later: queued under the new id.
  writeFile(root + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip");
  in.c().inspectCard(root, false);
  ASSERT_TRUE(waitFor([&] { return !h().enqueued.isEmpty(); }));
  EXPECT_EQ(h().enqueued.first().second.id, newId);
}

TEST_F(QueueingTest, VerifyActionTakesTheFirstDiskOfThatExactUUID) {
  h().mounted = {disk(QStringLiteral("abcd"), QStringLiteral("petit"), QStringLiteral("/a")),
                 disk(QStringLiteral("ABCD"), QStringLiteral("ARCHIVE 1"), QStringLiteral("/b")),
                 disk(QStringLiteral("ABCD"), QStringLiteral("ARCHIVE 2"), QStringLiteral("/c"))};
  in.c().verifyFromNotice(QStringLiteral("ABCD"));
  ASSERT_EQ(h().verified.size(), 1);
  EXPECT_EQ(h().verified.first().name, QStringLiteral("ARCHIVE 1"));
  in.c().verifyFromNotice(QStringLiteral("oublié"));
  EXPECT_EQ(h().verified.size(), 1);
}

}  // namespace
