/*
 * Checks the menu-bar texts, tones and row limits on values built in memory, without a model or a
 * window. Most tests compare whole labels or rows through their defaulted equality, so a change in
 * symbol, tone, title or detail makes them fail. The expected French strings are exact, down to
 * the spaces and the middle dot. Times are given relative to a chosen "now", which the functions
 * take as an argument, so no test has to wait.
 */
#include "app/menubar/menu_bar_activity.h"
#include "common/french_dates.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace MenuBarActivity;

namespace {

// Builds a job in the given step with a fresh identifier. Leaving out the progress leaves it
// absent, which is not the same as a progress of 0 out of 0; tests set the remaining flags
// themselves.
ImportJob job(ImportJob::Step step, std::optional<std::pair<qint64, qint64>> progress = std::nullopt,
              const QString& title = QStringLiteral("CARTE")) {
  ImportJob j;
  j.id = QUuid::createUuid();
  j.title = title;
  j.step = step;
  if (progress) {
    CopyProgress p;
    p.bytesDone = progress->first;
    p.bytesTotal = progress->second;
    j.progress = p;
  }
  return j;
}

}  // namespace

// The first case shows that a running job without progress does not dilute the percentage: 500 of
// 1000 stays at 50. The last three separate a filled symbol, due to a waiting job, from the plain
// one.
TEST(MenuBarLabel, PercentOfTheRunningJobsTruncatedOrTheSymbolAlone) {
  using S = ImportJob::Step;
  struct Case {
    const char* name;
    QList<ImportJob> jobs;
    Label want;
  } cases[] = {
      {"copying half and preparing without progress",
       {job(S::copying, std::pair{500, 1000}), job(S::preparing)},
       {QStringLiteral("sdcard.fill"), QStringLiteral("50 %")}},
      {"preparing without progress", {job(S::preparing)}, {QStringLiteral("sdcard.fill"), QStringLiteral("…")}},
      {"999 of 1000 never rounds up",
       {job(S::verifying, std::pair{999, 1000})},
       {QStringLiteral("sdcard.fill"), QStringLiteral("99 %")}},
      {"only waiting", {job(S::waiting)}, {QStringLiteral("sdcard.fill"), std::nullopt}},
      {"done and failed", {job(S::done), job(S::failed)}, {QStringLiteral("sdcard"), std::nullopt}},
      {"nothing", {}, {QStringLiteral("sdcard"), std::nullopt}},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, since all cases share the same expectation line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(label(c.jobs), c.want);
  }
}

// Seven jobs go in: one still copying, then six finished. The copying one stands first to show
// that it takes no slot, and E and F fall past the limit of four.
TEST(MenuBarActivity, LastCardsAreTheFourNewestFinishedWithTheirVerdict) {
  using S = ImportJob::Step;
  QList<ImportJob> jobs;
  jobs.append(job(S::copying, std::nullopt, QStringLiteral("EN COURS")));
  ImportJob f = job(S::failed, std::nullopt, QStringLiteral("A"));
  ImportJob ok = job(S::done, std::nullopt, QStringLiteral("B"));
  ok.formatable = true;
  ImportJob single = job(S::done, std::nullopt, QStringLiteral("C"));
  single.singleCopy = true;
  ImportJob plain = job(S::done, std::nullopt, QStringLiteral("D"));
  jobs << f << ok << single << plain << job(S::done, std::nullopt, QStringLiteral("E"))
       << job(S::done, std::nullopt, QStringLiteral("F"));
  const QList<Light> rows = lastCards(jobs);
  // Stops the test here on a wrong size, because the lines below index into the rows.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0], (Light{Tone::red, QStringLiteral("A"), QStringLiteral("Arrêté")}));
  EXPECT_EQ(rows[1], (Light{Tone::green, QStringLiteral("B"), QStringLiteral("Formatable")}));
  EXPECT_EQ(rows[2], (Light{Tone::orange, QStringLiteral("C"), QStringLiteral("Formatable · une seule copie")}));
  EXPECT_EQ(rows[3], (Light{Tone::orange, QStringLiteral("D"), QStringLiteral("Terminé")}));
  // A copy that went to its end with a file not verified is incomplete, not stopped.
  f.copyEnded = true;
  // The step is still failed; only the flag for a copy that reached its end changes the text from
  // "Arrêté" to "Incomplet", and the row stays red.
  EXPECT_EQ(lastCards({f}), (QList<Light>{{Tone::red, QStringLiteral("A"), QStringLiteral("Incomplet")}}));
}

