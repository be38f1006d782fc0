/*
 * Checks which notice a copy job's progress gives at a fixed moment, and when a planned copy is
 * expected to end. The notice tests build a job with job(), pass it to ProgressNotices::next and
 * look at the optional notice and at the flags that next sets on the job itself. Those flags carry
 * over from call to call, so the order of calls on one job decides the result.
 */
#include "app/import/progress_notices.h"

#include <gtest/gtest.h>

namespace {

const QDateTime now = QDateTime(QDate(2025, 6, 14), QTime(9, 30), Qt::UTC);

// Without secondsLeft, finishAt stays unset, as for a copy with no estimate yet.
ImportJob job(qint64 done, qint64 total, std::optional<qint64> secondsLeft) {
  ImportJob j;
  j.title = QStringLiteral("A001 · FX6 → P-Mariage");
  CopyProgress p;
  p.bytesDone = done;
  p.bytesTotal = total;
  if (secondsLeft) p.finishAt = now.addSecs(*secondsLeft);
  j.progress = p;
  return j;
}

TEST(ProgressNotices, StartNoticeOnlyPastThreePercentAndWithAFinishTime) {
  // With a total of 10,000, 300 bytes is exactly 3 % and gives nothing; 301 is 3.01 % and gives
  // the notice, but only when a finish time is known.
  struct Case {
    qint64 done;
    std::optional<qint64> left;
    bool notice;
  } cases[] = {{300, 3600, false}, {301, 3600, true}, {301, std::nullopt, false}, {0, 3600, false}};
  for (const Case& c : cases) {
    ImportJob j = job(c.done, 10'000, c.left);
    const auto notice = ProgressNotices::next(j, now);
    EXPECT_EQ(notice.has_value(), c.notice) << c.done;
    EXPECT_EQ(j.startNotified, c.notice);
    if (notice) {
      EXPECT_EQ(notice->title, QStringLiteral("Copie en cours · A001 · FX6 → P-Mariage"));
      EXPECT_EQ(notice->body, QStringLiteral("Fin vers ") + ProgressNotices::shortTime(now.addSecs(3600)) +
                                  QStringLiteral(". Tu seras prévenu quand la carte sera vérifiée."));
      EXPECT_FALSE(notice->category);
    }
  }
}

TEST(ProgressNotices, HalfWayNoticeNeedsMoreThanThreeMinutesLeft) {
  for (const auto& [left, expected] : {std::pair{181, true}, std::pair{180, false}}) {
    ImportJob j = job(5'000, 10'000, left);
    // At 50 % the start notice is due too and would come first, so it is marked as already given.
    j.startNotified = true;
    const auto notice = ProgressNotices::next(j, now);
    ASSERT_EQ(notice.has_value(), expected) << left;
    EXPECT_EQ(j.halfNotified, expected);
    if (notice) {
      EXPECT_EQ(notice->title, QStringLiteral("À mi-chemin · A001 · FX6 → P-Mariage"));
      EXPECT_EQ(notice->body,
                QStringLiteral("Fin vers ") + ProgressNotices::shortTime(now.addSecs(left)) + QStringLiteral("."));
    }
  }
}

TEST(ProgressNotices, OneNoticePerReportAndEachOnlyOnce) {
  // A first report already past half-way gives the start notice; the half-way one waits for the next report.
  ImportJob j = job(6'000, 10'000, 3600);
  EXPECT_EQ(ProgressNotices::next(j, now)->title.left(14), QStringLiteral("Copie en cours"));
  EXPECT_FALSE(j.halfNotified);
  EXPECT_EQ(ProgressNotices::next(j, now)->title.left(11), QStringLiteral("À mi-chemin"));
  EXPECT_FALSE(ProgressNotices::next(j, now));
  // Still an hour left at 90 %, so only the two flags hold a further notice back.
  j.progress->bytesDone = 9'000;
  EXPECT_FALSE(ProgressNotices::next(j, now));
}

TEST(ProgressNotices, NoTotalOrNoProgressGivesNothing) {
  // The finish time is set, so the zero total alone must prevent a notice.
  ImportJob j = job(0, 0, 3600);
  EXPECT_FALSE(ProgressNotices::next(j, now));
  j.progress.reset();
  EXPECT_FALSE(ProgressNotices::next(j, now));
}

TEST(ProgressNotices, FinishEstimateFromTheLastMeasuredRate) {
  IngestPlan plan{
      *ProjectName::existingFolder(QStringLiteral("P-Demo")), QStringLiteral("FX6"), {}, {}, 1'000'000'000, {}};
  EXPECT_FALSE(ProgressNotices::estimatedFinish(plan, std::nullopt, false, now));
  EXPECT_FALSE(ProgressNotices::estimatedFinish(plan, 0.0, false, now));
  EXPECT_FALSE(ProgressNotices::estimatedFinish(plan, -5.0, true, now));
  // 1,000,000,000 at 100,000,000 a second takes 10 seconds; the flag raises the expected estimate
  // from two such spans to three.
  EXPECT_EQ(ProgressNotices::estimatedFinish(plan, 100'000'000.0, false, now), now.addSecs(20));
  EXPECT_EQ(ProgressNotices::estimatedFinish(plan, 100'000'000.0, true, now), now.addSecs(30));
}

}  // namespace
