#include "core/schedule/heartbeat.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimeZone>

namespace {
const QDateTime t0(QDate(2025, 6, 14), QTime(9, 0), QTimeZone::utc());
QDateTime at(double seconds) { return t0.addMSecs(qint64(seconds * 1000)); }
}  // namespace

TEST(Heartbeat, JobsRunAtTheFirstTickAfterTheirPeriodLessHalfASecond) {
  const struct {
    double period;
    QList<double> ticks;
    QList<double> runs;
  } cases[] = {
      // A minute's job on a 5 s step: 59.5 s after registration, then 59.5 s after that tick.
      {60, {5, 55, 59.4, 60, 65, 115, 119.4, 120}, {60, 120}},
      {60, {59.5, 119}, {59.5, 119}},
      // A 5 s job runs at every tick, even a little early.
      {5, {4.6, 9.2, 13.8, 18.4}, {4.6, 9.2, 13.8, 18.4}},
      // Shorter than the step: behaves like the step.
      {1, {5, 10}, {5, 10}},
      // The clock set back an hour: the jobs go on from the new time, not an hour later.
      {120, {125, 125 - 3600, 125 - 3600 + 60, 125 - 3600 + 120}, {125, 125 - 3600, 125 - 3600 + 120}},
      // Set forward: a job due runs at the next tick, once.
      {120, {125, 125 + 3600, 125 + 3600 + 60}, {125, 125 + 3600}},
  };
  for (const auto& c : cases) {
    Heartbeat h;
    QList<double> runs;
    double now = 0;
    h.every(c.period, QStringLiteral("job"), t0, [&] { runs.append(now); });
    for (double tick : c.ticks) {
      now = tick;
      h.tick(at(tick));
    }
    EXPECT_EQ(runs, c.runs) << c.period;
  }
}

TEST(Heartbeat, RegistrationOrderAndReplacement) {
  Heartbeat h;
  QStringList ran;
  h.every(10, QStringLiteral("A"), t0, [&] { ran << QStringLiteral("A1"); });
  h.every(10, QStringLiteral("B"), t0, [&] { ran << QStringLiteral("B"); });
  h.every(30, QStringLiteral("A"), at(5), [&] { ran << QStringLiteral("A2"); });
  ASSERT_EQ(h.jobs().size(), 2);
  EXPECT_EQ(h.jobs()[0].name, QStringLiteral("B"));
  EXPECT_EQ(h.jobs()[1].name, QStringLiteral("A"));
  h.tick(at(10));
  h.tick(at(34.5));
  EXPECT_EQ(ran, (QStringList{QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("A2")}));
  h.remove(QStringLiteral("never registered"));
  EXPECT_EQ(h.jobs().size(), 2);
}

TEST(Heartbeat, ActionsThatChangeTheListDuringATick) {
  Heartbeat h;
  QStringList ran;
  h.every(5, QStringLiteral("first"), t0, [&] {
    ran << QStringLiteral("first");
    h.remove(QStringLiteral("second"));
    h.remove(QStringLiteral("third"));
    h.every(5, QStringLiteral("added"), at(5), [&] { ran << QStringLiteral("added"); });
  });
  h.every(5, QStringLiteral("second"), t0, [&] { ran << QStringLiteral("second"); });
  h.every(5, QStringLiteral("third"), t0, [&] { ran << QStringLiteral("third"); });
  h.tick(at(5));
  // The removed jobs never run, the list is never read past its end, the added job waits for its period.
  EXPECT_EQ(ran, QStringList{QStringLiteral("first")});
  h.tick(at(10));
  EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("first"), QStringLiteral("added")}));
}

TEST(Heartbeat, StartsOnceOnTheMainThread) {
  Heartbeat h;
  int runs = 0;
  h.every(0, QStringLiteral("fast"), QDateTime::currentDateTimeUtc(), [&] { ++runs; });
  h.start(0.05);
  h.start(10);  // a second start keeps the first timer and its step
  // Three runs take 150 ms on the first step. A coarse timer fires at most 5 % early, so on a 10 s step not even
  // one run could come within 9 s.
  QElapsedTimer clock;
  clock.start();
  while (runs < 3 && clock.elapsed() < 9000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_GE(runs, 3) << "the second start changed the step";
}
