/*
 * Checks the texts, levels and fractions that the follow-up screen shows for an event: disk rows,
 * copy flows, station groups, card tiles and the footer line. The tests start from calm(), a Live
 * state with each disk mounted and nothing running, change the few fields they are about, and pass
 * it with an event record to the EventFollowUp functions. Clock times are fixed local ones, and
 * the present moment is handed in where it matters, so the expected French texts do not depend on
 * when or where the tests run.
 */
#include "app/event/event_follow_up.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the global
// namespace with QString; inside the unnamed namespace below, that lookup would not see it. With
// it, a failed comparison prints the quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using EventFollowUp::Live;

namespace {

using Level = SuiviDisk::Level;
using State = EventCard::State;

const QString work = QStringLiteral("U-WORK");
const QString mirror = QStringLiteral("U-MIRROR");
const QString archive = QStringLiteral("U-ARCHIVE");

// Local times of day, so that the hour texts read the same in every zone.
QDateTime at(int h, int m) { return QDateTime(QDate(2026, 5, 1), QTime(h, m)); }

// A flag set to false leaves that disk's id unset, which is how an event without a backup or
// archive disk is described. That differs from a disk that is unplugged: its id stays and its row
// is still shown.
EventRecord event(bool withMirror = true, bool withArchive = true) {
  EventRecord e;
  e.project = QStringLiteral("P-Noce");
  e.workUUID = work;
  if (withMirror) e.mirrorUUID = mirror;
  if (withArchive) e.archiveUUID = archive;
  return e;
}

// The speed is the same in each report, so a flow's speed can be compared with one known number.
// Without a finish time the row has no end to announce.
CopyProgress progress(qint64 done, qint64 total, std::optional<QDateTime> finish = std::nullopt) {
  CopyProgress p;
  p.bytesDone = done;
  p.bytesTotal = total;
  p.bytesPerSecond = 87'600'000;
  p.finishAt = std::move(finish);
  return p;
}

// Every event disk mounted and up to date.
Live calm() {
  // Lags, busy flags and progress keep Live's defaults, and no lag is set for the archive, so its
  // row here reads "Branché" at warning level and not "À jour". The "texte " prefix lets the card
  // test recognise a note that came from this callback.
  Live l;
  l.mirrorMounted = l.archiveMounted = true;
  l.mounted = {{work, QStringLiteral("ROUGE")}, {mirror, QStringLiteral("BLEU")}, {archive, QStringLiteral("COFFRE")}};
  l.stateText = [](const EventCard& c) { return QStringLiteral("texte ") + toString(c.state); };
  return l;
}

// ADD_FAILURE records the failure without leaving the function, which a fatal ASSERT could not do
// here since a value is returned. The caller goes on with a default row, so a missing disk shows
// up as this message followed by failed comparisons.
SuiviDisk diskWithId(const QList<SuiviDisk>& disks, const QString& id) {
  for (const SuiviDisk& d : disks)
    if (d.id == id) return d;
  ADD_FAILURE() << "no disk " << id.toStdString();
  return {};
}

}  // namespace

// 999 of 1000 is 99.9 % and reads 99, so a copy does not show 100 % before its last byte. 30 of 20
// reads 150 %, and a total of zero gives 0 instead of a division by zero. A missing report is told
// apart from an empty one: it reads "…" and not 0 %.
TEST(EventFollowUp, FractionsAndPercentsTruncateAndAreNeverClamped) {
  EXPECT_EQ(EventFollowUp::fraction(std::nullopt), 0);
  EXPECT_EQ(EventFollowUp::fraction(progress(5, 0)), 0) << "nothing to copy";
  EXPECT_DOUBLE_EQ(EventFollowUp::fraction(progress(3, 2)), 1.5);
  Live l = calm();
  // The percentage is only looked at while the copy is marked busy; without this flag the calm row
  // would read "À jour" whatever the progress.
  l.mirrorBusy = true;
  for (const auto& [p, state] :
       QList<std::pair<std::optional<CopyProgress>, QString>>{{progress(999, 1000), QStringLiteral("En cours 99 %")},
                                                              {progress(0, 0), QStringLiteral("En cours 0 %")},
                                                              {progress(30, 20), QStringLiteral("En cours 150 %")},
                                                              {std::nullopt, QStringLiteral("En cours …")}}) {
    l.mirrorProgress = p;
    EXPECT_EQ(diskWithId(EventFollowUp::disks(l, event(), {}), QStringLiteral("mirror")).state, state);
  }
}

