#include "app/event/journal_days.h"

#include <gtest/gtest.h>

namespace {

EventLogEntry line(const QDateTime& at, const char* text) {
  return {QUuid::createUuid(), at.toUTC(), QString::fromUtf8(text), 0};
}

TEST(JournalDays, LinesAroundMidnightFallIntoTwoDaysTheLaterOnTop) {
  const QDateTime midnight(QDate(2026, 5, 2), QTime(0, 0));
  const QList<EventLogEntry> log{line(midnight.addSecs(-3600), "a"), line(midnight.addSecs(-60), "b"),
                                 line(midnight.addSecs(60), "c"), line(midnight.addSecs(120), "d")};
  const auto days = journalDays(log);
  ASSERT_EQ(days.size(), 2);
  EXPECT_EQ(days[0].day, QDate(2026, 5, 2));
  EXPECT_EQ(days[0].lines, (QList<EventLogEntry>{log[3], log[2]}));
  EXPECT_EQ(days[1].day, QDate(2026, 5, 1));
  EXPECT_EQ(days[1].lines, (QList<EventLogEntry>{log[1], log[0]}));
  EXPECT_TRUE(journalDays({}).isEmpty());
}

}  // namespace
