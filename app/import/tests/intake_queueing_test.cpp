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
    in.model.forceEnqueue = [](const DetectedCard&, const CardQueue::Entry&) { return std::optional<bool>(true); };
  }
  void refuse(const QStringList& problems) {
    in.model.forceEnqueue = [this, problems](const DetectedCard&, const CardQueue::Entry&) {
      in.model.setProblems(problems);
      return std::optional<bool>(false);
    };
  }

  // The copy of that card into FORE cut short by a quit, in the queue file, and held back as its backup disk is
  // missing.
  CardQueue::Entry holdBehindMissingBackup(const DetectedCard& card) {
    CardQueue::Entry entry;
    entry.id = QUuid::createUuid();
    entry.cardPath = card.volumePath;
    entry.project = QStringLiteral("FORE");
    m().imports.queue().add(entry.id, entry);
    m().imports.setJobs({});
    m().enqueued.clear();
    m().setProblems({QStringLiteral("Aucun disque de sauvegarde branché : branche-le.")});
    in.c().resumeLater(card, entry);
    return entry;
  }

  Intake in;
  IntakeModel& m() { return in.model; }
  QString volumes;
};

TEST_F(QueueingTest, CardsAreShownFirstInFirstOut) {
  acceptAll();
  const DetectedCard a = mountedCard(QStringLiteral("A")), b = mountedCard(QStringLiteral("B")),
                     c = mountedCard(QStringLiteral("C"));
  in.c().present(a);
  m().cards.setCardsWaiting({b, c});
  in.startImport();
  EXPECT_EQ(m().cards.card()->volumePath, b.volumePath);
  EXPECT_EQ(m().cards.cardsWaiting().size(), 1);
  in.startImport();
  EXPECT_EQ(m().cards.card()->volumePath, c.volumePath);
  in.startImport();
  EXPECT_FALSE(m().cards.card());
  EXPECT_EQ(m().enqueued.size(), 3);
  in.startImport();  // nothing shown: nothing happens
  EXPECT_EQ(m().enqueued.size(), 3);
}

TEST_F(QueueingTest, PresentingResetsTheCardsOwnChoices) {
  m().change([&](AppSettings& a) { a.cameraOperators.insert(QStringLiteral("R5C"), QStringLiteral("Léa")); });
  m().change([&](AppSettings& a) { a.cameraOperators.insert(QString(), QStringLiteral("Sans caméra")); });
  m().cards.setCardName(QStringLiteral("ancienne"));
  m().cards.setShootingNote(QStringLiteral("pluie"));
  m().cards.setTwoDisks(true);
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
    m().cards.setSelectedProject(c.projectBefore);
    m().library.setEvent(c.event);
    in.c().present(mountedCard(QStringLiteral("A"), c.suggested));
    EXPECT_EQ(m().cards.cameraName(), c.camera) << c.name;
    EXPECT_EQ(m().cards.cardOperator(), c.op) << c.name;
    EXPECT_EQ(m().cards.selectedProject(), c.project) << c.name;
    EXPECT_TRUE(m().cards.cardName().isEmpty()) << c.name;
    EXPECT_EQ(m().cards.shootingNote(), QStringLiteral("pluie")) << c.name;  // kept from the previous card
    EXPECT_TRUE(m().cards.twoDisks()) << c.name;
  }
}

TEST_F(QueueingTest, TheEntryCarriesTheScreenChoices) {
  acceptAll();
  m().change([&](AppSettings& a) {
    a.folderMemory.set(QStringLiteral("MONTAGE/{date}_{camera}"), QStringLiteral("FORE"), false);
  });
  DetectedCard card = mountedCard(QStringLiteral("A"));
  card.selection = QSet<QString>{QStringLiteral("b.MP4"), QStringLiteral("a.MP4")};
  card.clockOffset = -3600;
  card.rawOnly = true;
  in.c().present(card);
  m().cards.setSelectedProject(QStringLiteral("FORE"));
  m().cards.setCameraName(QStringLiteral("FX6"));
  m().cards.setCardOperator(QStringLiteral("Max"));
  m().cards.setCardName(QStringLiteral("Carte 1"));
  m().cards.setShootingNote(QStringLiteral("pluie"));
  m().cards.setTwoDisks(true);
  in.startImport();
  ASSERT_EQ(m().enqueued.size(), 1);
  const CardQueue::Entry& e = m().enqueued.first().second;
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
  in.startImport();
  const CardQueue::Entry& plain = m().enqueued.last().second;
  EXPECT_FALSE(plain.clockOffset);
  EXPECT_FALSE(plain.selection);
  EXPECT_EQ(plain.rawOnly, false);
  EXPECT_EQ(plain.project, QStringLiteral("FORE"));
}