// Zero owed copies give no row, one takes the singular and two the plural. Any problem text, here
// "x", switches the detail without appearing in it.
TEST(MenuBarActivity, OwedCopiesBackgroundJobsAndScans) {
  EXPECT_FALSE(owedCopies(0, std::nullopt));
  EXPECT_EQ(owedCopies(1, std::nullopt)->title, QStringLiteral("1 import attend la Sauvegarde"));
  EXPECT_EQ(owedCopies(1, std::nullopt)->detail, QStringLiteral("branche-la"));
  EXPECT_EQ(owedCopies(2, QStringLiteral("x"))->title, QStringLiteral("2 imports attendent la Sauvegarde"));
  EXPECT_EQ(owedCopies(2, QStringLiteral("x"))->detail, QStringLiteral("copie arrêtée, voir la fenêtre"));
  // An owed copy alone does not hide the empty state.
  EXPECT_TRUE(empty({}));
  // Only the card flag is set; the others keep their default of false, so one flag is enough to
  // leave the empty state.
  EXPECT_FALSE(empty({.card = true}));

  // This work is running, yet it must not appear: four entries go in and three rows come out.
  CopyCoordinator::Work card{QUuid::createUuid(), "k1", CopyCoordinator::Kind::card, "Carte", {}, true, {}};
  CopyCoordinator::Work mirror{QUuid::createUuid(), "k2", CopyCoordinator::Kind::mirror, "Miroir", {}, true, {}};
  // Not running and waiting for a named job, so the name shows in the detail; the archive below
  // names none and gets the generic wording.
  CopyCoordinator::Work backup{QUuid::createUuid(),     "k3", CopyCoordinator::Kind::backup,
                               "Sauvegarde P-X",        {},   false,
                               QStringLiteral("Miroir")};
  CopyCoordinator::Work archive{QUuid::createUuid(), "k4", CopyCoordinator::Kind::archive, "Archive", {}, false, {}};
  const QList<Light> rows = backgroundJobs({card, mirror, backup, archive});
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], (Light{Tone::accent, QStringLiteral("Miroir"), QStringLiteral("en cours")}));
  EXPECT_EQ(rows[1], (Light{Tone::grey, QStringLiteral("Sauvegarde P-X"), QStringLiteral("attend : Miroir")}));
  EXPECT_EQ(rows[2].detail, QStringLiteral("attend son tour"));

  // Only "u1" is a known volume, so the scan of "u2" must fall back to "Disque".
  const QList<VolumeIdentity> volumes = {{QStringLiteral("u1"), QStringLiteral("TRAVAIL"), true, std::nullopt}};
  EXPECT_EQ(scan({QStringLiteral("u1"), QStringLiteral("Métadonnées"), 12, 0, 0}, volumes).title,
            QStringLiteral("Lecture de TRAVAIL (infos des fichiers)"));
  EXPECT_EQ(scan({QStringLiteral("u2"), QStringLiteral("Passage rapide"), 12, 0, 0}, volumes).title,
            QStringLiteral("Lecture de Disque"));
  EXPECT_EQ(scan({QStringLiteral("u1"), QStringLiteral("Vignettes"), 12, 3, 40}, volumes).title,
            QStringLiteral("Lecture de TRAVAIL (vignettes)"));
  // The expected numbers go through the default locale, as the scan row's do, so the check holds
  // whatever the session's language.
  EXPECT_EQ(scan({QStringLiteral("u1"), QStringLiteral("Vignettes"), 12, 3, 40}, volumes).detail,
            QLocale().toString(3) + QStringLiteral(" / ") + QLocale().toString(40) + QStringLiteral(" fichiers"));
}

TEST(MenuBarActivity, CaptionsOfRunningImports) {
  const QDateTime now = QDateTime::currentDateTime();
  ImportJob preparing = job(ImportJob::Step::preparing, std::pair{0, 10});
  // The estimate is set on purpose: the preparing caption must ignore it.
  preparing.progress->finishAt = now.addSecs(600);
  EXPECT_EQ(caption(preparing, now), QStringLiteral("Préparation"));
  ImportJob copying = job(ImportJob::Step::copying, std::pair{0, 10});
  EXPECT_EQ(caption(copying, now), QStringLiteral("Copie et vérification"));
  // Both ends of the one-minute floor: 40 s is 0.67 minute and rounds to 1, while -30 s is -0.5,
  // rounds to -1 and is raised to 1. Only the start of the text is compared, because the finish
  // hour depends on the clock and the time zone.
  for (int seconds : {40, -30}) {
    copying.progress->finishAt = now.addSecs(seconds);
    EXPECT_TRUE(caption(copying, now).startsWith(QStringLiteral("Copie et vérification · encore ~1 min (fin vers ")))
        << seconds;
  }
  // A total of zero bytes has no percentage, rather than a division by zero.
  EXPECT_FALSE(percent(job(ImportJob::Step::copying, std::pair{0, 0}).progress));
}

