/*
 * Pins down the texts, tints and bar values the board draws, by comparing the helpers' results
 * with literal expectations. Disk rows and percentages run through tables, where each failure
 * names its case. Flows and cards start from one record that is then changed field by field, so
 * the order of the statements matters there.
 */
#include "app/monitoring/suivi_records.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SuiviRecords, NumbersAndTimesAreWrittenAsTheBoardShowsThem) {
  // Built in local time and formatted in local time, so the result does not depend on the zone of
  // the machine.
  EXPECT_EQ(Suivi::hourFmt(QDateTime(QDate(2026, 5, 1), QTime(9, 5))), QStringLiteral("09:05"));
  EXPECT_EQ(Suivi::hourFmt(QDateTime(QDate(2026, 5, 1), QTime(21, 5))), QStringLiteral("21:05"));
  // 0.999 must stay at 99: rounding would announce a copy as complete before it is. NaN and
  // infinity both read as nothing done.
  const std::pair<double, const char*> percents[] = {
      {0.427, "42 %"}, {0.999, "99 %"},       {1.0, "100 %"},
      {0.0, "0 %"},    {std::nan(""), "0 %"}, {std::numeric_limits<double>::infinity(), "0 %"}};
  for (const auto& [f, text] : percents) EXPECT_EQ(Suivi::percent(f), QString::fromUtf8(text)) << f;
  EXPECT_EQ(Suivi::speed(87'600'000), QStringLiteral("87 Mo/s"));
  // One byte per second short of a megabyte is still 0, as the value is truncated.
  EXPECT_EQ(Suivi::speed(999'999), QStringLiteral("0 Mo/s"));
  // The absent part vanishes with its separator, while the empty one stays and leaves two
  // separators side by side.
  EXPECT_EQ(Suivi::tip({QStringLiteral("a"), std::nullopt, QString(), QStringLiteral("b")}),
            QStringLiteral("a ·  · b"));
}

TEST(SuiviRecords, AFlowShowsItsSlowerCopyAndSaysWhereItGoes) {
  // The values follow the order of the fields in SuiviFlow: 0.8 is the work copy, 0.3 the mirror
  // copy, and the empty value after the speed is the finish time.
  SuiviFlow both{QStringLiteral("1"),
                 QStringLiteral("A001"),
                 QStringLiteral("FX6"),
                 QStringLiteral("Travail"),
                 QStringLiteral("Sauvegarde"),
                 0.8,
                 0.3,
                 87'600'000,
                 std::nullopt,
                 QStringLiteral("sdcard.fill")};
  EXPECT_DOUBLE_EQ(Suivi::overall(both), 0.3);
  EXPECT_EQ(Suivi::flowTip(both), QStringLiteral("30 % · 87 Mo/s · FX6 · → Travail + Sauvegarde"));
  SuiviFlow workOnly = both;
  // The mirror's name and its fraction are separate fields: flowTip reads the first for the
  // destination, overall the second for the minimum. Both are cleared to describe a flow without a
  // mirror.
  workOnly.mirror.reset();
  workOnly.toMirror.reset();
  workOnly.speed.reset();
  workOnly.camera.clear();
  EXPECT_DOUBLE_EQ(Suivi::overall(workOnly), 0.8);
  EXPECT_EQ(Suivi::flowTip(workOnly), QStringLiteral("80 % · → Travail"));
}

TEST(SuiviRecords, PillsOfCards) {
  SuiviCard card;
  card.id = QStringLiteral("c1");
  card.title = QStringLiteral("A001");
  card.subtitle = QStringLiteral("FX6 · Léa · 120 fichiers · 64 Go");
  const auto green = Suivi::formatablePill(card);
  EXPECT_EQ(green.tint, Suivi::Tint::green);
  EXPECT_EQ(green.symbol, QStringLiteral("checkmark.circle.fill"));
  EXPECT_EQ(green.tip, QStringLiteral("Vérifiée sur les 2 disques : formatable · FX6 · Léa · 120 fichiers · 64 Go"));
  const auto waiting = Suivi::toCheckPill(card);
  EXPECT_EQ(waiting.tint, Suivi::Tint::orange);
  EXPECT_EQ(waiting.symbol, QStringLiteral("clock.fill"));
  EXPECT_EQ(waiting.tip, card.subtitle) << "a card to check without a note has its subtitle alone";
  // Only the problem flag turns the pill red; the note changes nothing but the tip.
  card.problem = true;
  card.note = QStringLiteral("Copie échouée");
  const auto failed = Suivi::toCheckPill(card);
  EXPECT_EQ(failed.tint, Suivi::Tint::red);
  EXPECT_EQ(failed.symbol, QStringLiteral("xmark.octagon.fill"));
  EXPECT_EQ(failed.tip, QStringLiteral("Copie échouée · ") + card.subtitle);
}

TEST(SuiviRecords, DiskRowsTable) {
  using L = SuiviDisk::Level;
  using T = Suivi::Tint;
  const qint64 G = 1'000'000'000;
  struct Case {
    const char* why;
    SuiviDisk disk;
    bool absent;
    T tint;
    double opacity, bar, barOpacity;
    const char* free;
  };
  // Fills in what the cases share. The detail is left absent, so it is set by hand after the loop
  // to test the tip.
  auto disk = [](QString state, L level, std::optional<double> progress, std::optional<qint64> free,
                 std::optional<qint64> total) {
    return SuiviDisk{QStringLiteral("work"),
                     QStringLiteral("Travail"),
                     QStringLiteral("T7"),
                     std::move(state),
                     std::nullopt,
                     level,
                     progress,
                     free,
                     total};
  };
  // The rows cover the priorities as well as the plain levels. The unplugged disk still gets its
  // used space, (100 - 50) / 100 = 0.5, though its text hides the free size. The copying disk
  // shows its progress of 0.25 and not the 0.5 in use. With a total but no free size the bar stays
  // at 0 and the text is empty.
  const Case cases[] = {
      {"unplugged though ok", disk(QStringLiteral("Débranché"), L::ok, {}, 50 * G, 100 * G), true, T::secondary, 0.5,
       0.5, 0.55, "débranché"},
      {"off whatever its state", disk(QStringLiteral("À jour"), L::off, {}, {}, {}), true, T::secondary, 0.5, 0, 0.55,
       "débranché"},
      {"copying beats problem", disk(QStringLiteral("Copie"), L::problem, 0.25, 50 * G, 100 * G), false, T::accent, 1,
       0.25, 1, "50 Go libres"},
      {"warning", disk(QStringLiteral("Presque plein"), L::warning, {}, 10 * G, 100 * G), false, T::orange, 1, 0.9,
       0.55, "10 Go libres"},
      {"problem", disk(QStringLiteral("Une seule copie"), L::problem, {}, {}, {}), false, T::red, 1, 0, 0.55, ""},
      {"busy without progress looks ok", disk(QStringLiteral("À jour"), L::busy, {}, {}, 100 * G), false, T::green, 1,
       0, 0.55, ""},
      {"total 0", disk(QStringLiteral("À jour"), L::ok, {}, 0, 0), false, T::green, 1, 0, 0.55, "0 octets libres"},
  };
  for (const Case& c : cases) {
    const auto row = Suivi::diskRow(c.disk);
    EXPECT_EQ(row.absent, c.absent) << c.why;
    EXPECT_EQ(row.tint, c.tint) << c.why;
    EXPECT_DOUBLE_EQ(row.opacity, c.opacity) << c.why;
    EXPECT_DOUBLE_EQ(row.bar, c.bar) << c.why;
    EXPECT_DOUBLE_EQ(row.barOpacity, c.barOpacity) << c.why;
    EXPECT_EQ(row.freeText, QString::fromUtf8(c.free)) << c.why;
  }
  // Neither size is known here, which leaves the tip unaffected: it is made of state and detail
  // only.
  SuiviDisk withDetail = disk(QStringLiteral("En retard"), L::warning, {}, {}, {});
  withDetail.detail = QStringLiteral("3 cartes à recopier");
  EXPECT_EQ(Suivi::diskRow(withDetail).tip, QStringLiteral("En retard · 3 cartes à recopier"));
}

TEST(SuiviRecords, BarsAreClampedAndNeverLessThanADot) {
  EXPECT_EQ(Suivi::barFill(1.5, 300, 10), 300);
  // A negative fraction counts as 0, and the width then rises to the height of 10; NaN ends the
  // same way.
  EXPECT_EQ(Suivi::barFill(-0.2, 300, 10), 10);
  EXPECT_EQ(Suivi::barFill(std::nan(""), 300, 10), 10);
  EXPECT_EQ(Suivi::barFill(0.5, 300, 10), 150);
}

}  // namespace