TEST_F(QueueingTest, ARefusedCardStaysShown) {
  refuse({QStringLiteral("Aucun disque de travail branché.")});
  const DetectedCard a = mountedCard(QStringLiteral("A")), b = mountedCard(QStringLiteral("B"));
  in.c().present(a);
  m().cards.setCardsWaiting({b});
  in.startImport();
  EXPECT_EQ(m().cards.card()->volumePath, a.volumePath);
  ASSERT_EQ(m().cards.cardsWaiting().size(), 1);
  EXPECT_EQ(m().cards.cardsWaiting().first().volumePath, b.volumePath);
  EXPECT_TRUE(m().reports.isEmpty());
}

// "Importer" refused for a reason the card's review did not show (the import planned the disks again and found less
// room): the reason is said, not a press left without an answer; one the review shows is not said twice.
TEST_F(QueueingTest, ARefusalTheReviewDidNotShowIsSaid) {
  const DetectedCard a = mountedCard(QStringLiteral("A"));
  in.c().present(a);
  bool reviewed = false;
  QObject::connect(&in.c(), &CardIntakeController::reviewChanged, [&] { reviewed = true; });
  in.c().review(*m().cards.card());
  ASSERT_TRUE(waitFor([&] { return reviewed && !in.c().reviewing(); }));
  const QStringList shown = in.c().lastReview().blockers;
  const QString room = QStringLiteral("Pas assez de place sur SECOURS : il manque 56,7 Mo.");
  ASSERT_FALSE(shown.contains(room));
  refuse({room});
  in.startImport();
  EXPECT_EQ(m().cards.card()->volumePath, a.volumePath);
  EXPECT_EQ(m().reports, QStringList{room});
  if (!shown.isEmpty()) {
    m().reports.clear();
    refuse(shown);
    in.c().review(*m().cards.card());
    ASSERT_TRUE(waitFor([&] { return !in.c().reviewing(); }));
    in.startImport();
    EXPECT_TRUE(m().reports.isEmpty()) << m().reports.join(u'|').toStdString();
  }
}

TEST_F(QueueingTest, UpdateReachesTheShownAndTheWaitingCardOfThatVolume) {
  const DetectedCard a = mountedCard(QStringLiteral("A")), b = mountedCard(QStringLiteral("B"));
  in.c().present(a);
  m().cards.setCardsWaiting({b});
  in.c().updateDetected(b.volumePath, [](DetectedCard& c) { c.probed = 5; });
  EXPECT_EQ(m().cards.cardsWaiting().first().probed, 5);
  EXPECT_EQ(m().cards.card()->probed, 0);
  in.c().updateDetected(volumes + QStringLiteral("/Z"), [](DetectedCard& c) { c.probed = 9; });
  EXPECT_EQ(m().cards.card()->probed, 0);
  EXPECT_EQ(m().cards.cardsWaiting().first().probed, 5);
}

TEST_F(QueueingTest, AResumptionWaitingForADiskIsHeldUntilTheNextMount) {
  const DetectedCard card = mountedCard(QStringLiteral("A001"));
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = card.volumePath;
  entry.project = QStringLiteral("FORE");
  m().imports.queue().add(entry.id, entry);
  m().setProblems({QStringLiteral("Aucun disque de travail branché."), QStringLiteral("Branche le disque d'archive.")});
  in.c().resumeLater(card, entry);

  EXPECT_FALSE(m().cards.card());
  EXPECT_TRUE(in.c().resumeBlocked().contains(card.volumePath));
  EXPECT_EQ(m().imports.queue().saved().size(), 1);  // still queued
  EXPECT_EQ(m().reports, QStringList{QStringLiteral(
                             "La copie de A001 reprendra dès que le disque manquant sera branché (Aucun disque de "
                             "travail branché. Branche le disque d'archive.).")});
  EXPECT_TRUE(readFile(ErrorLog::path())
                  .contains("Reprise de A001 → FORE impossible pour l'instant : Aucun disque de travail branché. "
                            "Branche le disque d'archive.\n"));

  // The next mount: accepted now, and the alert about it goes away.
  acceptAll();
  in.c().retryBlockedResumes();
  EXPECT_TRUE(in.c().resumeBlocked().isEmpty());
  ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }));
  ASSERT_EQ(m().enqueued.size(), 1);
  EXPECT_EQ(m().enqueued.first().second, entry);
  EXPECT_FALSE(m().window.lastError());
}

