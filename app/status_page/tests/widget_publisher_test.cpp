/*
 * Drives a WidgetPublisher over real application models and checks the snapshots it hands out.
 * Each test puts jobs or an event into the models, moves a hand-set clock, calls publish and reads
 * what the save callback collected. The first test covers when a snapshot is written; the others
 * cover what it says for ended jobs, for an event and for a station, including how the level is
 * reached.
 */
#include "app/status_page/widget_publisher.h"

#include "app/cards/import_job.h"
#include "app/event/event_share.h"
#include "app/root/tests/model_fixture.h"
#include "core/schedule/heartbeat.h"

#include <gtest/gtest.h>

namespace {

// The clock and the list of snapshots belong to the fixture, so no test waits for real time or
// reads a saved file.
class WidgetPublisherTest : public ModelTest {
 protected:
  // The callbacks capture the fixture and read the clock at each call, so a test can move the time
  // after the publisher is built. A second call replaces the first publisher.
  WidgetPublisher& publisher(AppModel& m) {
    WidgetPublisher::Services s;
    s.now = [this] { return now_; };
    s.save = [this](const WidgetSnapshot& snap) { written_.append(snap); };
    publisher_ =
        std::make_unique<WidgetPublisher>(WidgetPublisher::Parts{m.settingsModel(), m.libraryModel(), m.cardsModel(),
                                                                 m.projectsModel(), m.importsModel(), m.disksModel(),
                                                                 m.events(), m.share()},
                                          std::move(s));
    return *publisher_;
  }

  // One tick at `seconds` after the start.
  void tick(WidgetPublisher& p, int seconds) {
    // Seconds count from the start, not from the previous tick. The clock is set before publish,
    // which would otherwise see the earlier time.
    now_ = start_.addSecs(seconds);
    p.publish();
    settle();
  }

  static ImportJob job(const QString& title, ImportJob::Step step) {
    ImportJob j;
    j.title = title;
    j.project = QStringLiteral("P-Test");
    j.step = step;
    return j;
  }

