#include "core/ingest/copy_progress.h"
#include "core/copy/progress_reporter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimeZone>

#include <cmath>
#include <optional>

namespace {
QDateTime t0() { return QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()); }
}  // namespace

TEST(CopyError, FrenchDescriptions) {
  EXPECT_EQ(CopyError::destinationFailed(QStringLiteral("RUSH-A"), QStringLiteral("copie non identique")).description(),
            QStringLiteral("RUSH-A débranché ou inaccessible (copie non identique)"));
  EXPECT_EQ(
      CopyError::sourceUnreadable(QStringLiteral("DCIM/C0001.MP4"), QStringLiteral("Input/output error")).description(),
      QStringLiteral("Impossible de lire DCIM/C0001.MP4 sur la carte (Input/output error)"));
  const struct {
    qint64 needed, available;
    const char* text;
  } space[] = {
      {1'234'567'890, 999'999'999, "il faut 1 Go (marge comprise), il reste 0 Go."},
      {9'999'999'999, 0, "il faut 9 Go (marge comprise), il reste 0 Go."},
      {2'000'000'000'000, 1'500'000'000'000, "il faut 2000 Go (marge comprise), il reste 1500 Go."},
      {3'050'000'000, 3'000'000'000, "il faut 3,05 Go (marge comprise), il reste 3 Go."},
      {10'500'000'000, 10'200'000'000, "il faut 10,5 Go (marge comprise), il reste 10,2 Go."},
      // A small disk reads in Mo or Ko, never « il faut 0,1 Go …, il reste 0 Go ».
      {23'700'000, 9'600'000, "il faut 23,7 Mo (marge comprise), il reste 9,6 Mo."},
      {412'000'000, 380'000'000, "il faut 412 Mo (marge comprise), il reste 380 Mo."},
      {450'000'000, 30'000'000, "il faut 450 Mo (marge comprise), il reste 30 Mo."},
      {12'000, 500, "il faut 12 Ko (marge comprise), il reste 500 octets."},
      // Sizes that round to the same text would hide the shortfall: the exact octets.
      {400'000'001, 400'000'000,
       "il faut 400\u202f000\u202f001 octets (marge comprise), il reste 400\u202f000\u202f000 octets."},
  };
  for (const auto& c : space) {
    const CopyError e =
        CopyError::notEnoughSpace(QStringLiteral("BACKUP"), QStringLiteral("U-1"), c.needed, c.available);
    EXPECT_EQ(e.description(), QStringLiteral("Pas assez de place sur BACKUP : ") + QString::fromUtf8(c.text) +
                                   QStringLiteral(" La copie n'a pas commencé, rien n'a été écrit."));
    EXPECT_EQ(e.uuid(), QStringLiteral("U-1"));
    EXPECT_EQ(e.kind(), CopyError::Kind::notEnoughSpace);
  }
  EXPECT_STREQ(CopyError::destinationFailed(QStringLiteral("é"), QStringLiteral("x")).what(),
               "é débranché ou inaccessible (x)");
}

TEST(ETAEstimator, SpeedAndFinish) {
  ETAEstimator e;
  EXPECT_EQ(e.bytesPerSecond(), 0);
  e.add(100, t0());
  EXPECT_EQ(e.bytesPerSecond(), 0);
  EXPECT_FALSE(e.finishDate(1000, t0()).has_value());
  e.add(300, t0().addSecs(2));
  EXPECT_DOUBLE_EQ(e.bytesPerSecond(), 150);  // the first sample's bytes are left out
  EXPECT_EQ(e.finishDate(0, t0().addSecs(5)), t0().addSecs(5));
  EXPECT_EQ(e.finishDate(300, t0().addSecs(5)), t0().addSecs(7));
}

TEST(ETAEstimator, SamplesAtTheSameInstantGiveNoSpeed) {
  ETAEstimator e;
  e.add(100, t0());
  e.add(100, t0());
  EXPECT_EQ(e.bytesPerSecond(), 0);
  EXPECT_FALSE(e.finishDate(1, t0()).has_value());
}

// The computer's clock set back by an hour: the speed is measured again on the new clock at once, not after the hour.
TEST(ETAEstimator, TheClockSetBackMeasuresOnTheNewClock) {
  ETAEstimator e;
  for (int i = 0; i <= 10; ++i) e.add(100, t0().addSecs(i));
  const QDateTime back = t0().addSecs(10 - 3600);
  e.add(200, back);
  e.add(200, back.addSecs(1));
  e.add(200, back.addSecs(2));
  EXPECT_DOUBLE_EQ(e.bytesPerSecond(), 200);
  EXPECT_EQ(e.finishDate(400, back.addSecs(2)), back.addSecs(4));
}

TEST(ETAEstimator, WindowKeepsSamplesExactlyThirtySecondsOld) {
  ETAEstimator e;
  e.add(10, t0());
  e.add(20, t0().addMSecs(1));
  e.add(30, t0().addSecs(30));
  ASSERT_EQ(e.samples.size(), 3);
  e.add(40, t0().addMSecs(30'001));  // the first is now 30.001 s old
  ASSERT_EQ(e.samples.size(), 3);
  EXPECT_EQ(e.samples.first().bytes, 20);
  EXPECT_EQ(e.samples.last().bytes, 40);
}

TEST(ProgressReporter, FinishEstimateMovesAtMostEveryFiveSecondsByThirtyPercent) {
  QList<CopyProgress> seen;
  ProgressReporter r(1000, [&](const CopyProgress& p) { seen.append(p); });
  const auto file = std::optional<QString>(QStringLiteral("DCIM/C0001.MP4"));
  r.report(CopyProgress::Phase::copying(), file, 100, t0());
  EXPECT_FALSE(seen.last().finishAt.has_value());
  EXPECT_EQ(seen.last().bytesPerSecond, 0);
  r.report(CopyProgress::Phase::copying(), file, 100, t0().addSecs(1));  // 100 B/s, 800 left
  EXPECT_EQ(seen.last().finishAt, t0().addSecs(9));
  r.report(CopyProgress::Phase::copying(), file, 100, t0().addSecs(4));  // 3 s later: unchanged
  EXPECT_EQ(seen.last().finishAt, t0().addSecs(9));
  r.report(CopyProgress::Phase::copying(), file, 100, t0().addSecs(7));  // 6 s later: candidate t0+21, 30 % of 12 s
  EXPECT_EQ(seen.last().finishAt, t0().addMSecs(12'600));

  // No bytes: no sample, but a value with the current figures and the new phase.
  const double speed = seen.last().bytesPerSecond;
  r.report(CopyProgress::Phase::verifying(), file, 0, t0().addSecs(8));
  EXPECT_EQ(seen.size(), 5);
  EXPECT_EQ(seen.last().bytesPerSecond, speed);
  EXPECT_EQ(seen.last().bytesDone, 400);
  EXPECT_EQ(seen.last().bytesTotal, 1000);
  EXPECT_EQ(seen.last().phase, CopyProgress::Phase::verifying());
  EXPECT_EQ(seen.last().currentFile, file);
}

// A 2.1 GB card on two disks at 625 MB/s, its first file a 2 KB sidecar: 8 MiB blocks follow at the disk's pace.
// The finish time is the remaining bytes at the speed measured so far; a speed read over the sidecar alone (hours)
// never becomes the estimate that the 5-second hold then keeps on screen.
TEST(ProgressReporter, FinishIsTheRemainingBytesAtTheMeasuredSpeed) {
  constexpr qint64 cardBytes = 2'100'000'000;
  constexpr double speed = 625e6;
  constexpr qint64 block = qint64(8) * 1'048'576;
  QList<CopyProgress> seen;
  ProgressReporter r(cardBytes * 3, [&](const CopyProgress& p) { seen.append(p); });
  const auto at = [](double seconds) { return t0().addMSecs(qint64(std::llround(seconds * 1000))); };
  r.report(CopyProgress::Phase::copying(), QStringLiteral("C0001M01.XML"), 2000, at(0));
  r.report(CopyProgress::Phase::verifying(), QStringLiteral("C0001M01.XML"), 2000, at(0.014));
  r.report(CopyProgress::Phase::verifying(), QStringLiteral("C0001M01.XML"), 2000, at(0.015));
  const double start = 0.020;
  struct Point {
    double second;                   // a block reported then
    std::optional<double> finishAt;  // seconds after t0; none: no estimate yet
  };
  const double firstEstimate = [&] {
    const double done = 6000 + std::ceil((1.0 - start) * speed / block) * block;
    return 1.0 + (cardBytes * 3 - done) / speed;
  }();
  const Point points[] = {
      {0.05, std::nullopt},
      {0.5, std::nullopt},
      {1.0, firstEstimate},  // the first block a second after the first sample
      {4.0, firstEstimate},  // held for 5 seconds
  };
  double now = start;
  for (const Point& p : points) {
    while (now < p.second - 1e-9) {
      r.report(CopyProgress::Phase::copying(), QStringLiteral("C0002.MP4"), block, at(now));
      now += double(block) / speed;
    }
    r.report(CopyProgress::Phase::copying(), QStringLiteral("C0002.MP4"), block, at(now));
    now += double(block) / speed;
    SCOPED_TRACE(p.second);
    if (!p.finishAt) {
      EXPECT_FALSE(seen.last().finishAt.has_value());
      continue;
    }
    ASSERT_TRUE(seen.last().finishAt.has_value());
    // The speed measured includes the pause after the sidecar: a few per cent below the disk's.
    EXPECT_NEAR(t0().msecsTo(*seen.last().finishAt) / 1000.0, *p.finishAt, 0.05 * *p.finishAt);
  }
}

// A card of 10,000 small files reports several times per file: 300,000 reports over 30 seconds, ten a millisecond.
// The reporter keeps up with them (a speed sample per report, each pass over the window, took minutes), and its speed
// and finish time stay those of the bytes reported.
TEST(ProgressReporter, ThousandsOfReportsASecondKeepTheSpeedAndCostLittle) {
  constexpr int reports = 300'000;
  constexpr qint64 each = 1000;  // 10 reports a millisecond: 10 MB/s
  qint64 total = qint64(reports) * each * 2;
  CopyProgress last;
  ProgressReporter r(total, [&](const CopyProgress& p) { last = p; });
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < reports; ++i)
    r.report(CopyProgress::Phase::copying(), QStringLiteral("DSC%1.JPG").arg(i / 3), each, t0().addMSecs(i / 10));
  EXPECT_LT(clock.elapsed(), 10'000);
  EXPECT_EQ(last.bytesDone, qint64(reports) * each);
  EXPECT_NEAR(last.bytesPerSecond, 10e6, 0.02 * 10e6);
  ASSERT_TRUE(last.finishAt.has_value());
  // Half done after 30 s at 10 MB/s: about 30 s left, the estimate moving toward it by steps.
  EXPECT_NEAR(t0().msecsTo(*last.finishAt) / 1000.0, 60.0, 6.0);
}

// The computer's clock set back or forward by an hour during a copy (by hand, or by the network time after a wrong
// start): the speed and the finish time follow the copy on the new clock, neither frozen for the hour nor long past.
TEST(ProgressReporter, TheClockSetBackOrForwardKeepsTheFinishOnTheNewClock) {
  for (const qint64 jump : {-3600, 3600, -40, 40}) {
    SCOPED_TRACE(jump);
    CopyProgress last;
    ProgressReporter r(1'000'000, [&](const CopyProgress& p) { last = p; });
    QDateTime now = t0();
    for (int i = 0; i < 100; ++i, now = now.addMSecs(100))  // 10 s at 1000 B/s
      r.report(CopyProgress::Phase::copying(), QStringLiteral("C0001.MP4"), 100, now);
    now = now.addSecs(jump);
    for (int i = 0; i < 100; ++i, now = now.addMSecs(100))  // 10 s at 2000 B/s on the new clock
      r.report(CopyProgress::Phase::copying(), QStringLiteral("C0001.MP4"), 200, now);
    EXPECT_NEAR(last.bytesPerSecond, 2000, 100);
    ASSERT_TRUE(last.finishAt.has_value());
    const double left = double(1'000'000 - last.bytesDone) / 2000;
    EXPECT_NEAR(now.msecsTo(*last.finishAt) / 1000.0, left, 0.1 * left);
  }
}

// A resumed copy: 1 GB of a clip found already on the disks is checked in half a second (read back from the system's
// memory), then the rest goes at the disks' 100 MB/s. The bytes found count as done, never in the speed shown, nor
// in the finish time, whether the clip comes first or after files copied in this run.
TEST(ProgressReporter, BytesFoundAlreadyCopiedCountAsDoneNotInTheSpeed) {
  constexpr double speed = 100e6;
  constexpr qint64 block = 1'000'000;
  constexpr qint64 found = 1'000'000'000;
  const auto at = [](double seconds) { return t0().addMSecs(qint64(std::llround(seconds * 1000))); };
  for (const double copiedBefore : {0.0, 5.0}) {
    SCOPED_TRACE(copiedBefore);
    QList<CopyProgress> seen;
    const qint64 total = qint64(copiedBefore * speed) + found + 2'000'000'000;
    ProgressReporter r(total, [&](const CopyProgress& p) { seen.append(p); });
    double now = 0;
    qint64 moved = 0;
    const auto copyFor = [&](double seconds) {
      for (const double end = now + seconds; now < end - 1e-9; now += double(block) / speed) {
        r.report(CopyProgress::Phase::copying(), QStringLiteral("C0002.MP4"), block, at(now));
        moved += block;
      }
    };
    copyFor(copiedBefore);
    now += 0.5;
    r.carriedOver(CopyProgress::Phase::copying(), QStringLiteral("C0002.MP4"), found, at(now));
    EXPECT_EQ(seen.last().bytesDone, moved + found);
    copyFor(3.0);
    EXPECT_EQ(r.bytesDone(), moved + found);
    EXPECT_EQ(r.bytesCarriedOver(), found);
    for (const CopyProgress& p : seen) EXPECT_LE(p.bytesPerSecond, speed * 1.01) << p.bytesDone;
    EXPECT_NEAR(seen.last().bytesPerSecond, speed, 0.02 * speed);
    ASSERT_TRUE(seen.last().finishAt.has_value());
    // Not sooner than the remaining bytes at the disks' speed allow.
    const double left = double(total - r.bytesDone()) / speed;
    EXPECT_GE(at(now).msecsTo(*seen.last().finishAt) / 1000.0, 0.9 * left);
  }
}
