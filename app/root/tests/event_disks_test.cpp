// The event disks: their comings and goings in the journal, the space warnings and the battery warning.
#include "app/cards/import_job.h"
#include "app/event/event_space.h"
#include "app/root/tests/event_fixture.h"
#include "common/french_counts.h"

#include <QUuid>

namespace {

constexpr qint64 GB = 1'000'000'000;

struct LevelCase {
  qint64 free;
  qint64 pending;
  qint64 alertGB;
  int level;
};

TEST(EventSpace, LevelsFromFreeSpacePendingBytesAndMargin) {
  const LevelCase cases[] = {
      {10 * GB, 9'600'000'000, 200, 2},       // 9.6 GB with 5 % to spare is more than 10 GB
      {10'080'000'000, 9'600'000'000, 0, 1},  // exactly the pending bytes and their 5 %: not full yet
      {250 * GB, 0, 200, 0},
      {150 * GB, 0, 200, 1},
      {250 * GB, 60 * GB, 200, 1},  // what stays once the cards are in counts, not what is free now
      {GB / 2, 0, 0, 1},            // a margin of 0 or less counts as 1 GB
      {GB / 2, 0, -3, 1},
      {2 * GB, 0, 0, 0},
      {0, 0, 1, 1},
  };
  for (const LevelCase& c : cases)
    EXPECT_EQ(EventSpace::level(c.free, c.pending, c.alertGB), c.level)
        << c.free << " free, " << c.pending << " pending, margin " << c.alertGB;
}

// On a disk of known size the alert's margin is capped by what the event may still bring: a tenth of the disk, or
// two average cards when that is more. A 4 GB disk with 2.92 GB free and no card yet is not nearly full for an alert
// of 200 GB; with cards of 1.5 GB it is, as only one more fits.
TEST(EventSpace, TheMarginOfASmallDiskFollowsItsSizeAndTheEventsCards) {
  const struct {
    const char* name;
    qint64 free, pending, alertGB;
    std::optional<qint64> capacity;
    qint64 average;
    int level;
  } cases[] = {
      {"small disk, no card yet", 2'920'000'000, 0, 200, 4 * GB, 0, 0},
      {"small disk, room for one more card", 2'920'000'000, 0, 200, 4 * GB, 1'500'000'000, 1},
      {"small disk, room for many small cards", 2'920'000'000, 0, 200, 4 * GB, 100'000'000, 0},
      {"small disk, below a tenth", 300'000'000, 0, 200, 4 * GB, 0, 1},
      {"what stays once the cards are in", 2'920'000'000, 2'700'000'000, 200, 4 * GB, 0, 1},
      {"large disk keeps the alert", 150 * GB, 0, 200, 4000 * GB, 0, 1},
      {"alert lower than a tenth", 150 * GB, 0, 100, 4000 * GB, 0, 0},
      {"unknown size keeps the alert", 2'920'000'000, 0, 200, std::nullopt, 0, 1},
      {"still full whatever the size", GB, 2 * GB, 200, 4 * GB, 0, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EventSpace::level(c.free, c.pending, c.alertGB, c.capacity, c.average), c.level) << c.name;
}

TEST(EventSpace, CardsLeftOnceThePendingBytesAreIn) {
  EXPECT_EQ(EventSpace::cardsLeft(100, 40, 25), 2);
  EXPECT_EQ(EventSpace::cardsLeft(100, 400, 25), 0);  // already short: none, never negative
  EXPECT_EQ(EventSpace::cardsLeft(100, 0, 0), std::nullopt);
  EXPECT_EQ(EventSpace::cardsLeft(4000 * GB, 0, 1), std::numeric_limits<int>::max());
}

class EventDisksTest : public EventTest {
 protected:
  // The disk at root seen again with that free space (a remount: the system tells nothing otherwise).
  void setFree(const QString& root, const QString& uuid, qint64 free) {
    VolumeInfo v;
    v.mountPoint = root;
    v.uuid = uuid;
    v.label = QFileInfo(root).fileName();
    fake_.mount(v, {free, 4'000'000'000'000});
    settle();
  }
  // A card of the event being copied: what it still has to bring is pending on Travail and Sauvegarde.
  void importing(qint64 bytes) {
    ImportJob job;
    job.id = QUuid::createUuid();
    job.title = QStringLiteral("A001");
    job.project = project;
    job.bytes = bytes;
    job.step = ImportJob::Step::copying;
    model().importsModel().setJobs({job});
  }
  QStringList titles() {
    QStringList out;
    for (const Notice& n : notices()) out << n.title;
    return out;
  }
  std::optional<EventController::DiskSpace> space(const QString& role) {
    for (const EventController::DiskSpace& s : events().spaces())
      if (s.role == role) return s;
    return std::nullopt;
  }
};

TEST_F(EventDisksTest, AWarningForEachRiseOfTheLevelAndNoneWhileItStays) {
  startWithDisks([](AppSettings& s) { s.spaceAlertGB = 200; });
  activateEvent();
  importing(100 * GB);
  const QString almost = QStringLiteral("⚠️ Sauvegarde presque plein");
  const QString full = QStringLiteral("⛔️ Sauvegarde plein");
  const struct {
    qint64 freeGB;
    int level;
    QStringList warned;  // the new notices after this step
  } steps[] = {
      {400, 0, {}},    {250, 1, {almost}}, {250, 1, {}}, {400, 0, {}},    {250, 1, {almost}},
      {90, 2, {full}}, {90, 2, {}},        {250, 1, {}}, {90, 2, {full}},
  };
  int step = 0;
  for (const auto& s : steps) {
    clearNotices();
    setFree(backupRoot_, backupUUID, s.freeGB * GB);
    events().checkSpace();
    settle();
    const std::optional<EventController::DiskSpace> backup = space(QStringLiteral("Sauvegarde"));
    ASSERT_TRUE(backup) << "step " << step;
    EXPECT_EQ(backup->level, s.level) << "step " << step;
    EXPECT_EQ(backup->pending, 100 * GB) << "step " << step;
    EXPECT_EQ(titles(), s.warned) << "step " << step;
    ++step;
  }
  // Travail has room all along and is never warned about.
  ASSERT_TRUE(space(QStringLiteral("Travail")));
  EXPECT_EQ(space(QStringLiteral("Travail"))->level, 0);
  EXPECT_EQ(events().spaces().first().role, QStringLiteral("Travail"));
}

TEST_F(EventDisksTest, TheWarningsSayHowMuchIsFreeAndHowManyCardsStillFit) {
  startWithDisks([](AppSettings& s) { s.spaceAlertGB = 200; });
  activateEvent();
  setFree(backupRoot_, backupUUID, 150 * GB);
  events().checkSpace();
  settle();
  const QString free150 = FrenchCounts::bytes(150 * GB);
  ASSERT_EQ(notices().size(), 1);
  // No card yet: no guess of how many would fit.
  EXPECT_EQ(notices()[0].body,
            QStringLiteral("BLEU : ") + free150 + QStringLiteral(" libres. Prévois un autre disque."));
  EXPECT_EQ(notices()[0].sound, QStringLiteral("Glass"));
  EXPECT_TRUE(journalTexts().contains(QStringLiteral("Sauvegarde (BLEU) presque plein : ") + free150 +
                                      QStringLiteral(" libres.")));
  EXPECT_EQ(events().log().last().level, 1);

  // Two cards of 100 bytes on average (the seeded ones): what remains once the import is in, in cards.
  seedCard(QStringLiteral("A001"), workUUID);
  seedCard(QStringLiteral("A002"), workUUID);
  refreshCards();
  importing(40 * GB);
  clearNotices();
  events().start();  // a new start may warn again about the same disk
  settle();
  events().checkSpace();
  settle();
  ASSERT_FALSE(notices().isEmpty());
  EXPECT_EQ(notices().last().body, QStringLiteral("BLEU : ") + free150 +
                                       QStringLiteral(" libres, environ 1100000000 cartes. Prévois un autre disque."));
  ASSERT_TRUE(space(QStringLiteral("Sauvegarde")));
  EXPECT_EQ(space(QStringLiteral("Sauvegarde"))->cardsLeft, 1'100'000'000);

  clearNotices();
  setFree(backupRoot_, backupUUID, 30 * GB);
  events().checkSpace();
  settle();
  const QString free30 = FrenchCounts::bytes(30 * GB);
  ASSERT_EQ(notices().size(), 1);
  EXPECT_EQ(notices()[0].body, QStringLiteral("BLEU : plus assez de place pour les cartes en cours (") + free30 +
                                   QStringLiteral(" libres). Branche un autre disque."));
  EXPECT_TRUE(
      journalTexts().contains(QStringLiteral("Sauvegarde (BLEU) plein : ") + free30 + QStringLiteral(" libres.")));
}

TEST_F(EventDisksTest, WhatIsPendingOnArchiveIsItsLagNotTheImports) {
  startWithDisks();
  const QString archiveRoot = disk(QStringLiteral("VERT"), QStringLiteral("EV-ARCH"));
  // One file cannot reach Archive (a folder holds its place): it stays behind, in the lag.
  QDir().mkpath(archiveRoot + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/A001/C0002.MP4"));
  activateEvent(backupUUID, QStringLiteral("EV-ARCH"));
  const QString dir = *events().projectDir(workUUID);
  vantel::test::writeFile(dir + QStringLiteral("/2-RUSHS/A001/C0001.MP4"), QByteArray(600, 'a'));
  vantel::test::writeFile(dir + QStringLiteral("/2-RUSHS/A001/C0002.MP4"), QByteArray(400, 'b'));
  events().archiveNow();
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return !events().archiveBusy() && events().archiveLag();
  }));
  EXPECT_EQ(events().archiveLag()->bytes, 400);
  importing(100 * GB);
  events().checkSpace();
  settle();
  ASSERT_TRUE(space(QStringLiteral("Archive")));
  EXPECT_EQ(space(QStringLiteral("Archive"))->pending, events().archiveLag()->bytes);
  EXPECT_EQ(space(QStringLiteral("Travail"))->pending, 100 * GB);
  EXPECT_EQ(space(QStringLiteral("Sauvegarde"))->pending, 100 * GB);
  EXPECT_EQ(space(QStringLiteral("Archive"))->name, QStringLiteral("VERT"));
}

TEST_F(EventDisksTest, ADiskOfTwoRolesIsMeasuredAndNamedAsTravail) {
  startWithDisks([](AppSettings& s) { s.spaceAlertGB = 200; });
  activateEvent(workUUID);
  setFree(backupRoot_, backupUUID, 100 * GB);  // the other disk plays no role now
  clearNotices();
  // The work disk is seen again with little room: its own start, then the measure.
  setFree(workRoot_, workUUID, 100 * GB);
  events().checkSpace();
  settle();
  ASSERT_EQ(events().spaces().size(), 1);
  EXPECT_EQ(events().spaces()[0].role, QStringLiteral("Travail"));
  EXPECT_EQ(titles(), QStringList{QStringLiteral("⚠️ Travail presque plein")});
  EXPECT_TRUE(journalTexts().contains(QStringLiteral("Travail rebranché (ROUGE).")));
}

// A second disk named BLEU plugged beside the event's: the warnings and the journal tell which one is short of room,
// while the name kept for the other stations stays the disk's own.
TEST_F(EventDisksTest, TheSpaceWarningsMarkADiskBesideAnotherOfItsName) {
  startWithDisks([](AppSettings& s) { s.spaceAlertGB = 200; });
  activateEvent();
  importing(100 * GB);
  mountLabelled(volumeFolder(QStringLiteral("BLEU 1"), false), QStringLiteral("EV-TWIN"), QStringLiteral("BLEU"),
                QStringLiteral("/dev/sdz1"));
  const struct {
    qint64 freeGB;
    QString body;
    QString journal;
  } cases[] = {
      {250, QStringLiteral("BLEU · EV-B : %1 libres. Prévois un autre disque."),
       QStringLiteral("Sauvegarde (BLEU · EV-B) presque plein : %1 libres.")},
      {90,
       QStringLiteral(
           "BLEU · EV-B : plus assez de place pour les cartes en cours (%1 libres). Branche un autre disque."),
       QStringLiteral("Sauvegarde (BLEU · EV-B) plein : %1 libres.")},
  };
  for (const auto& c : cases) {
    clearNotices();
    setFree(backupRoot_, backupUUID, c.freeGB * GB);
    events().checkSpace();
    settle();
    const QString free = FrenchCounts::bytes(c.freeGB * GB);
    ASSERT_EQ(notices().size(), 1) << c.freeGB;
    EXPECT_EQ(notices()[0].body, c.body.arg(free));
    EXPECT_TRUE(journalTexts().contains(c.journal.arg(free))) << c.journal.arg(free).toStdString();
    ASSERT_TRUE(space(QStringLiteral("Sauvegarde")));
    EXPECT_EQ(space(QStringLiteral("Sauvegarde"))->name, QStringLiteral("BLEU"));
  }
}

TEST_F(EventDisksTest, UnpluggingAndPluggingTheEventDisksIsJournaled) {
  startWithDisks();
  const QString archiveRoot = disk(QStringLiteral("VERT"), QStringLiteral("EV-ARCH"));
  activateEvent(backupUUID, QStringLiteral("EV-ARCH"));
  const struct {
    QString root;
    QString gone;
    int goneLevel;
    QString back;
  } cases[] = {
      {archiveRoot, QStringLiteral("Archive débranché (VERT)."), -1, QStringLiteral("Archive rebranché (VERT).")},
      {backupRoot_, QStringLiteral("Sauvegarde débranché (BLEU)."), 1, QStringLiteral("Sauvegarde rebranché (BLEU).")},
      {workRoot_, QStringLiteral("Travail débranché (ROUGE)."), 1, QStringLiteral("Travail rebranché (ROUGE).")},
  };
  for (const auto& c : cases) {
    fake_.unmount(c.root);
    settle();
    ASSERT_FALSE(events().log().isEmpty());
    EXPECT_EQ(events().log().last().text, c.gone);
    EXPECT_EQ(events().log().last().level, c.goneLevel) << c.gone.toStdString();
    for (const EventController::DiskSpace& s : events().spaces())
      EXPECT_NE(s.name, QFileInfo(c.root).fileName()) << "a disk gone is no longer shown";
    VolumeInfo v;
    v.mountPoint = c.root;
    v.uuid = c.root == archiveRoot ? QStringLiteral("EV-ARCH") : c.root == workRoot_ ? workUUID : backupUUID;
    v.label = QFileInfo(c.root).fileName();
    fake_.mount(v, {GB * 1000, GB * 4000});
    settle();
    EXPECT_TRUE(journalTexts().contains(c.back)) << c.back.toStdString();
  }
  // A disk of no role comes and goes unnoticed.
  const qsizetype lines = events().log().size();
  const QString other = disk(QStringLiteral("GRIS"), QStringLiteral("OTHER"));
  fake_.unmount(other);
  settle();
  EXPECT_EQ(events().log().size(), lines);
}

// With a second disk named BLEU plugged beside the event's Sauvegarde, the journal's start, unplugged and plugged
// lines say which BLEU; once the twin is gone, the disk reads by its name alone again.
TEST_F(EventDisksTest, TheJournalSaysWhichOfTwoDisksOfOneNameCameAndWent) {
  startWithDisks();
  const QString twin = volumeFolder(QStringLiteral("BLEU 1"), false);
  mountLabelled(twin, QStringLiteral("EV-TWIN"), QStringLiteral("BLEU"), QStringLiteral("/dev/sdz1"));
  settle();
  activateEvent();
  EXPECT_TRUE(journalTexts().contains(QStringLiteral("Tournage démarré : Travail ROUGE, Sauvegarde BLEU · EV-B")))
      << journalTexts().join(QLatin1Char('|')).toStdString();
  const struct {
    const char* name;
    std::function<void()> before;
    QString gone, back;
  } cases[] = {
      {"beside its twin", [] {}, QStringLiteral("Sauvegarde débranché (BLEU · EV-B)."),
       QStringLiteral("Sauvegarde rebranché (BLEU · EV-B).")},
      {"the twin gone", [&] { fake_.unmount(twin); }, QStringLiteral("Sauvegarde débranché (BLEU)."),
       QStringLiteral("Sauvegarde rebranché (BLEU).")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    settle();
    fake_.unmount(backupRoot_);
    settle();
    ASSERT_FALSE(events().log().isEmpty());
    EXPECT_EQ(events().log().last().text, c.gone);
    VolumeInfo v;
    v.mountPoint = backupRoot_;
    v.uuid = backupUUID;
    v.label = QFileInfo(backupRoot_).fileName();
    fake_.mount(v, {GB * 1000, GB * 4000});
    settle();
    EXPECT_TRUE(journalTexts().contains(c.back)) << journalTexts().join(QLatin1Char('|')).toStdString();
  }
}

TEST_F(EventDisksTest, OneBatteryWarningUntilMainsPowerIsSeenAgain) {
  const QString title = QStringLiteral("🔌 ordinateur sur batterie");
  const struct {
    std::vector<std::optional<bool>> readings;
    int warnings;
  } cases[] = {
      {{true, true, true}, 1},           {{true, false, true}, 2}, {{false, false}, 0},
      {{std::nullopt, std::nullopt}, 0},  // no power information: nothing said
      {{true, std::nullopt, true}, 1},    // an unknown reading is no mains power
  };
  startWithDisks();
  activateEvent();
  for (const auto& c : cases) {
    // The alert lives for the run: each case begins on mains.
    stand_->battery = false;
    events().checkPower();
    settle();
    clearNotices();
    for (const std::optional<bool>& reading : c.readings) {
      {
        QMutexLocker locked(&stand_->lock);
        stand_->battery = reading;
      }
      events().checkPower();
      settle();
    }
    EXPECT_EQ(titles(), QStringList(qsizetype(c.warnings), title)) << c.readings.size();
  }
  EXPECT_TRUE(journalTexts().contains(
      QStringLiteral("L'ordinateur est sur batterie : branche-le au secteur pour que les copies ne s'arrêtent pas.")));
  ASSERT_FALSE(notices().isEmpty());
  EXPECT_EQ(notices().last().body,
            QStringLiteral("Branche le chargeur : s'il s'éteint, les copies de l'événement s'arrêtent."));
}

TEST_F(EventDisksTest, NoEventNoSpacesAndNoJournal) {
  startWithDisks([](AppSettings& s) { s.spaceAlertGB = 100000; });
  events().checkSpace();
  settle();
  EXPECT_TRUE(events().spaces().isEmpty());
  EXPECT_TRUE(notices().isEmpty());
  events().volumeUnmounted(workUUID, QStringLiteral("ROUGE"));
  EXPECT_TRUE(events().log().isEmpty());
}

}  // namespace
