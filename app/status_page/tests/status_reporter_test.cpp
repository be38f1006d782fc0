/*
 * Checks the report list a StatusReporter makes for the phone page: labels and times of transfers,
 * order and roles of disks, how often free space is saved, and when the kept list is rebuilt. The
 * fixture makes a reporter over a test model, with a fixed time and an invented free space, so
 * that ages and sizes come out as exact numbers. Tests enter at three depths: the static helpers,
 * snapshot() with build(), which turns a snapshot into reports, and refresh() with json(), which
 * go the whole way. refresh() reports its end through a callback, so a test has to keep the event
 * loop turning until that callback has run.
 */
#include "app/status_page/status_reporter.h"

#include "app/ai/ai_describer.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/root/tests/model_fixture.h"
#include "tests/support/moved_clock.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <thread>
#include <utility>

namespace {

// The trailing Z in the strings passed here makes the result a UTC time, so the tests do not
// depend on the time zone of the machine.
QDateTime at(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

class StatusReporterTest : public ModelTest {
 protected:
  // The returned reference is good until the next call, which replaces the reporter. The services
  // read the fixture's members at each call, so a test can change free_ after the reporter is made
  // and the next reading sees it.
  StatusReporter& reporter(AppModel& m) {
    StatusReporter::Services s;
    s.now = [this] { return now_; };
    s.appVersion = [] { return QStringLiteral("1.0 (7)"); };
    s.isSleeping = [this](const QString& uuid) { return sleeping_.contains(uuid); };
    // The root is ignored: any disk that is asked has free_ bytes free out of 1000. A disk
    // reported without free space was therefore not asked at all.
    s.space = [this](const QString&) {
      return std::pair<std::optional<qint64>, std::optional<qint64>>{free_.load(), 1000};
    };
    reporter_ =
        std::make_unique<StatusReporter>(StatusReporter::Parts{m.settingsModel(), m.libraryModel(), m.cardsModel(),
                                                               m.projectsModel(), m.importsModel(), m.disksModel(),
                                                               m.windowModel(), m.archivesModel(), m.events(),
                                                               m.share(), m.studio(), m.describer()},
                                         std::move(s));
    return *reporter_;
  }

  // Progress stays unset, so the 1234 bytes are only the planned size; a test about a copy under
  // way adds its own CopyProgress.
  static ImportJob job(const QString& title, ImportJob::Step step, std::optional<QDateTime> finished = std::nullopt) {
    ImportJob j;
    j.title = title;
    j.project = QStringLiteral("P-Test");
    j.step = step;
    j.bytes = 1234;
    j.finishedAt = std::move(finished);
    return j;
  }

  QDateTime now_ = at("2024-06-01T10:00:00Z");
  QSet<QString> sleeping_;
  // Atomic because the space service may be called from another thread while a test adds to the
  // value.
  std::atomic<qint64> free_ = 500;
  // Declared last, so destroyed first: the services it holds read the members above.
  std::unique_ptr<StatusReporter> reporter_;
};

// The kind is read from the words of the label. "Sauvegarde puis Archive" names both and counts as
// a backup, so backup wins over archive. The match respects case: "sauvegarde" in lower case is
// not recognised and falls to "import", the kind for any label without a known word. These
// transfers have no finish time, hence no time left.
TEST_F(StatusReporterTest, OtherComputersTransfersByTheirLabel) {
  const QDateTime now = at("2024-06-01T10:00:00Z");
  const struct {
    const char* label;
    const char* kind;
  } cases[] = {{"Travail → Sauvegarde", "backup"}, {"Sauvegarde puis Archive", "backup"},
               {"Travail → Archive", "archive"},   {"Ordinateur central · P-A → disques des monteurs", "sync"},
               {"Carte · A001", "import"},         {"sauvegarde en minuscules", "import"}};
  for (const auto& c : cases) {
    const auto t = StatusReporter::transfer({QString::fromUtf8(c.label), 1, 2, 3, std::nullopt}, "P", now);
    EXPECT_EQ(t.kind, QLatin1String(c.kind)) << c.label;
    EXPECT_EQ(t.state, QStringLiteral("copying"));
    EXPECT_FALSE(t.etaSeconds);
  }
  EXPECT_EQ(StatusReporter::etaSeconds(now.addSecs(-30), now), 0);  // a finish already past: never negative
  // Part seconds are dropped, not rounded: 90,900 ms gives 90, not 91.
  EXPECT_EQ(StatusReporter::etaSeconds(now.addMSecs(90'900), now), 90);
}

TEST_F(StatusReporterTest, ThisComputersReportWithoutAnEvent) {
  AppModel& m = start();
  // Five jobs go in and three come out, in the same order. The waiting one is not listed, and a
  // finished one stays for less than 600 s: 599 s is still shown, 600 s is gone. The failed one is
  // listed as "error" and also raises an alert.
  m.importsModel().setJobs({job(QStringLiteral("Attend"), ImportJob::Step::waiting),
                            job(QStringLiteral("Fini il y a 599 s"), ImportJob::Step::done, now_.addSecs(-599)),
                            job(QStringLiteral("Fini il y a 600 s"), ImportJob::Step::done, now_.addSecs(-600)),
                            job(QStringLiteral("Raté"), ImportJob::Step::failed, now_.addSecs(-10)),
                            job(QStringLiteral("Copie"), ImportJob::Step::copying)});
  StatusReporter& r = reporter(m);
  const StatusReport base = r.snapshot().base;
  EXPECT_FALSE(base.shoot);
  EXPECT_TRUE(base.cards.isEmpty());
  EXPECT_FALSE(base.sync);
  ASSERT_TRUE(base.event);
  EXPECT_FALSE(base.event->active);
  EXPECT_FALSE(base.event->name);
  EXPECT_EQ(base.role, QStringLiteral("seul"));
  EXPECT_EQ(base.appVersion, QStringLiteral("1.0 (7)"));
  QStringList listed;
  for (const auto& t : base.transfers) listed << t.card + u'=' + t.state;
  EXPECT_EQ(listed, (QStringList{QStringLiteral("Fini il y a 599 s=done"), QStringLiteral("Raté=error"),
                                 QStringLiteral("Copie=copying")}));
  EXPECT_EQ(base.transfers.last().totalBytes, 1234);  // no progress: the planned bytes, none done
  EXPECT_EQ(base.transfers.last().doneBytes, 0);
  EXPECT_TRUE(base.alerts.contains(QStringLiteral("Carte Raté : import en erreur")));
}

// A copy stopped by a pulled card or disk keeps the progress it had: the phone must not count down a time left
// for it, only for a copy still under way.
TEST_F(StatusReporterTest, OnlyACopyUnderWayHasATimeLeft) {
  AppModel& m = start();
  // The jobs share the same progress and finish time, so the step alone decides whether a time
  // left is given.
  const struct {
    ImportJob::Step step;
    bool timeLeft;
  } cases[] = {{ImportJob::Step::preparing, true},
               {ImportJob::Step::copying, true},
               {ImportJob::Step::verifying, true},
               {ImportJob::Step::failed, false},
               {ImportJob::Step::done, false}};
  QList<ImportJob> jobs;
  for (const auto& c : cases) {
    ImportJob j = job(QString::number(int(c.step)), c.step);
    // A finish 5 s ago keeps the done job recent enough to be listed; without a recent finish it
    // could drop out and the sizes compared below would differ.
    if (c.step == ImportJob::Step::failed || c.step == ImportJob::Step::done) j.finishedAt = now_.addSecs(-5);
    CopyProgress p;
    p.bytesDone = 400;
    p.bytesTotal = 1000;
    p.finishAt = now_.addSecs(180);
    j.progress = p;
    jobs << j;
  }
  m.importsModel().setJobs(jobs);
  const StatusReport base = reporter(m).snapshot().base;
  ASSERT_EQ(base.transfers.size(), std::size(cases));
  // Transfers keep the order of the jobs, so the index pairs each one with its case.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const StatusReport::Transfer& t = base.transfers[qsizetype(i)];
    EXPECT_EQ(t.etaSeconds.has_value(), cases[i].timeLeft) << t.card.toStdString() << " " << t.state.toStdString();
    if (cases[i].timeLeft) {
      EXPECT_EQ(t.etaSeconds, 180);
    }
    EXPECT_EQ(t.doneBytes, 400);
  }
}

TEST_F(StatusReporterTest, DisksInTheirOrderAndCappedAt40) {
  AppModel& m = start();
  StatusReporter& r = reporter(m);
  // build() works from the snapshot alone, so the test takes a real one and replaces the fields it
  // cares about, with no disk or team needed.
  StatusReporter::Snapshot s = r.snapshot();
  s.db.reset();  // no library: no offline disks, no projects
  s.mounted = {{QStringLiteral("net:10.0.0.2/ssd"), QStringLiteral("SSD poste"), true, QStringLiteral("/mnt/x")},
               {QStringLiteral("W"), QStringLiteral("T7"), true, QStringLiteral("/media/T7")}};
  s.roles = {{QStringLiteral("W"), QStringLiteral("travail")}};
  s.otherMacDisks = {StatusReport::Disk(QStringLiteral("Poste"), QStringLiteral("monteur"), 1, std::nullopt, true,
                                        std::nullopt, QStringLiteral("Monteur 1"))};
  // With two mounted disks and one from another computer, 45 holders make 48 candidates for 40
  // places: the first three stay and 37 of the team's disks follow.
  for (int i = 0; i < 45; ++i) {
    TeamHolder h;
    h.volumeUUID = QStringLiteral("team-%1").arg(i, 2, 10, QLatin1Char('0'));
    h.seenAt = now_;
    s.holders << h;
  }
  const StatusReporter::Built b = StatusReporter::build(s);
  const StatusReport& me = b.reports.first();
  ASSERT_TRUE(me.disks);
  ASSERT_EQ(me.disks->size(), 40);
  EXPECT_EQ((*me.disks)[0].name, QStringLiteral("SSD poste"));
  EXPECT_FALSE((*me.disks)[0].freeBytes);  // a network disk: no space asked
  EXPECT_EQ((*me.disks)[1].role, QStringLiteral("travail"));
  EXPECT_EQ((*me.disks)[1].freeBytes, 500);
  EXPECT_EQ((*me.disks)[2].mac, QStringLiteral("Monteur 1"));
  EXPECT_EQ((*me.disks)[3].team, true);  // the team's disks come last and are cut first
  // The free space measured during the build is also handed back by disk identifier, apart from
  // the reports.
  EXPECT_EQ(b.freeSeen.value(QStringLiteral("W")), 500);
  // Without a library the list of recent imports is present but empty, and the last backup has no
  // date.
  ASSERT_TRUE(me.recentImports);
  EXPECT_TRUE(me.recentImports->isEmpty());
  EXPECT_FALSE(me.backups->lastAt);
}

TEST_F(StatusReporterTest, RolesOfDisksAndTheFreeSpaceRememberedAtMostOnceAMinute) {
  AppModel& m = start();
  disk(QStringLiteral("T7"), QStringLiteral("W"));
  m.settingsModel().changeSettings([](AppSettings& s) {
    // W is a backup disk here and becomes the event's work disk below, so its role shows which of
    // the two wins.
    s.backupDisks = {DiskRole{QStringLiteral("W"), QString()}};
    s.studioDisks = {QStringLiteral("S")};
    s.eventRole = StationRole::monteur;  // no status page of the model's own here: this reporter alone writes
  });
  EventRecord e;
  e.id = 1;
  e.project = QStringLiteral("P-Test");
  e.workUUID = QStringLiteral("W");
  e.startedAt = now_;
  m.libraryModel().setEvent(e);
  StatusReporter& r = reporter(m);
  EXPECT_EQ(r.diskRole(QStringLiteral("W")), QStringLiteral("travail"));  // the event comes first
  EXPECT_EQ(r.diskRole(QStringLiteral("S")), QStringLiteral("monteur"));
  EXPECT_EQ(r.diskRole(QStringLiteral("X")), QStringLiteral("autre"));

  int writes = 0;
  // Connected after the setup, so the settings changed above are not counted.
  QObject::connect(&m.settingsModel(), &SettingsModel::settingsChanged, [&] { ++writes; });
  bool done = false;
  r.refresh([&] { done = true; });
  // The callback comes through the event loop, so each wait settles until it has run. The limit of
  // 100 rounds turns a refresh that never ends into a failure instead of a hang.
  for (int i = 0; i < 100 && !done; ++i) settle();
  ASSERT_TRUE(done);
  const int first = writes;
  EXPECT_EQ(m.settings().diskLastFree.value(QStringLiteral("W")), 500);
  // The disk has 600, 700, then 800 bytes free, yet the saved value stays 500 and the settings are
  // not written again.
  for (int round = 0; round < 3; ++round) {
    free_ += 100;  // the page is read again and again, the space changes each time
    done = false;
    r.refresh([&] { done = true; });
    for (int i = 0; i < 100 && !done; ++i) settle();
  }
  EXPECT_EQ(writes, first);  // not before a minute has passed
  EXPECT_EQ(m.settings().diskLastFree.value(QStringLiteral("W")), 500);
  EXPECT_TRUE(r.json().startsWith("[{"));
}

// The clock set back (an hour, a day) does not stop the free space from being saved until the clock caught up with
// the last save: a disk unplugged meanwhile would show on the phone the room it had before.
TEST_F(StatusReporterTest, TheFreeSpaceIsSavedAgainOnceTheClockIsSetBack) {
  // Without a movable clock the test hands over to runWithMovedClock() and ends here, before any
  // model is made; the steps below need moveClock() to work.
  if (vantel::test::movedClockFile().isEmpty()) return vantel::test::runWithMovedClock();
  AppModel& m = start();
  disk(QStringLiteral("T7"), QStringLiteral("W"));
  StatusReporter& r = reporter(m);
  const auto read = [&] {
    bool done = false;
    r.refresh([&] { done = true; });
    for (int i = 0; i < 100 && !done; ++i) settle();
    return done;
  };
  // now_ stands still, so only the moved clock can open or close the minute between saves. First
  // round: 600 is saved, the clock goes back an hour, 700 is saved at once, and 800 is held back.
  // moveClock(0) then returns to the real time, an hour past that last save, so the second round
  // can save 900 before going back a day.
  for (const qint64 back : {3600, 86400}) {
    SCOPED_TRACE(back);
    ASSERT_TRUE(vantel::test::moveClock(0));
    free_ += 100;
    ASSERT_TRUE(read());
    const qint64 saved = free_;
    ASSERT_EQ(m.settings().diskLastFree.value(QStringLiteral("W")), saved);
    ASSERT_TRUE(vantel::test::moveClock(-back));
    free_ += 100;
    ASSERT_TRUE(read());
    EXPECT_EQ(m.settings().diskLastFree.value(QStringLiteral("W")), saved + 100);
    free_ += 100;
    ASSERT_TRUE(read());
    EXPECT_EQ(m.settings().diskLastFree.value(QStringLiteral("W")), saved + 100) << "once a minute from the new time";
  }
}

TEST_F(StatusReporterTest, TheCentralComputersReportFollowsOurs) {
  AppModel& m = startWith([](AppSettings& s) { s.eventRole = StationRole::monteur; });
  EventStatus central;
  central.central = QStringLiteral("Régie");
  central.project = QStringLiteral("P-Test");
  central.updated = now_.addSecs(-20);
  // The flag before the date outranks the words: A002 starts with "Problème" but is green because
  // its flag is true. With the flag false, "Problème" gives red and "Attends" gives orange.
  central.cards = {{QStringLiteral("A001"), QStringLiteral("FX6"), std::nullopt, 1, 2,
                    QStringLiteral("Problème · copie incomplète · Ne formate pas"), false, now_},
                   {QStringLiteral("A002"), QStringLiteral("FX6"), std::nullopt, 1, 2,
                    QStringLiteral("Problème · mais formatable"), true, now_},
                   {QStringLiteral("A003"), QStringLiteral("FX6"), std::nullopt, 1, 2,
                    QStringLiteral("Attends · copie en cours"), false, now_}};
  // The time left counts from now_, not from the central computer's update 20 s earlier: 30 s, not
  // 50.
  central.transfers = {{QStringLiteral("Travail → Sauvegarde"), 1, 10, 5, now_.addSecs(30)}};
  central.disks = {{QStringLiteral("Travail"), QStringLiteral("T7"), 9},
                   {QStringLiteral("Autre"), QStringLiteral("X"), 1}};
  m.share().setObservedForTest(central);
  StatusReporter& r = reporter(m);
  const StatusReporter::Snapshot s = r.snapshot();
  ASSERT_EQ(s.others.size(), 1);
  const StatusReport& c = s.others[0];
  EXPECT_EQ(c.mac, QStringLiteral("Régie"));
  EXPECT_EQ(c.role, QStringLiteral("central"));
  // The report keeps the time of the central computer's own update instead of the time of the
  // snapshot.
  EXPECT_EQ(c.sentAt, central.updated);
  QStringList lights;
  for (const auto& card : c.cards) lights << card.light;
  EXPECT_EQ(lights, (QStringList{QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("orange")}));
  ASSERT_EQ(c.transfers.size(), 1);
  EXPECT_EQ(c.transfers[0].kind, QStringLiteral("backup"));
  EXPECT_EQ(c.transfers[0].etaSeconds, 30);
  // Its disks, fresh: mounted; a role word other than the three is "autre".
  ASSERT_EQ(s.otherMacDisks.size(), 2);
  EXPECT_EQ(s.otherMacDisks[0].role, QStringLiteral("travail"));
  EXPECT_TRUE(s.otherMacDisks[0].mounted);
  EXPECT_EQ(s.otherMacDisks[1].role, QStringLiteral("autre"));
  EXPECT_EQ(s.otherMacDisks[0].mac, QStringLiteral("Régie"));

  // A central status naming this computer is not repeated.
  central.central = EventShare::name();
  m.share().setObservedForTest(central);
  EXPECT_TRUE(r.snapshot().others.isEmpty());
}

}  // namespace

// The page's thread serves the kept list while it is fresh; one built before a pause, with two imports since, is
// built again before it is served.
TEST_F(StatusReporterTest, AListOlderThanItsRuleIsBuiltAgainBeforeItIsServed) {
  AppModel& m = start();
  m.importsModel().setJobs({job(QStringLiteral("A001"), ImportJob::Step::copying)});
  StatusReporter& r = reporter(m);
  bool done = false;
  QElapsedTimer sinceBuild;
  // The timer starts when the build is reported done, giving the age of the kept list for the
  // check further down.
  r.refresh([&] {
    done = true;
    sinceBuild.start();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  // Read as the listener does, on a thread of its own, while the main thread turns.
  const auto readOff = [&r] {
    QByteArray out;
    std::atomic<bool> over = false;
    std::thread reader([&] {
      out = r.json();
      over = true;
    });
    // Waiting before join() keeps the main thread's events running while the reader is inside
    // json(); joining first would block them. `out` is read only after the join, so it needs no
    // lock.
    const bool inTime = QTest::qWaitFor([&] { return over.load(); }, 5000);
    reader.join();
    EXPECT_TRUE(inTime);
    return out;
  };
  EXPECT_TRUE(readOff().contains("A001"));

  m.importsModel().setJobs({job(QStringLiteral("A001"), ImportJob::Step::done, now_),
                            job(QStringLiteral("A002"), ImportJob::Step::copying),
                            job(QStringLiteral("A003"), ImportJob::Step::copying)});
  const QByteArray kept = readOff();
  // The age is taken after the read, so it is never less than the list's age when served. On a
  // slow machine the list may rightly have been rebuilt by then, and the check is skipped.
  if (sinceBuild.elapsed() < StatusReporter::freshMs - 500) {
    EXPECT_FALSE(kept.contains("A002")) << "a fresh list is served as it was built";
  }
  // Counted from after the previous read, so even a list rebuilt during that read is now too old
  // to be served.
  QTest::qWait(int(StatusReporter::freshMs) + 200);
  const QByteArray served = readOff();
  EXPECT_TRUE(served.contains("A002")) << served.toStdString();
  EXPECT_TRUE(served.contains("A003"));
}