TEST(EventFollowUp, OneFlowPerJobThenTheMirrorCopyWhileItRuns) {
  ImportJob waiting;
  waiting.id = QUuid::createUuid();
  waiting.title = QStringLiteral("A001");
  waiting.step = ImportJob::Step::waiting;
  // The 50 of 100 must not reach the flow: the step decides first, so a job back in the queue
  // shows 0 and not 0.5.
  waiting.progress = progress(50, 100);  // an earlier attempt's report
  ImportJob copying;
  copying.id = QUuid::createUuid();
  copying.title = QStringLiteral("A002");
  copying.step = ImportJob::Step::copying;
  ImportJob verifying = copying;
  // The flow's id is taken from the job's id, so the copied job needs one of its own to remain a
  // distinct row.
  verifying.id = QUuid::createUuid();
  verifying.step = ImportJob::Step::verifying;
  verifying.progress = progress(1, 4, at(14, 5));

  Live l = calm();
  // Only the name disappears from the map; mirrorMounted stays true. The flows look the backup's
  // name up in this map and fall back to the role word "Sauvegarde" when it is not there.
  l.mounted.remove(mirror);
  EXPECT_TRUE(EventFollowUp::flows(l, event(), {}).isEmpty());

  const QList<SuiviFlow> flows = EventFollowUp::flows(l, event(), {waiting, copying, verifying});
  ASSERT_EQ(flows.size(), 3);
  EXPECT_EQ(flows[0].id, waiting.id.toString(QUuid::WithoutBraces));
  EXPECT_EQ(flows[0].toWork, 0) << "a waiting job has copied nothing";
  EXPECT_EQ(flows[1].toWork, 0);
  EXPECT_FALSE(flows[1].speed.has_value());
  EXPECT_FALSE(flows[1].finish.has_value());
  EXPECT_DOUBLE_EQ(flows[2].toWork, 0.25);
  EXPECT_EQ(flows[2].finish, at(14, 5));
  for (const SuiviFlow& f : flows) {
    EXPECT_EQ(f.work, QStringLiteral("ROUGE"));
    EXPECT_EQ(f.mirror, QStringLiteral("Sauvegarde")) << "the backup disk is not mounted";
    EXPECT_EQ(f.icon, QStringLiteral("sdcard.fill"));
    EXPECT_FALSE(f.toMirror.has_value());
  }
  // An event without a backup disk has no mirror name at all, as opposed to the role word used for
  // one that is merely not mounted.
  EXPECT_FALSE(EventFollowUp::flows(l, event(false), {copying})[0].mirror.has_value());

  // The backup's own flow needs the busy flag and comes after those of the jobs. It uses the same
  // fields in another sense: the card is the role word, the work name is the disk being written,
  // BLEU, and toWork is the backup's progress, 3 of 4 or 0.75.
  l.mirrorBusy = true;
  l.mounted.insert(mirror, QStringLiteral("BLEU"));
  l.mirrorProgress = progress(3, 4);
  const QList<SuiviFlow> withMirror = EventFollowUp::flows(l, event(), {copying});
  ASSERT_EQ(withMirror.size(), 2);
  const SuiviFlow& m = withMirror[1];
  EXPECT_EQ(m.id, QStringLiteral("mirror"));
  EXPECT_EQ(m.card, QStringLiteral("Sauvegarde"));
  EXPECT_EQ(m.work, QStringLiteral("BLEU"));
  EXPECT_DOUBLE_EQ(m.toWork, 0.75);
  EXPECT_EQ(m.speed, 87'600'000);
  EXPECT_EQ(m.icon, QStringLiteral("externaldrive.fill.badge.checkmark"));
}