TEST_F(QueueingTest, AResumptionThatCannotWaitIsGivenUpAndShown) {
  const DetectedCard shownCard = mountedCard(QStringLiteral("SHOWN")), card = mountedCard(QStringLiteral("A002"));
  in.c().present(shownCard);
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = card.volumePath;
  entry.project = QStringLiteral("FORE");
  m().imports.queue().add(entry.id, entry);
  m().setProblems({});
  in.c().resumeLater(card, entry);
  EXPECT_TRUE(m().imports.queue().saved().isEmpty());
  ASSERT_EQ(m().cards.cardsWaiting().size(), 1);  // a card is shown already: it waits behind it
  EXPECT_EQ(m().cards.cardsWaiting().first().volumePath, card.volumePath);
  EXPECT_EQ(m().reports.last(), QStringLiteral("La copie de A002 n'a pas pu reprendre toute seule :  Vérifie les "
                                               "réglages de la carte et relance-la."));
  EXPECT_TRUE(readFile(ErrorLog::path()).contains("Reprise de A002 → FORE impossible pour l'instant : \n"));
}

TEST_F(QueueingTest, ABlockedResumptionWhoseCardWentAwayIsDropped) {
  DetectedCard card = mountedCard(QStringLiteral("A003"));
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = volumes + QStringLiteral("/parti");
  m().setProblems({QStringLiteral("Aucun disque de travail branché.")});
  in.c().resumeLater(card, entry);
  acceptAll();
  m().reports.clear();
  in.c().retryBlockedResumes();
  settle();
  EXPECT_TRUE(m().enqueued.isEmpty());
  EXPECT_TRUE(in.c().resumeBlocked().isEmpty());
  EXPECT_TRUE(m().reports.isEmpty());

  // Refused again: held again.
  entry.cardPath = card.volumePath;
  in.c().resumeLater(card, entry);
  refuse({QStringLiteral("Aucun disque de sauvegarde branché : branche-le.")});
  in.c().retryBlockedResumes();
  EXPECT_TRUE(waitFor([&] { return in.c().resumeBlocked().contains(card.volumePath); }));
}

// A resumption held back for a disk, its card swapped meanwhile for another of the same name at the same place: the
// disk's mount does not copy that other card by the first one's reading; the first card, plugged back, resumes.
TEST_F(QueueingTest, ABlockedResumptionIsNotTakenUpByAnotherCardOfTheSameName) {
  const DetectedCard card = mountedCard(QStringLiteral("EOS_DIGITAL"));
  writeFile(card.volumePath + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip");
  m().setMounted({VolumeIdentity{QStringLiteral("CARTE-A"), QStringLiteral("EOS_DIGITAL"), true, card.volumePath}});
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = card.volumePath;
  entry.project = QStringLiteral("P-Mariage");
  entry.cardName = QStringLiteral("A001");
  m().setProblems({QStringLiteral("Aucun disque de travail branché.")});
  in.c().resumeLater(card, entry);
  ASSERT_TRUE(in.c().resumeBlocked().contains(card.volumePath));

  m().setMounted({VolumeIdentity{QStringLiteral("CARTE-B"), QStringLiteral("EOS_DIGITAL"), true, card.volumePath}});
  acceptAll();
  m().reports.clear();
  in.c().retryBlockedResumes();
  ASSERT_TRUE(waitFor([&] { return !m().reports.isEmpty() || !m().enqueued.isEmpty(); }));
  settle();
  EXPECT_TRUE(m().enqueued.isEmpty());
  EXPECT_EQ(m().reports,
            QStringList{QStringLiteral("Rebranche la carte « EOS_DIGITAL » : l'import reprendra tout seul.")});

  m().setMounted({VolumeIdentity{QStringLiteral("CARTE-A"), QStringLiteral("EOS_DIGITAL"), true, card.volumePath}});
  in.c().inspectCard(card.volumePath, false);
  ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }, 15000));
  EXPECT_EQ(m().enqueued.first().second, entry);
}