// Every state of an event card: green only for the states that may be formatted, red for an error, orange for the
// rest; at most the first four cards, each titled with its camera.
TEST(MenuBarEventRows, ACardsColourFollowsItsStateAndOnlyFourAreListed) {
  using St = EventCard::State;
  // Pairs each state with its expected tone. A new state needs a line here, as nothing in the loop
  // would notice that it is missing.
  const QList<std::pair<St, Tone>> states{{St::waiting, Tone::orange},  {St::running, Tone::orange},
                                          {St::workOnly, Tone::orange}, {St::mirrored, Tone::green},
                                          {St::archived, Tone::green},  {St::error, Tone::red},
                                          {St::backup, Tone::green},    {St::partial, Tone::orange}};
  for (const auto& [state, tone] : states) {
    EventCard c;
    c.label = QStringLiteral("A001");
    c.camera = QStringLiteral("FX6");
    c.state = state;
    const QList<Light> rows = eventCards({c}, [](const EventCard&) { return QStringLiteral("texte"); });
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (Light{tone, QStringLiteral("A001 · FX6"), QStringLiteral("texte")})) << int(state);
  }
  // Six default cards labelled 0 to 5, with no state function: the call must not throw, and the
  // last row kept is number 3, whose title ends after the dot because its camera is blank.
  QList<EventCard> six(6);
  for (qsizetype i = 0; i < six.size(); ++i) six[i].label = QString::number(i);
  const QList<Light> rows = eventCards(six, {});
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows.last().title, QStringLiteral("3 · "));
}

// A station's row by the age of its last status: under a minute linked or copying, silent from the minute on, and
// silent too when its clock runs more than a minute ahead.
TEST(MenuBarEventRows, AStationIsLinkedUnderAMinuteAndSilentFromThen) {
  // A fixed instant in UTC keeps the one-minute limit exact to the millisecond.
  const QDateTime now(QDate(2026, 5, 2), QTime(10, 0), QTimeZone::utc());
  struct Case {
    const char* name;
    qint64 ageMs;
    int transfers;
    Light want;
  } cases[] = {
      {"59 s, copying", 59'000, 1, {Tone::green, QStringLiteral("Poste · P"), QStringLiteral("copie en cours")}},
      {"59 s, idle", 59'000, 0, {Tone::green, QStringLiteral("Poste · P"), QStringLiteral("relié")}},
      {"exactly 60 s", 60'000, 1, {Tone::grey, QStringLiteral("Poste · P"), QStringLiteral("muet")}},
      {"two minutes ahead", -120'000, 0, {Tone::grey, QStringLiteral("Poste · P"), QStringLiteral("muet")}},
  };
  for (const Case& c : cases) {
    StationStatus s;
    s.name = QStringLiteral("P");
    // Subtracting the age puts a negative one in the future: -120,000 ms gives a status dated two
    // minutes after "now".
    s.updated = now.addMSecs(-c.ageMs);
    // Creates that many default transfers; the row only looks at whether the list is empty.
    s.transfers = QList<EventStatus::Transfer>(c.transfers);
    EXPECT_EQ(stationRows({s}, now), QList<Light>{c.want}) << c.name;
  }
}

TEST(MenuBarEventRows, TheDescriptionsRowOnlyWhileRunningWithCounts) {
  EXPECT_FALSE(describing(false, std::pair{1, 2}));
  EXPECT_FALSE(describing(true, std::nullopt));
  // French grouping whatever the session's locale ("C" here, which would write 1,234).
  const QLocale french = FrenchDates::locale();
  // The expected text is built with the same French locale, so the test need not spell out its
  // grouping character.
  EXPECT_EQ(describing(true, std::pair{1234, 5000}),
            (Light{Tone::grey, QStringLiteral("Description des fichiers"),
                   french.toString(1234) + QStringLiteral(" / ") + french.toString(5000)}));
  // A comma would mean that the session's grouping had been used in place of the French one.
  EXPECT_FALSE(describing(true, std::pair{1234, 5000})->detail.contains(u','));
}