  const QDateTime start_ = QDateTime::fromString(QStringLiteral("2024-06-01T10:00:00Z"), Qt::ISODate);
  // Initialised from the member above, so the two must stay in this order.
  QDateTime now_ = start_;
  QList<WidgetSnapshot> written_;
  // Declared last, so it is destroyed before the clock and the list its callbacks use.
  std::unique_ptr<WidgetPublisher> publisher_;
};

TEST_F(WidgetPublisherTest, WritesOnAChangeOrAfter60SecondsIdleAnd15DuringAnImport) {
  AppModel& m = start();
  WidgetPublisher& p = publisher(m);
  tick(p, 0);
  ASSERT_EQ(written_.size(), 1);  // the first publication always writes
  EXPECT_EQ(written_[0].headline, QStringLiteral("Rien en cours"));
  tick(p, 5);
  tick(p, 59);
  EXPECT_EQ(written_.size(), 1);
  // Nothing changed since the write at 0, so only the full 60 seconds bring this one; 59 was not
  // enough.
  tick(p, 60);
  ASSERT_EQ(written_.size(), 2);
  EXPECT_EQ(written_[1].updated, start_.addSecs(60));

  // An import whose progress alone moves: every 15 seconds, not every 5.
  ImportJob copying = job(QStringLiteral("A001"), ImportJob::Step::copying);
  CopyProgress progress;
  progress.bytesTotal = 100;
  copying.progress = progress;
  m.importsModel().setJobs({copying});
  tick(p, 61);
  ASSERT_EQ(written_.size(), 3);  // a new headline
  EXPECT_EQ(written_[2].headline, QStringLiteral("Copie en cours"));
  // A copy at 0 of 100 bytes has a progress of zero, which differs from having none.
  EXPECT_EQ(written_[2].progress, 0.0);
  for (int t = 66; t <= 76; t += 5) {
    // The model was given a copy of the job, so each change has to be set again. The ticks fall at
    // 66, 71 and 76 with 10, 20 and 30 bytes done; only the last writes, hence 0.3.
    copying.progress->bytesDone += 10;
    m.importsModel().setJobs({copying});
    tick(p, t);
  }
  EXPECT_EQ(written_.size(), 4);  // at 76, 15 seconds after 61
  EXPECT_DOUBLE_EQ(*written_[3].progress, 0.3);
  EXPECT_EQ(written_[3].progressLabel, QStringLiteral("A001"));

  // An end time already past: still "~1 min".
  copying.progress->finishAt = start_;
  m.importsModel().setJobs({copying});
  // Only 4 seconds after the write at 76: the new headline brings this one, not the delay.
  tick(p, 80);
  EXPECT_EQ(written_.last().headline, QStringLiteral("Copie en cours · encore ~1 min"));
}

TEST_F(WidgetPublisherTest, EndedJobsAreLinesAndTheirWorstLevelIsTheSnapshots) {
  AppModel& m = start();
  ImportJob failed = job(QStringLiteral("A001"), ImportJob::Step::failed);
  ImportJob single = job(QStringLiteral("B001"), ImportJob::Step::done);
  single.formatable = true;
  single.singleCopy = true;
  ImportJob fine = job(QStringLiteral("C001"), ImportJob::Step::done);
  fine.formatable = true;
  m.importsModel().setJobs({failed, single, fine});
  WidgetPublisher& p = publisher(m);
  tick(p, 0);
  ASSERT_EQ(written_.size(), 1);
  const WidgetSnapshot& s = written_[0];
  ASSERT_EQ(s.lines.size(), 3);
  EXPECT_EQ(s.lines[0], (WidgetSnapshot::Line{QStringLiteral("A001 : arrêté"), 2}));
  EXPECT_EQ(s.lines[1], (WidgetSnapshot::Line{QStringLiteral("B001 : formatable · une seule copie"), 1}));
  EXPECT_EQ(s.lines[2], (WidgetSnapshot::Line{QStringLiteral("C001 : formatable"), 0}));
  // The highest of the line levels 2, 1 and 0.
  EXPECT_EQ(s.level, 2);
  EXPECT_FALSE(s.event);
}

// A finished import whose card, still plugged in, was rewritten since: the desktop's widget no longer says it
// formatable.
TEST_F(WidgetPublisherTest, AJobWhoseCardHoldsAFileNotSavedSinceIsNotSaidFormatable) {
  AppModel& m = start();
  ImportJob changed = job(QStringLiteral("D001"), ImportJob::Step::done);
  changed.formatable = true;
  // This outweighs the formatable flag set above: the line changes and its level goes from 0 to 1.
  changed.cardUnsavedSince = true;
  m.importsModel().setJobs({changed});
  WidgetPublisher& p = publisher(m);
  tick(p, 0);
  ASSERT_EQ(written_.size(), 1);
  const WidgetSnapshot& s = written_[0];
  ASSERT_EQ(s.lines.size(), 1);
  EXPECT_EQ(s.lines[0], (WidgetSnapshot::Line{QStringLiteral("D001 : carte plus entièrement sauvegardée"), 1}));
  EXPECT_EQ(s.level, 1);
}

TEST_F(WidgetPublisherTest, TheEventFormSaysTheBackupDiskFirst) {
  AppModel& m = start();
  EventRecord e;
  e.id = 1;
  e.project = QStringLiteral("P-Test");
  e.workUUID = QStringLiteral("W");
  e.mirrorUUID = QStringLiteral("M");  // not mounted
  e.startedAt = start_;
  m.libraryModel().setEvent(e);
  WidgetPublisher& p = publisher(m);
  tick(p, 0);
  ASSERT_EQ(written_.size(), 1);
  const WidgetSnapshot& s = written_[0];
  EXPECT_TRUE(s.event);
  EXPECT_EQ(s.title, QStringLiteral("Événement · P-Test"));
  EXPECT_EQ(s.headline, QStringLiteral("Sauvegarde débranchée"));
  // The unplugged backup alone gives this level, as the card line below is at 0.
  EXPECT_EQ(s.level, 2);
  ASSERT_FALSE(s.lines.isEmpty());
  EXPECT_EQ(s.lines[0], (WidgetSnapshot::Line{QStringLiteral("0 carte(s) · 0 formatable(s)"), 0}));
  EXPECT_FALSE(s.progress);
}

TEST_F(WidgetPublisherTest, TheStationFormWaitsForTheCentral) {
  AppModel& m = startWith([](AppSettings& s) { s.eventRole = StationRole::monteur; });
  EventRecord e;
  e.id = 1;
  e.project = QStringLiteral("P-Test");
  e.workUUID = QStringLiteral("W");
  e.startedAt = start_;
  m.libraryModel().setEvent(e);
  WidgetPublisher& p = publisher(m);
  tick(p, 0);
  ASSERT_EQ(written_.size(), 1);
  EXPECT_EQ(written_[0].title, QStringLiteral("Poste · P-Test"));
  EXPECT_EQ(written_[0].headline, QStringLiteral("En attente de l'ordinateur central"));
  EXPECT_EQ(written_[0].level, 1);
  // No disk is listed here, although the event names a work disk.
  EXPECT_TRUE(written_[0].disks.isEmpty());
}

}  // namespace
