/*
 * Checks three small decisions of the import, each a function of its arguments alone: whether the
 * card may be ejected, whether to warn about low space, and whether an archive check is due. The
 * values lie on both sides of each limit, so a change from "less than" to "at most" shows up. The
 * current time and the free space are passed in, which keeps the results independent of the
 * machine.
 */
#include "core/ingest/archive_reminder.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/space_alert.h"
#include "core/ingest/station_rule.h"

#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

// Uses the target as the card path too, so one short name identifies a file in both the plan and
// the results.
PlannedCopy planned(const QString& target) {
  return PlannedCopy{CardFile{QStringLiteral("/card/") + target, target, 10, QDateTime(QDate(2024, 5, 1), QTime(9, 0)),
                              MediaKinds::kindForPath(target)},
                     target};
}

IngestPlan planOf(const QList<PlannedCopy>& copies) {
  return IngestPlan{*ProjectName::existingFolder(QStringLiteral("P-Test")),
                    QStringLiteral("FX6"),
                    copies,
                    {},
                    IngestPlan::sumOfSizes(copies),
                    {}};
}

// Builds its copy through planned, so a result for "a.mp4" matches the planned file of that name.
// The map goes from disk to whether the copy there was verified; a disk left out was not written
// to, which differs from false.
CopyResult result(const QString& target, QMap<QString, bool> verified) {
  return CopyResult(planned(target), 1, std::move(verified));
}

// Whole division drops the remainder, so 999999999 bytes read as "0 Go".
QString gigabytes(qint64 bytes) { return QString::number(bytes / 1000000000) + QStringLiteral(" Go"); }

}  // namespace

// Each planned file needs a verified copy on the archive, and a failure on any disk blocks the
// eject. In the first row b.mp4 has no entry for the backup and the card may still go, whereas a
// false there keeps it in. An empty plan never allows an eject.
TEST(StationRule, EjectOnlyWhenEveryPlannedFileIsOnTheArchiveAndNothingFailed) {
  const QString A = QStringLiteral("ARCH"), B = QStringLiteral("BACK");
  const IngestPlan two = planOf({planned(QStringLiteral("a.mp4")), planned(QStringLiteral("b.mp4"))});
  const struct {
    const char* name;
    IngestPlan plan;
    QList<CopyResult> results;
    bool eject;
  } cases[] = {
      {"all verified",
       two,
       {result(QStringLiteral("a.mp4"), {{A, true}, {B, true}}), result(QStringLiteral("b.mp4"), {{A, true}})},
       true},
      {"empty plan", planOf({}), {result(QStringLiteral("a.mp4"), {{A, true}})}, false},
      {"backup failed",
       two,
       {result(QStringLiteral("a.mp4"), {{A, true}, {B, false}}), result(QStringLiteral("b.mp4"), {{A, true}})},
       false},
      {"result outside the plan",
       two,
       {result(QStringLiteral("a.mp4"), {{A, true}}), result(QStringLiteral("c.mp4"), {{A, true}})},
       false},
      {"no result for a file", two, {result(QStringLiteral("a.mp4"), {{A, true}})}, false},
      {"verified elsewhere only",
       two,
       {result(QStringLiteral("a.mp4"), {{B, true}}), result(QStringLiteral("b.mp4"), {{A, true}})},
       false},
      {"archive failed",
       two,
       {result(QStringLiteral("a.mp4"), {{A, false}}), result(QStringLiteral("b.mp4"), {{A, true}})},
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(StationRule::canEject(c.plan, c.results, A), c.eject) << c.name;
}

// Two steps decide: the import has to fit with a margin of 5%, then what is left is compared with
// the threshold. For a need of 2000 the margin asks for 2100. What is left is free minus need
// without the margin: 201 - 1 = 200 Go equals the alert and stays quiet.
TEST(SpaceAlert, WarnsOnlyWhenTheImportFitsButLeavesLessThanTheAlert) {
  const qint64 G = 1000000000;
  const struct {
    qint64 free;
    qint64 need;
    int alert;
    bool warns;
  } cases[] = {
      {350 * G, 200 * G, 200, true},    // 150 Go left
      {2100, 2000, 1, true},            // free exactly need × 1.05: goes on to the threshold
      {2099, 2000, 1, false},           // one byte less: does not fit, the destination check speaks
      {201 * G, 1 * G, 200, false},     // remaining equal to the threshold
      {201 * G - 1, 1 * G, 200, true},  // one byte less
      {G, 0, 0, false},                 // an alert of 0 still means 1 Go
      {G - 1, 0, 0, true},
      {G - 1, 0, -3, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SpaceAlert::warning(c.free, c.need, c.alert, QStringLiteral("D"), gigabytes).has_value(), c.warns)
        << c.free << " " << c.need << " " << c.alert;

  EXPECT_EQ(SpaceAlert::warning(350 * G, 200 * G, 200, QStringLiteral("TRAVAIL-01"), gigabytes),
            QStringLiteral(
                "Il restera ~150 Go sur TRAVAIL-01, sous ton alerte de 200 Go. L'import se fait quand même ; "
                "prévois un autre disque."));
  EXPECT_EQ(SpaceAlert::warning(G - 1, 0, -3, QStringLiteral("D"), gigabytes),
            QStringLiteral("Il restera ~0 Go sur D, sous ton alerte de -3 Go. L'import se fait quand même ; "
                           "prévois un autre disque."));
}

// The limit is inclusive: exactly 182 days is due, one second less is not. No earlier check at all
// counts as due. UTC keeps a day at 24 hours, so a clock change can't shift the limit.
TEST(ArchiveReminder, DueAfter182Days) {
  const QDateTime now(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc());
  EXPECT_TRUE(ArchiveReminder::due(std::nullopt, now));
  EXPECT_TRUE(ArchiveReminder::due(now.addDays(-182), now));
  EXPECT_FALSE(ArchiveReminder::due(now.addDays(-182).addSecs(1), now));
  EXPECT_FALSE(ArchiveReminder::due(now.addDays(3), now));
  EXPECT_TRUE(ArchiveReminder::due(now.addYears(-2), now));
}

// A check dated further ahead than a whole interval was stamped by a clock far off (a wrong year, set right since):
// it no longer holds the reminder off until the clock reaches that date.
TEST(ArchiveReminder, ACheckDatedFarAheadOfTheClockIsDue) {
  const QDateTime now(QDate(2027, 3, 1), QTime(8, 0), QTimeZone::utc());
  EXPECT_TRUE(ArchiveReminder::due(QDateTime(QDate(2080, 6, 1), QTime(10, 0), QTimeZone::utc()), now));
  // The limit ahead mirrors the one behind: a check holds the reminder off only while it lies less
  // than 182 days from now, in either direction.
  EXPECT_TRUE(ArchiveReminder::due(now.addDays(182), now));
  EXPECT_FALSE(ArchiveReminder::due(now.addDays(182).addSecs(-1), now));
  EXPECT_FALSE(ArchiveReminder::due(now.addSecs(3600), now)) << "a clock set back an hour after a check";
}
