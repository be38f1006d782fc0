/*
 * Checks how journal lines are grouped by local day, latest day and latest line first, and which
 * computer's journal a station shows for its role. The choice depends on the role, on whether the
 * central's status is held and on the station's own log.
 */
#include "app/event/journal_days.h"

#include <gtest/gtest.h>

namespace {

EventLogEntry line(const QDateTime& at, const char* text) {
  // The time is stored in UTC though the day is a local one, so grouping has to convert back; the
  // UTC date would split these lines wrongly in many zones.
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

// A station without the central computer's status shows its own journal (none when it is empty); no other role
// shows another computer's.
TEST(JournalDays, OnlyAStationHoldingTheCentralsStatusShowsTheCentralsJournal) {
  const QList<EventLogEntry> own{{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QStringLiteral("ici"), 0}};
  EventStatus central;
  // The two journals differ in text, so showing the wrong one cannot pass unnoticed.
  central.log = {{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QStringLiteral("là-bas"), 0}};
  EXPECT_EQ(shownJournal(StationRole::monteur, std::nullopt, own), own);
  EXPECT_TRUE(shownJournal(StationRole::monteur, std::nullopt, {}).isEmpty());
  EXPECT_EQ(shownJournal(StationRole::monteur, central, own), central.log);
  for (StationRole role : {StationRole::central, StationRole::seul, StationRole::stationArchive})
    EXPECT_EQ(shownJournal(role, central, own), own);
}

}  // namespace
