// The facts the health section gathers: archive disks due for a re-read and today's errors in the log.
#include "app/diskmap/health_facts.h"

#include <gtest/gtest.h>

#include <QTimeZone>

TEST(HealthFacts, ArchiveDisksDueAt182Days) {
  const QDateTime now(QDate(2026, 12, 27), QTime(12, 0), QTimeZone::utc());
  AppSettings s;
  s.archiveDisks = {{QStringLiteral("old"), QString()},
                    {QStringLiteral("recent"), QString()},
                    {QStringLiteral("never"), QString()}};
  s.diskChecked.insert(QStringLiteral("old"), now.addSecs(-HealthFacts::recheckSeconds));
  s.diskChecked.insert(QStringLiteral("recent"), now.addDays(-181));
  s.diskChecked.insert(QStringLiteral("backup"), now.addDays(-400));  // no archive role: not counted
  EXPECT_EQ(HealthFacts::archivesToCheck(s, now), 2);
  const HealthReport::Input in = HealthFacts::input(s, now, 3);
  EXPECT_EQ(in.archivesToCheck, 2);
  EXPECT_EQ(in.errorsToday, 3);
  EXPECT_EQ(in.backupFolders, 0);
  EXPECT_FALSE(in.teamConnected);
}

// A disk checked while the clock ran years ahead is counted as to re-read, as its reminder says.
TEST(HealthFacts, AnArchiveCheckedByAClockYearsAheadIsToCheck) {
  const QDateTime now(QDate(2027, 3, 1), QTime(8, 0), QTimeZone::utc());
  AppSettings s;
  s.archiveDisks = {{QStringLiteral("ahead"), QString()}, {QStringLiteral("hour"), QString()}};
  s.diskChecked.insert(QStringLiteral("ahead"), QDateTime(QDate(2080, 6, 1), QTime(10, 0), QTimeZone::utc()));
  s.diskChecked.insert(QStringLiteral("hour"), now.addSecs(3600));
  EXPECT_EQ(HealthFacts::archivesToCheck(s, now), 1);
}

// Stamps and the day compared are both UTC: 00:30 in a zone two hours ahead is still yesterday.
TEST(HealthFacts, ErrorsOfTheUTCDay) {
  const QString log = QStringLiteral(
      "2026-12-26T22:30:00Z Vignette a.mov : illisible\n"
      "2026-12-27T08:00:00Z Affiché : Le disque est plein.\n"
      "\n"
      "2026-12-27T09:00:00Z Vérification WD : P/a.mov\n");
  const QDateTime morning(QDate(2026, 12, 27), QTime(0, 30), QTimeZone(2 * 3600));
  EXPECT_EQ(HealthFacts::errorsToday(log, morning), 1);  // 2026-12-26 in UTC
  const QDateTime later(QDate(2026, 12, 27), QTime(12, 0), QTimeZone(2 * 3600));
  EXPECT_EQ(HealthFacts::errorsToday(log, later), 2);
  EXPECT_EQ(HealthFacts::errorsToday(QString(), later), 0);
}