// A resumption held back for a disk while its own card, plugged back, is imported by hand: when the disk comes, the
// resumption is not queued beside an unfinished import of that card into its project (both would write the same
// files at once); it stays held, the user is told why, and is taken up once that import is over.
TEST_F(QueueingTest, ABlockedResumptionWaitsForAnImportOfItsCardIntoItsProject) {
  struct Case {
    const char* what;
    QString project;  // of the import by hand
    ImportJob::Step step;
    bool queued;
  };
  const Case cases[] = {
      {"copying into that project", QStringLiteral("FORE"), ImportJob::Step::copying, false},
      {"waiting its turn for that project", QStringLiteral("FORE"), ImportJob::Step::waiting, false},
      {"copying into another project", QStringLiteral("AUTRE"), ImportJob::Step::copying, true},
      {"over", QStringLiteral("FORE"), ImportJob::Step::done, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DetectedCard card = mountedCard(QStringLiteral("EOS_DIGITAL"));
    writeFile(card.volumePath + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip");
    m().setMounted({VolumeIdentity{QStringLiteral("CARTE-A"), QStringLiteral("EOS_DIGITAL"), true, card.volumePath}});
    const CardQueue::Entry entry = holdBehindMissingBackup(card);
    ASSERT_TRUE(in.c().resumeBlocked().contains(card.volumePath));

    ImportJob byHand;
    byHand.id = QUuid::createUuid();
    byHand.cardPath = card.volumePath;
    byHand.project = c.project;
    byHand.step = c.step;
    m().imports.setJobs({byHand});
    acceptAll();
    m().reports.clear();
    in.c().retryBlockedResumes();
    ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty() || !m().reports.isEmpty(); }));
    settle();
    if (c.queued) {
      ASSERT_EQ(m().enqueued.size(), 1);
      EXPECT_EQ(m().enqueued.first().second, entry);
      EXPECT_TRUE(in.c().resumeBlocked().isEmpty());
      m().imports.queue().finished(entry.id);
      continue;
    }
    EXPECT_TRUE(m().enqueued.isEmpty()) << "queued beside the import of its card";
    EXPECT_TRUE(in.c().resumeBlocked().contains(card.volumePath));
    EXPECT_EQ(m().imports.queue().saved().size(), 1);  // still queued for the next start
    EXPECT_EQ(m().reports, QStringList{QStringLiteral("La carte EOS_DIGITAL est déjà en cours d'import : attends la "
                                                      "fin de sa copie, plus bas.")});

    // That import over, the next mount takes the resumption up.
    byHand.step = ImportJob::Step::done;
    m().imports.setJobs({byHand});
    in.c().retryBlockedResumes();
    ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }));
    EXPECT_EQ(m().enqueued.first().second, entry);
    EXPECT_TRUE(in.c().resumeBlocked().isEmpty());
    m().imports.queue().finished(entry.id);
  }
}

// A resumption held back behind an import of its card into its project starts as soon as that import is over, not at
// the next mount: the disk it waited for is there already. An import of that card into another project, or the
// import's other changes while it copies, do not start it; it is taken up once.
TEST_F(QueueingTest, AHeldResumptionStartsWhenTheImportOfItsCardEnds) {
  struct Case {
    const char* what;
    ImportJob::Step end;  // how the import by hand ends
  };
  const Case cases[] = {
      {"the import by hand is done", ImportJob::Step::done},
      {"the import by hand stopped on an error", ImportJob::Step::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DetectedCard card = mountedCard(QStringLiteral("EOS_DIGITAL"));
    m().setMounted({VolumeIdentity{QStringLiteral("CARTE-A"), QStringLiteral("EOS_DIGITAL"), true, card.volumePath}});
    const CardQueue::Entry entry = holdBehindMissingBackup(card);

    ImportJob byHand, elsewhere;
    byHand.id = QUuid::createUuid();
    byHand.cardPath = card.volumePath;
    byHand.project = QStringLiteral("FORE");
    byHand.step = ImportJob::Step::copying;
    elsewhere = byHand;
    elsewhere.id = QUuid::createUuid();
    elsewhere.project = QStringLiteral("AUTRE");
    m().imports.setJobs({byHand, elsewhere});
    acceptAll();
    in.c().retryBlockedResumes();  // the disk comes: held behind the import by hand
    ASSERT_TRUE(waitFor([&] { return !m().reports.isEmpty(); }));
    settle();
    ASSERT_TRUE(m().enqueued.isEmpty());
    ASSERT_TRUE(in.c().resumeBlocked().contains(card.volumePath));

    byHand.step = ImportJob::Step::verifying;  // it goes on
    m().imports.setJobs({byHand, elsewhere});
    settle();
    EXPECT_TRUE(m().enqueued.isEmpty()) << "queued while the import of its card copies";

    byHand.step = c.end;
    m().imports.setJobs({byHand, elsewhere});
    ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }, 5000)) << "waits for another mount";
    EXPECT_EQ(m().enqueued.first().second, entry);
    EXPECT_TRUE(in.c().resumeBlocked().isEmpty());
    EXPECT_FALSE(m().window.lastError()) << "the import by hand is over: the alert about it goes";

    m().imports.setJobs({byHand});
    settle();
    EXPECT_EQ(m().enqueued.size(), 1);
    m().imports.queue().finished(entry.id);
    m().reports.clear();
  }
}