// The order in which the states are tested matters as much as their texts: a disk can be
// unplugged, busy and behind at once, and the row shows a single state. Each case names its change
// to the calm state, the row to read and the four values expected there.
TEST(EventFollowUp, EachDiskRowFollowsTheFirstMatchingState) {
  const struct Case {
    const char* name;
    std::function<void(Live&)> change;
    QString id;
    QString state;
    std::optional<QString> detail;
    Level level;
    std::optional<double> progress;
  } cases[] = {
      {"work mounted", {}, "work", "Branché", QStringLiteral("Le disque de montage, il fait foi"), Level::ok, {}},
      {"work unplugged",
       [](Live& l) { l.mounted.remove(work); },
       "work",
       "Débranché",
       QStringLiteral("Rebranche-le pour continuer"),
       Level::problem,
       {}},
      {"backup up to date, no sync yet",
       {},
       "mirror",
       "À jour",
       QStringLiteral("Copie identique de Travail"),
       Level::ok,
       {}},
      {"backup up to date since 9 h 05",
       [](Live& l) { l.lastMirrorSync = at(9, 5); },
       "mirror",
       "À jour 9 h 05",
       QStringLiteral("Copie identique de Travail"),
       Level::ok,
       {}},
      {"backup one file behind",
       [](Live& l) {
         // The first number of the lag is the count of files, the one the text shows; the second
         // does not appear in it. One file takes the singular, and the next case the plural.
         l.mirrorLag = EventController::Lag{1, 10};
       },
       "mirror",
       "En retard · 1 fichier",
       QStringLiteral("Rattrapage automatique"),
       Level::warning,
       {}},
      {"backup two files behind",
       [](Live& l) {
         l.mirrorLag = EventController::Lag{2, 10};
       },
       "mirror",
       "En retard · 2 fichiers",
       QStringLiteral("Rattrapage automatique"),
       Level::warning,
       {}},
      {"backup copying",
       [](Live& l) {
         // The text truncates 42.7 % to 42 while the bar's fraction keeps the full 0.427. The
         // finish time in the report becomes the detail.
         l.mirrorBusy = true;
         l.mirrorProgress = progress(427, 1000, at(21, 5));
       },
       "mirror", "En cours 42 %", QStringLiteral("fini vers 21 h 05"), Level::busy, 0.427},
      {"backup busy without progress",
       [](Live& l) { l.mirrorBusy = true; },
       "mirror",
       "En cours …",
       std::nullopt,
       Level::busy,
       {}},
      {"backup unplugged while still busy keeps its progress",
       [](Live& l) {
         // Unplugged wins over busy for the text, the detail and the level, yet the fraction, 1 of
         // 2, is still passed on.
         l.mirrorMounted = false;
         l.mirrorBusy = true;
         l.mirrorProgress = progress(1, 2);
       },
       "mirror", "Débranché", QStringLiteral("Les cartes restent sur une seule copie"), Level::problem, 0.5},
      {"archive plugged, no lag known",
       {},
       "archive",
       "Branché",
       QStringLiteral("Rien n'y est jamais supprimé"),
       Level::warning,
       {}},
      {"archive with files behind",
       [](Live& l) {
         // Three files behind give the same row as an unknown lag: the archive does not announce a
         // delay the way the backup does, it only stays at warning level.
         l.archiveLag = EventController::Lag{3, 30};
       },
       "archive",
       "Branché",
       QStringLiteral("Rien n'y est jamais supprimé"),
       Level::warning,
       {}},
      {"archive up to date",
       [](Live& l) {
         // A lag that is present but empty is what makes the archive up to date; an absent one
         // means not known and keeps the warning of the earlier case.
         l.archiveLag = EventController::Lag{};
         l.lastArchive = at(18, 40);
       },
       "archive",
       "À jour 18 h 40",
       QStringLiteral("Rien n'y est jamais supprimé"),
       Level::ok,
       {}},
      {"archive copying",
       [](Live& l) {
         // The report has no finish time, so the busy row has no detail, and the usual reminder
         // about deletions gives way as well.
         l.archiveBusy = true;
         l.archiveProgress = progress(1, 4);
       },
       "archive", "Archivage 25 %", std::nullopt, Level::busy, 0.25},
      {"archive unplugged",
       [](Live& l) { l.archiveMounted = false; },
       "archive",
       "Débranché",
       QStringLiteral("Rien n'y est jamais supprimé"),
       Level::off,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case keeps one case's change from reaching the next.
    Live l = calm();
    // Cases that test the calm state itself leave the function empty, and calling an empty
    // std::function throws.
    if (c.change) c.change(l);
    const SuiviDisk d = diskWithId(EventFollowUp::disks(l, event(), {}), c.id);
    EXPECT_EQ(d.state, c.state);
    EXPECT_EQ(d.detail, c.detail);
    EXPECT_EQ(d.level, c.level);
    EXPECT_EQ(d.progress, c.progress);
  }
}

TEST(EventFollowUp, DisksComeInRoleOrderNamedByTheMountTheLibraryOrADash) {
  Live l = calm();
  l.mounted.remove(mirror);
  l.mounted.remove(archive);
  // Measures are matched to a disk by its id. Only the work disk has one here, so 100 free of 400
  // appears on the first row and the backup's row has no free space.
  l.spaces = {{QStringLiteral("Travail"), work, QStringLiteral("ROUGE"), 100, 400, 0, std::nullopt, 0}};
  // With the mount gone, the name comes from the library's record, where the label "Bleu du
  // studio" goes before the name "BLEU-NOM".
  VolumeRecord labelled;
  labelled.uuid = mirror;
  labelled.name = QStringLiteral("BLEU-NOM");
  labelled.label = QStringLiteral("Bleu du studio");
  VolumeRecord emptyLabel;
  emptyLabel.uuid = archive;
  emptyLabel.name = QStringLiteral("COFFRE");
  emptyLabel.label = QString();
  QList<SuiviDisk> disks = EventFollowUp::disks(l, event(), QList<VolumeRecord>{labelled, emptyLabel});
  ASSERT_EQ(disks.size(), 3);
  EXPECT_EQ(disks[0].role, QStringLiteral("Travail"));
  EXPECT_EQ(disks[0].name, QStringLiteral("ROUGE"));
  EXPECT_EQ(disks[0].free, 100);
  EXPECT_EQ(disks[0].total, 400);
  EXPECT_EQ(disks[1].name, QStringLiteral("Bleu du studio"));
  EXPECT_FALSE(disks[1].free.has_value()) << "no measure of that disk";
  EXPECT_EQ(disks[2].name, QStringLiteral("COFFRE")) << "an empty label gives the record's name";

  // No mount and no library leave nothing to name the work disk by, so its row shows the dash. The
  // row itself remains, since an event keeps its work disk row even when unplugged.
  l.mounted.clear();
  disks = EventFollowUp::disks(l, event(false, false), std::nullopt);
  ASSERT_EQ(disks.size(), 1) << "no backup or archive row without such a disk";
  EXPECT_EQ(disks[0].name, QStringLiteral("—"));
  EXPECT_EQ(disks[0].state, QStringLiteral("Débranché"));
}

TEST(EventFollowUp, OtherStationsGetAGroupEachWhileTheyReportAWorkDisk) {
  const QDateTime now = at(10, 0);
  // The 59 and 60 seconds sit on both sides of the limit: a station is online while its last
  // report is less than a minute old. Five stations are given, but only three get a group: the one
  // bearing this computer's name is left out, and so is the one without a work disk.
  const QList<EventFollowUp::Station> stations{
      {QStringLiteral("Ce poste"), now, QStringLiteral("MIEN"), 5, 0},  // this computer's own file
      {QStringLiteral("Léa"), now.addSecs(-59), QStringLiteral("DISQUE-LEA"), 1000, 2},
      {QStringLiteral("Max"), now.addSecs(-60), QStringLiteral("DISQUE-MAX"), std::nullopt, 0},
      {QStringLiteral("Sans disque"), now, std::nullopt, std::nullopt, 0},
      // Gone in the middle of a copy: its last file still lists it.
      {QStringLiteral("Noé"), now.addSecs(-600), QStringLiteral("DISQUE-NOE"), std::nullopt, 1},
  };
  const QList<EventFollowUp::DiskGroup> groups =
      EventFollowUp::diskGroups(calm(), event(false, false), {}, stations, QStringLiteral("Ce poste"), now);
  ASSERT_EQ(groups.size(), 4);
  EXPECT_EQ(groups[0].first, QStringLiteral("Cet ordinateur"));
  EXPECT_EQ(groups[0].second.size(), 1);
  const SuiviDisk lea = groups[1].second.value(0);
  EXPECT_EQ(groups[1].first, QStringLiteral("Léa"));
  // The id joins the station's name and the disk's, so disks of the same name on two stations keep
  // separate rows.
  EXPECT_EQ(lea.id, QStringLiteral("LéaDISQUE-LEA"));
  EXPECT_EQ(lea.role, QStringLiteral("monteur"));
  EXPECT_EQ(lea.state, QStringLiteral("En ligne"));
  EXPECT_EQ(lea.detail, QStringLiteral("2 copie(s) en cours"));
  EXPECT_EQ(lea.level, Level::ok);
  EXPECT_EQ(lea.free, 1000);
  const SuiviDisk max = groups[2].second.value(0);
  // The hour is that of the last report: 60 seconds before 10:00 is 9 h 59, and 600 seconds before
  // is 9 h 50 further down.
  EXPECT_EQ(max.state, QStringLiteral("Vu à 9 h 59"));
  EXPECT_EQ(max.level, Level::off);
  EXPECT_FALSE(max.detail.has_value());
  // A silent station's copies are not said to go on.
  const SuiviDisk noe = groups[3].second.value(0);
  EXPECT_EQ(noe.state, QStringLiteral("Vu à 9 h 50"));
  EXPECT_FALSE(noe.detail.has_value()) << noe.detail.value_or(QString()).toStdString();
}

TEST(EventFollowUp, CardTilesSayFormatableOnlyForCardsOnTwoVerifiedCopies) {
  const struct Case {
    State state;
    QString note;
    SuiviCard::State board;
    bool problem;
    std::optional<QString> hint;
  } cases[] = {
      {State::waiting, "texte " + toString(State::waiting), SuiviCard::State::check, false, {}},
      {State::running, "texte " + toString(State::running), SuiviCard::State::check, false, {}},
      // One copy on Travail: the tile never reads "Formatable", its advice is to wait for the green.
      {State::workOnly, "texte " + toString(State::workOnly), SuiviCard::State::check, false, {}},
      {State::mirrored, "Formatable", SuiviCard::State::formatable, false,
       QStringLiteral("Formatable · 2 copies vérifiées")},
      {State::archived, "Formatable", SuiviCard::State::formatable, false,
       QStringLiteral("Formatable · 3 copies vérifiées")},
      {State::backup, "Formatable", SuiviCard::State::formatable, false,
       QStringLiteral("Formatable · 2 copies vérifiées")},
      {State::error, "texte " + toString(State::error), SuiviCard::State::check, true, {}},
      {State::partial, "texte " + toString(State::partial), SuiviCard::State::check, false, {}},
  };
  // Each state in the table is tried on the same card, so the note, board state, problem flag and
  // hint can differ only through the state.
  for (const Case& c : cases) {
    SCOPED_TRACE(toString(c.state).toStdString());
    EventCard card;
    card.id = 42;
    card.label = QStringLiteral("A001");
    card.camera = QStringLiteral("FX6");
    card.files = 1;
    card.bytes = 0;
    card.state = c.state;
    const SuiviCard tile = EventFollowUp::card(calm(), card);
    EXPECT_EQ(tile.id, QStringLiteral("c42"));
    EXPECT_EQ(tile.note, c.note);
    EXPECT_EQ(tile.state, c.board);
    EXPECT_EQ(tile.problem, c.problem);
    EXPECT_EQ(tile.hint, c.hint);
    // This ties the tile to the rule in EventCard::canFormat and not just to the table: a hint
    // that starts with "Formatable" on a card the rule refuses fails, even if the expected hint
    // above were changed to match.
    EXPECT_FALSE(tile.hint.value_or(QString()).startsWith(QStringLiteral("Formatable")) &&
                 !EventCard::canFormat(c.state));
  }
  EventCard card;
  card.label = QStringLiteral("A001");
  card.camera = QStringLiteral("FX6");
  card.files = 1;
  card.bytes = 0;
  EXPECT_EQ(EventFollowUp::card(calm(), card).subtitle, QStringLiteral("FX6 · 1 fichiers · 0 octets"))
      << "one file still reads \" fichiers · \"";
  // An operator that is set but empty still takes its place between the camera and the files,
  // hence the two separators in a row; the card above, with none set, has just one.
  card.cardOperator = QString();
  EXPECT_EQ(EventFollowUp::card(calm(), card).subtitle, QStringLiteral("FX6 ·  · 1 fichiers · 0 octets"))
      << "an empty operator still counts";
}

TEST(EventFollowUp, FooterNamesTheThreeLatestGreenCardsAfterTheStudioSummary) {
  auto card = [](const QString& label, QDateTime when, State s) {
    EventCard c;
    c.label = label;
    c.importedAt = std::move(when);
    c.state = s;
    return c;
  };
  // X is the newest card but has only its work copy, so it is passed over. E comes first, C and D
  // tie at 9:20 and stay in the order given, and B at 9:10 and A at 9:00 fall beyond the three
  // places.
  const QList<EventCard> cards{card("E", at(9, 50), State::mirrored), card("A", at(9, 0), State::mirrored),
                               card("X", at(10, 0), State::workOnly), card("C", at(9, 20), State::backup),
                               card("D", at(9, 20), State::archived), card("B", at(9, 10), State::mirrored)};
  EXPECT_EQ(EventFollowUp::footerLine(cards, std::nullopt), QStringLiteral("Dernières : E 9 h 50, C 9 h 20, D 9 h 20"))
      << "latest first; one instant keeps the controller's order";
  EXPECT_EQ(EventFollowUp::footerLine(cards, QStringLiteral("2 monteurs à jour")),
            QStringLiteral("2 monteurs à jour   ·   Dernières : E 9 h 50, C 9 h 20, D 9 h 20"));
  // Card X alone gives no green card, and without a summary there is no line at all rather than an
  // empty text. With a summary and no cards, the next check expects the summary alone, without a
  // separator.
  EXPECT_EQ(EventFollowUp::footerLine({cards[2]}, std::nullopt), std::nullopt);
  EXPECT_EQ(EventFollowUp::footerLine({}, QStringLiteral("résumé")), QStringLiteral("résumé"));
}