// A held resumption's own card plugged back in is not shown as a new card (an import of it by hand would copy it
// beside the resumption); another card of the same name at its place is, and so is the card once its resumption,
// taken up from the hold, is over.
TEST_F(QueueingTest, AHeldResumptionsCardPluggedBackIsNoNewCard) {
  enum class State { held, copying, over };
  struct Case {
    const char* what;
    QString mounted;  // the volume at the card's place when it is read again
    State state;
    bool shown;
  };
  const Case cases[] = {
      {"its card, while held", QStringLiteral("CARTE-A"), State::held, false},
      {"another card of the same name, while held", QStringLiteral("CARTE-B"), State::held, true},
      {"its card, while its resumption copies", QStringLiteral("CARTE-A"), State::copying, false},
      {"its card, once its resumption is over", QStringLiteral("CARTE-A"), State::over, true},
  };
  const DetectedCard other = mountedCard(QStringLiteral("AUTRE"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DetectedCard card = mountedCard(QStringLiteral("EOS_DIGITAL"));
    const VolumeIdentity otherVolume{QStringLiteral("CARTE-C"), QStringLiteral("AUTRE"), true, other.volumePath};
    m().setMounted(
        {VolumeIdentity{QStringLiteral("CARTE-A"), QStringLiteral("EOS_DIGITAL"), true, card.volumePath}, otherVolume});
    m().cards.setCard(std::nullopt);
    m().cards.setCardsWaiting({});
    m().imports.setJobs({});
    m().enqueued.clear();
    CardQueue::Entry entry;
    entry.id = QUuid::createUuid();
    entry.cardPath = card.volumePath;
    entry.project = QStringLiteral("FORE");
    m().setProblems({QStringLiteral("Aucun disque de sauvegarde branché : branche-le.")});
    in.c().resumeLater(card, entry);
    if (c.state != State::held) {
      acceptAll();
      in.c().retryBlockedResumes();
      ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }));
      ImportJob resumed;
      resumed.id = entry.id;
      resumed.cardPath = card.volumePath;
      resumed.project = entry.project;
      resumed.step = c.state == State::copying ? ImportJob::Step::copying : ImportJob::Step::done;
      m().imports.setJobs({resumed});
    }

    // Unplugged and plugged back beside another card; once the other card is read, so is this one.
    m().setMounted({VolumeIdentity{c.mounted, QStringLiteral("EOS_DIGITAL"), true, card.volumePath}, otherVolume});
    in.c().inspectCard(card.volumePath, false);
    in.c().inspectCard(other.volumePath, false);
    auto probed = [&](const QString& path) {
      QList<DetectedCard> all = m().cards.cardsWaiting();
      if (m().cards.card()) all << *m().cards.card();
      return std::any_of(all.cbegin(), all.cend(),
                         [&](const DetectedCard& d) { return d.volumePath == path && !d.probing; });
    };
    ASSERT_TRUE(waitFor([&] { return probed(other.volumePath); }, 15000));
    if (c.shown) {
      ASSERT_TRUE(waitFor([&] { return probed(card.volumePath); }, 15000));
    }
    settle(300);
    EXPECT_EQ(probed(card.volumePath), c.shown);
    if (c.state == State::held) {
      EXPECT_TRUE(in.c().resumeBlocked().contains(card.volumePath));
    }
  }
}

// Several held back, taken up at the next mount one after the other in their order; one whose card went is dropped.
TEST_F(QueueingTest, BlockedResumptionsAreTakenUpInTheirOrder) {
  m().setProblems({QStringLiteral("Aucun disque de travail branché.")});
  QList<CardQueue::Entry> entries;
  for (const QString& name : {QStringLiteral("B002"), QStringLiteral("A001"), QStringLiteral("C003")}) {
    const DetectedCard card = mountedCard(name);
    CardQueue::Entry entry;
    entry.id = QUuid::createUuid();
    entry.cardPath = name == QStringLiteral("B002") ? volumes + QStringLiteral("/parti") : card.volumePath;
    in.c().resumeLater(card, entry);
    entries << entry;
  }
  acceptAll();
  in.c().retryBlockedResumes();
  ASSERT_TRUE(waitFor([&] { return m().enqueued.size() == 2; }));
  settle();
  ASSERT_EQ(m().enqueued.size(), 2);
  EXPECT_EQ(m().enqueued[0].second.id, entries[1].id);
  EXPECT_EQ(m().enqueued[1].second.id, entries[2].id);
  EXPECT_TRUE(in.c().resumeBlocked().isEmpty());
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
    m().imports.queue().add(e->id, *e);
  }
  m().imports.queue().turn(running.id, [](bool) {});
  settle();
  ASSERT_TRUE(m().imports.queue().running().contains(running.id));
  m().imports.setJobs(
      {jobFor(running, root), jobFor(waiting, root), jobFor(unplugged, volumes + QStringLiteral("/parti"))});

  in.c().removeFromQueue(running.id);  // already copying: refused
  EXPECT_EQ(m().imports.jobs().size(), 3);

  in.c().removeFromQueue(unplugged.id);  // its card is gone: the job goes, nothing is inspected
  EXPECT_EQ(m().imports.jobs().size(), 2);

  in.c().removeFromQueue(waiting.id);
  EXPECT_EQ(m().imports.jobs().size(), 1);
  ASSERT_TRUE(waitFor([&] { return m().cards.card().has_value(); }));
  EXPECT_EQ(m().cards.card()->volumePath, root);
  EXPECT_FALSE(m().cards.card()->isFolder);
  EXPECT_EQ(m().imports.queue().saved().size(), 1);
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
  m().imports.failedEntries().insert(stopped, entry);
  acceptAll();

  in.c().resumeImport(stopped);
  EXPECT_TRUE(m().imports.failedEntries().isEmpty());
  ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }));
  EXPECT_FALSE(m().cards.card());  // queued, not shown
  CardQueue::Entry resumed = m().enqueued.first().second;
  EXPECT_NE(resumed.id, stopped);
  resumed.id = stopped;
  EXPECT_EQ(resumed, entry);
  EXPECT_FALSE(m().enqueued.first().first.isFolder);  // under the mount roots: a card
  EXPECT_TRUE(m().imports.resumeEntries().isEmpty());

  in.c().resumeImport(stopped);  // a second time: nothing stored any more
  settle();
  EXPECT_EQ(m().enqueued.size(), 1);
}

// « Réessayer avec cette carte » pressed while another card is shown: the card waits its turn. Unplugged meanwhile,
// the button is gone with it, and once the card is back on screen it no longer shows: the card plugged back in is the
// retry, and comes back with the stopped import's choices. Another card of the same name put in at its place does not.
TEST_F(QueueingTest, ARetriedCardUnpluggedWhileWaitingComesBackWithItsChoices) {
  struct Case {
    const char* what;
    QString back;  // the volume plugged in at the card's place
    bool choicesBack;
  };
  const Case cases[] = {
      {"the card itself", QStringLiteral("CARTE-A"), true},
      {"another card of the same name", QStringLiteral("CARTE-B"), false},
  };
  const DetectedCard shown = mountedCard(QStringLiteral("AUTRE"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DetectedCard card = mountedCard(QStringLiteral("EOS_DIGITAL"));
    m().setMounted({VolumeIdentity{QStringLiteral("CARTE-A"), QStringLiteral("EOS_DIGITAL"), true, card.volumePath}});
    m().cards.setCardsWaiting({});
    in.c().present(shown);
    CardQueue::Entry entry;
    entry.id = QUuid::createUuid();
    entry.cardPath = card.volumePath;
    entry.project = QStringLiteral("FORE");
    entry.camera = QStringLiteral("FX6");
    entry.cardName = QStringLiteral("Carte 7");
    entry.selection = QStringList{QStringLiteral("DCIM/100CANON/MVI_0001.MP4")};
    entry.cardUUID = QStringLiteral("CARTE-A");
    ImportJob job = jobFor(entry, card.volumePath);
    job.project = entry.project;
    job.cardUUID = entry.cardUUID;
    job.step = ImportJob::Step::failed;
    job.entry = entry;
    m().imports.setJobs({job});

    in.c().retryCard(job.id);
    auto waiting = [&] {
      const QList<DetectedCard> w = m().cards.cardsWaiting();
      return std::any_of(w.cbegin(), w.cend(), [&](const DetectedCard& d) { return d.volumePath == card.volumePath; });
    };
    ASSERT_TRUE(waitFor(waiting, 15000));
    // The unmount reads the system's volumes again; the card put back is mounted here after that reading.
    bool read = false;
    const QMetaObject::Connection watch =
        QObject::connect(&m().disks, &DisksModel::volumesRead, [&read] { read = true; });
    m().disks.volumeUnmounted(card.volumePath);
    ASSERT_FALSE(waiting());
    ASSERT_TRUE(waitFor([&] { return read; }, 15000));
    QObject::disconnect(watch);

    m().setMounted({VolumeIdentity{c.back, QStringLiteral("EOS_DIGITAL"), true, card.volumePath}});
    in.c().inspectCard(card.volumePath, false);
    ASSERT_TRUE(waitFor(waiting, 15000));
    in.c().skipCard();
    ASSERT_EQ(m().cards.card()->volumePath, card.volumePath);
    if (c.choicesBack) {
      EXPECT_EQ(m().cards.selectedProject(), QStringLiteral("FORE"));
      EXPECT_EQ(m().cards.cameraName(), QStringLiteral("FX6"));
      EXPECT_EQ(m().cards.cardName(), QStringLiteral("Carte 7"));
      EXPECT_EQ(m().cards.card()->selection, QSet<QString>{QStringLiteral("DCIM/100CANON/MVI_0001.MP4")});
    } else {
      EXPECT_EQ(m().cards.cardName(), QString());
      EXPECT_FALSE(m().cards.card()->selection);
    }
    m().cards.setCard(std::nullopt);
    m().cards.setSelectedProject(std::nullopt);
  }
}

// A stopped import resumed from its notice while the card is already imported again (retried from its panel): it
// waits, said on screen, and is not queued a second time beside the running copy; once that copy is over it can be.
TEST_F(QueueingTest, AStoppedImportIsNotResumedWhileAnotherImportCopiesTheCard) {
  const QString root = volumes + QStringLiteral("/A008");
  writeFile(root + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip");
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = root;
  entry.project = QStringLiteral("FORE");
  m().imports.failedEntries().insert(entry.id, entry);
  ImportJob stopped;
  stopped.id = entry.id;
  stopped.cardPath = root;
  stopped.step = ImportJob::Step::failed;
  ImportJob again;
  again.id = QUuid::createUuid();
  again.cardPath = root;
  again.step = ImportJob::Step::copying;
  m().imports.setJobs({again, stopped});
  acceptAll();

  in.c().resumeImport(entry.id);
  settle();
  EXPECT_TRUE(m().enqueued.isEmpty()) << "queued beside the copy of the same card";
  EXPECT_TRUE(m().imports.resumeEntries().isEmpty());
  EXPECT_TRUE(m().imports.failedEntries().contains(entry.id));
  EXPECT_EQ(m().reports.value(m().reports.size() - 1),
            QStringLiteral("La carte A008 est déjà en cours d'import : attends la fin de sa copie, plus bas."));

  again.step = ImportJob::Step::done;
  m().imports.setJobs({again, stopped});
  in.c().resumeImport(entry.id);
  ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }));
  EXPECT_EQ(m().enqueued.size(), 1);
}

// The same card on a second reader (or its clone: the same volume UUID) while it is copied into that project is not
// queued beside it, and the user is told why; another card, or another project, is.
TEST_F(QueueingTest, TheSameCardOnASecondReaderIsNotImportedTwiceAtOnce) {
  acceptAll();
  const DetectedCard second = mountedCard(QStringLiteral("EOS-2"));
  m().mount(VolumeIdentity{QStringLiteral("CARTE-1"), QStringLiteral("EOS"), true, volumes + QStringLiteral("/EOS")});
  m().mount(VolumeIdentity{QStringLiteral("CARTE-1"), QStringLiteral("EOS"), true, second.volumePath});
  m().mount(VolumeIdentity{QStringLiteral("CARTE-9"), QStringLiteral("EOS"), true, volumes + QStringLiteral("/B")});
  m().cards.setSelectedProject(QStringLiteral("FORE"));
  const QString refused =
      QStringLiteral("La carte EOS-2 est déjà en cours d'import : attends la fin de sa copie, plus bas.");
  struct Case {
    const char* what;
    QString copied;  // the card the running import reads
    QString project;
    ImportJob::Step step;
    bool queued;
  };
  const Case cases[] = {
      {"same volume, same project", volumes + QStringLiteral("/EOS"), QStringLiteral("FORE"), ImportJob::Step::copying,
       false},
      {"same volume, waiting its turn", volumes + QStringLiteral("/EOS"), QStringLiteral("FORE"),
       ImportJob::Step::waiting, false},
      {"same volume, other project", volumes + QStringLiteral("/EOS"), QStringLiteral("AUTRE"),
       ImportJob::Step::copying, true},
      {"same volume, copy over", volumes + QStringLiteral("/EOS"), QStringLiteral("FORE"), ImportJob::Step::done, true},
      {"another card", volumes + QStringLiteral("/B"), QStringLiteral("FORE"), ImportJob::Step::copying, true},
  };
  for (const Case& c : cases) {
    ImportJob running;
    running.id = QUuid::createUuid();
    running.cardPath = c.copied;
    running.project = c.project;
    running.step = c.step;
    m().imports.setJobs({running});
    m().enqueued.clear();
    m().window.setLastError(std::nullopt);
    m().reports.clear();
    in.c().present(second);
    in.startImport();
    settle();
    EXPECT_EQ(m().enqueued.size(), c.queued ? 1 : 0) << c.what;
    EXPECT_EQ(m().reports, c.queued ? QStringList() : QStringList{refused}) << c.what;
    if (!c.queued) {
      ASSERT_TRUE(m().cards.card()) << c.what;
      EXPECT_EQ(m().cards.card()->volumePath, second.volumePath) << c.what;
    }
  }
}

TEST_F(QueueingTest, ResumingAFolderImportInspectsAFolder) {
  const QString folder = makeTempDir(QStringLiteral("rushs")) + QStringLiteral("/Jour 1");
  writeFile(folder + QStringLiteral("/A.MP4"), "clip");
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = folder;
  m().imports.failedEntries().insert(entry.id, entry);
  acceptAll();
  in.c().resumeImport(entry.id);
  ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }));
  EXPECT_TRUE(m().enqueued.first().first.isFolder);
}

TEST_F(QueueingTest, ResumingWithTheCardUnpluggedWaitsForIt) {
  NoticeRecorder notices;
  const QString root = volumes + QStringLiteral("/A006");
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  entry.cardPath = root;
  m().imports.failedEntries().insert(entry.id, entry);
  acceptAll();
  in.c().resumeImport(entry.id);
  ASSERT_TRUE(waitFor([&] { return !notices.notices().isEmpty(); }));
  ASSERT_EQ(notices.notices().size(), 1);
  const UserNotice n = notices.notices().first();
  EXPECT_EQ(n.title, QStringLiteral("Import en attente"));
  EXPECT_EQ(n.body, QStringLiteral("Rebranche la carte « A006 » : l'import reprendra tout seul."));
  EXPECT_FALSE(n.category);
  EXPECT_TRUE(n.userInfo.isEmpty());
  ASSERT_TRUE(m().imports.resumeEntries().contains(root));
  const QUuid newId = m().imports.resumeEntries().value(root).id;
  EXPECT_NE(newId, entry.id);

  // The card is mounted later: queued under the new id.
  writeFile(root + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip");
  in.c().inspectCard(root, false);
  ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }));
  EXPECT_EQ(m().enqueued.first().second.id, newId);
}

// Cards of one camera make share their volume name: while a resumed import waits for its card, another card plugged
// in takes the same mount folder. That one is shown as a new card, never copied under the first one's project, names
// and files; the awaited card itself takes its import up.
TEST_F(QueueingTest, AResumeWaitingForItsCardLeavesAnotherCardOfTheSameNameAlone) {
  struct Case {
    const char* what;
    QString plugged;  // the volume UUID of the card mounted at the awaited place
    bool resumed;
  };
  const Case cases[] = {
      {"another card of the same name", QStringLiteral("CARTE-B"), false},
      {"the awaited card", QStringLiteral("CARTE-A"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString root = makeTempDir(QStringLiteral("volumes")) + QStringLiteral("/EOS_DIGITAL");
    ImportJob stopped;
    stopped.id = QUuid::createUuid();
    stopped.cardPath = root;
    stopped.cardUUID = QStringLiteral("CARTE-A");
    stopped.project = QStringLiteral("P-Mariage");
    stopped.step = ImportJob::Step::failed;
    m().imports.setJobs({stopped});
    CardQueue::Entry entry;
    entry.id = stopped.id;
    entry.cardPath = root;
    entry.project = QStringLiteral("P-Mariage");
    entry.cardName = QStringLiteral("A001");
    m().imports.failedEntries().insert(entry.id, entry);
    m().enqueued.clear();
    m().cards.setCard(std::nullopt);
    acceptAll();
    in.c().resumeImport(entry.id);
    ASSERT_TRUE(waitFor([&] { return m().imports.resumeEntries().contains(root); }));
    settle();

    writeFile(root + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip");
    m().mount(VolumeIdentity{c.plugged, QStringLiteral("EOS_DIGITAL"), true, root});
    in.c().inspectCard(root, false);
    if (c.resumed) {
      ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty(); }));
      EXPECT_EQ(m().enqueued.first().second.cardName, QStringLiteral("A001"));
      EXPECT_FALSE(m().imports.resumeEntries().contains(root));
    } else {
      ASSERT_TRUE(waitFor([&] { return m().cards.card() && !m().cards.card()->probing; }, 15000));
      settle();
      EXPECT_TRUE(m().enqueued.isEmpty());
      EXPECT_EQ(m().cards.card()->volumePath, root);
      EXPECT_TRUE(m().imports.resumeEntries().contains(root));
    }
    m().imports.resumeEntries().clear();
  }
}

TEST_F(QueueingTest, VerifyActionTakesTheFirstDiskOfThatExactUUID) {
  m().setMounted({disk(QStringLiteral("abcd"), QStringLiteral("petit"), QStringLiteral("/a")),
                  disk(QStringLiteral("ABCD"), QStringLiteral("ARCHIVE 1"), QStringLiteral("/b")),
                  disk(QStringLiteral("ABCD"), QStringLiteral("ARCHIVE 2"), QStringLiteral("/c"))});
  in.c().verifyFromNotice(QStringLiteral("ABCD"));
  ASSERT_EQ(m().verified.size(), 1);
  EXPECT_EQ(m().verified.first().name, QStringLiteral("ARCHIVE 1"));
  in.c().verifyFromNotice(QStringLiteral("oublié"));
  EXPECT_EQ(m().verified.size(), 1);
}

}  // namespace
