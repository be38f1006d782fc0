// The texts and marks of the disk map and the sidebar's disk list, from plain values.
#include "app/diskmap/disk_map_texts.h"
#include "app/diskmap/sidebar_disks.h"

#include <gtest/gtest.h>

using namespace DiskMapTexts;

namespace {

// The uuid doubles as the name, so one short string identifies a disk throughout. Without
// `scanned`, lastScan keeps its default, which is how these tests stand for a disk never read
// through.
VolumeRecord record(const QString& uuid, bool scanned) {
  VolumeRecord r;
  r.uuid = uuid;
  r.name = uuid;
  if (scanned) r.lastScan = QDateTime(QDate(2026, 3, 4), QTime(10, 0));
  return r;
}

// Builds a report from bare counts. A negative `total` means the check reached everything it had
// to; an explicit 0 is kept as given, which the failed case below relies on.
DiskVerifier::Report report(int checked, int damaged, int unreadable, int missing,
                            DiskVerifier::Report::State state = DiskVerifier::Report::State::complete, int total = -1) {
  DiskVerifier::Report r;
  r.checked = checked;
  // Paths are numbered from 0 within each list, so the first damaged file is "d0" and the first
  // missing one "m0", the names the path assertions look for.
  for (int i = 0; i < damaged; ++i) r.damaged << QStringLiteral("d%1").arg(i);
  for (int i = 0; i < unreadable; ++i) r.unreadable << QStringLiteral("u%1").arg(i);
  for (int i = 0; i < missing; ++i) r.missing << QStringLiteral("m%1").arg(i);
  r.state = state;
  // lookedAt() is asked of the report itself, so this has to come after `checked` and the three
  // lists are filled.
  r.total = total >= 0 ? total : r.lookedAt();
  return r;
}

// Takes the report by value and hands back the changed copy, so it can wrap report() inside the
// table of cases.
DiskVerifier::Report withCopies(DiskVerifier::Report r, const QStringList& disks) {
  r.goodCopies = disks;
  return r;
}

}  // namespace

TEST(DiskMapTexts, HeaderCountsPlaceholdersButNeverReadsThemAndNeverGoesNegative) {
  VolumeRecord declared = record(QStringLiteral("a-brancher-1"), true);  // even with a date it is not read
  const QList<VolumeRecord> known{record(QStringLiteral("A"), true), record(QStringLiteral("B"), false), declared};
  const Header h = header(known, 0);
  // All three disks are in the total, but only A counts as read: B has no date, and the date of
  // the declared disk is ignored. That leaves 3 - 1 = 2 to plug in.
  EXPECT_EQ(h.count, QStringLiteral("1 / 3 disques"));
  EXPECT_EQ(h.line, QStringLiteral("lus · 2 à brancher"));
  // Running scans are taken off the disks left to plug in: 2 - 5 would give -3, and the line must
  // stop at 0.
  EXPECT_EQ(header(known, 5).line, QStringLiteral("lus · 5 en cours, 0 à brancher"));
  EXPECT_EQ(header({}, 0).count, QStringLiteral("0 / 0 disques"));
  // A disk the library lists files of, filled by imports and never read through, is read; a placeholder never is.
  const Header listed = header(known, 0, {QStringLiteral("B"), declared.uuid});
  // Both B and the placeholder are passed as listed, yet the count rises by one only, from 1 to 2.
  EXPECT_EQ(listed.count, QStringLiteral("2 / 3 disques"));
  EXPECT_EQ(listed.line, QStringLiteral("lus · 1 à brancher"));
  // The separator keeps pairs such as (12, 3) and (1, 23) from giving the same key.
  EXPECT_EQ(reloadKey(12, 3), QStringLiteral("12-3"));
}

TEST(DiskMapTexts, StallLineAt89And90And179Seconds) {
  DiskMap::Scan s;
  s.quickDone = true;
  s.phase = QStringLiteral("Vignettes");
  s.current = QStringLiteral("C0001.MP4");
  s.folder = QStringLiteral("A/B");
  // The time is handed to stallLine() rather than read from the clock, so the limits can be tested
  // to the second.
  const QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
  struct Case {
    int since;
    bool warning;
    QString start;
  };
  // The warning starts at 90 seconds exactly, one second after the last quiet case. Minutes are
  // cut, not rounded: 90 s gives 1 and 179 s still gives 2.
  for (const Case& c : {Case{89, false, QStringLiteral("En cours · C0001.MP4")},
                        Case{90, true, QStringLiteral("Rien n'a avancé depuis 1 min.")},
                        Case{179, true, QStringLiteral("Rien n'a avancé depuis 2 min.")}}) {
    s.lastProgress = now.addSecs(-c.since);
    const StallLine line = stallLine(s, now);
    EXPECT_EQ(line.warning, c.warning) << c.since;
    EXPECT_TRUE(line.text.startsWith(c.start)) << line.text.toStdString();
  }
  // Without a file name, no brackets; in the metadata pass the spinner line names the folder.
  s.current.clear();
  // 95 seconds is past the limit, so the warning is the sentence under test; its words must run
  // straight on to the full stop where the file name would have stood.
  s.lastProgress = now.addSecs(-95);
  EXPECT_TRUE(stallLine(s, now).text.contains(QStringLiteral("long à lire. Si ça dure")));
  s.phase = QStringLiteral("Métadonnées");
  // Progress made just now brings back the calm line, since a stalled scan would show the warning
  // instead of the folder.
  s.lastProgress = now;
  EXPECT_EQ(stallLine(s, now).text, QStringLiteral("En cours · A/B"));
}

TEST(DiskMapTexts, ScanStepsBeforeAndAfterTheQuickPass) {
  DiskMap::Scan s;
  s.filesSeen = 42;
  s.folder = QStringLiteral("DCIM");
  ScanBlock b = scanBlock(s);
  // The details start with two spaces because they are joined directly to the step's title, as the
  // next assertion does for step 2.
  EXPECT_EQ(b.step1Detail, QStringLiteral("  42 fichiers · DCIM"));
  EXPECT_EQ(b.step2 + b.step2Detail, QStringLiteral("2. Vignettes et aperçus  en attente"));
  EXPECT_FALSE(b.bar);
  EXPECT_FALSE(b.stallLine);
  // This flag alone moves the block on: step 1 trades its file count and folder for a tick, step 2
  // leaves its waiting state, and the stall line appears.
  s.quickDone = true;
  b = scanBlock(s);
  EXPECT_EQ(b.step1Detail, QStringLiteral("  ✓ terminé"));
  EXPECT_EQ(b.step2Detail, QStringLiteral("  en cours…"));
  EXPECT_TRUE(b.stallLine);
}

// A check says "passed" only when it reached every file and found nothing damaged or unreadable.
TEST(DiskMapTexts, CheckOutcomes) {
  using State = DiskVerifier::Report::State;
  struct Case {
    DiskVerifier::Report report;
    Tone tone;
    QString result;
  };
  // The first case has 3 missing files and stays green. In the second, damaged and unreadable add
  // up to 7 + 5 = 12. For a check cut short, the files left are the total less those seen: 50 - 10
  // = 40, then 9 - 3 = 6. The last case holds a damaged file too, but being incomplete decides the
  // tone of the result.
  const QList<Case> cases{
      {report(40, 0, 0, 3), Tone::green, QStringLiteral("Vérification terminée : 40 fichiers relus, aucun abîmé.")},
      {withCopies(report(30, 7, 5, 0), {"Sauvegarde B", "Travail A"}), Tone::red,
       QStringLiteral(
           "Vérification terminée : 12 fichier(s) abîmé(s). Récupère-les depuis une autre copie (Sauvegarde B, "
           "Travail A).")},
      // No other copy known: none is made up, least of all the damaged disk.
      {report(30, 1, 0, 0), Tone::red,
       QStringLiteral("Vérification terminée : 1 fichier(s) abîmé(s). Aucune autre copie n'est connue de la "
                      "bibliothèque : cherche-les sur tes autres disques.")},
      {report(10, 0, 0, 0, State::diskLost, 50), Tone::orange,
       QStringLiteral("Vérification incomplète : le disque a été débranché. 10 fichiers sur 50 vus, 40 pas vérifiés.")},
      {report(0, 0, 0, 0, State::failed, 0), Tone::orange,
       QStringLiteral(
           "Vérification incomplète : la liste des fichiers n'a pas pu être lue. 0 fichiers sur 0 vus, 0 pas "
           "vérifiés.")},
      {report(3, 1, 0, 0, State::cancelled, 9), Tone::orange,
       QStringLiteral(
           "Vérification incomplète : la vérification a été arrêtée. 3 fichiers sur 9 vus, 6 pas vérifiés.")},
  };
  for (const Case& c : cases) {
    // The two zeros are the progress figures, which play no part once a report is there.
    const CheckBlock b = checkBlock(DiskMap::Check{0, 0, c.report});
    EXPECT_EQ(b.resultTone, c.tone) << c.result.toStdString();
    EXPECT_EQ(b.result, c.result);
  }
  // The damage an incomplete check found is still told, in red, with its paths.
  const CheckBlock partial = checkBlock(DiskMap::Check{0, 0, report(3, 1, 0, 0, State::cancelled, 9)});
  // `damage` is optional, so its presence is tested before it is dereferenced; an absent text then
  // fails the assertion instead of being undefined behaviour.
  EXPECT_TRUE(partial.damage && partial.damage->contains(QStringLiteral("1 fichier(s) abîmé(s)")));
  EXPECT_EQ(partial.paths, QStringList{QStringLiteral("✗ d0")});

  // Files gone from the disk leave the check passed, but are said with their paths; none gone, nothing said.
  const CheckBlock gone = checkBlock(DiskMap::Check{0, 0, report(40, 0, 0, 12)});
  EXPECT_EQ(gone.missing, QStringLiteral("12 fichier(s) absent(s) du disque : effacé(s) ou déplacé(s) depuis sa "
                                         "dernière lecture."));
  // The sentence gives the full count of 12 while the list of paths is cut at maxDamagedPaths. The
  // 12 files must therefore not be fewer than that limit for this to hold.
  EXPECT_EQ(gone.missingPaths.size(), maxDamagedPaths);
  EXPECT_EQ(gone.missingPaths.first(), QStringLiteral("? m0"));
  // Missing files have their own list and mark, and must not turn up among the damaged paths.
  EXPECT_TRUE(gone.paths.isEmpty());
  const CheckBlock cut = checkBlock(DiskMap::Check{0, 0, report(3, 0, 0, 1, State::diskLost, 9)});
  EXPECT_EQ(cut.missingPaths, QStringList{QStringLiteral("? m0")});
  EXPECT_FALSE(checkBlock(DiskMap::Check{0, 0, report(40, 1, 0, 0)}).missing);
  // Where another disk holds a sound copy of the files gone, it is named to take them from.
  DiskVerifier::Report elsewhere = report(40, 0, 0, 2);
  // missingCopies is separate from goodCopies: one names disks for files gone, the other for
  // damaged files.
  elsewhere.missingCopies = {QStringLiteral("Sauvegarde B"), QStringLiteral("T7")};
  EXPECT_EQ(checkBlock(DiskMap::Check{0, 0, elsewhere}).missing,
            QStringLiteral(
                "2 fichier(s) absent(s) du disque : effacé(s) ou déplacé(s) depuis sa dernière lecture. "
                "S'ils n'ont pas été effacés exprès, recopie-les depuis une autre copie (Sauvegarde B, T7)."));

  DiskVerifier::Report first = report(20, 0, 0, 0);
  first.firstTime = 6;
  EXPECT_EQ(checkBlock(DiskMap::Check{0, 0, first}).firstTime,
            QStringLiteral("6 fichiers vérifiés pour la première fois : leur empreinte est notée, la prochaine "
                           "vérification pourra les comparer."));
  const CheckBlock running = checkBlock(DiskMap::Check{30, 120, std::nullopt});
  EXPECT_EQ(running.progress, QStringLiteral("Vérification des fichiers : 30 / 120"));
  // The bar carries the raw pair, done then total, rather than a share.
  EXPECT_EQ(running.bar, std::make_pair(30, 120));
  // With a total of 0 there is nothing to measure against, so a check that has just started shows
  // no bar.
  EXPECT_FALSE(checkBlock(DiskMap::Check{0, 0, std::nullopt}).bar);
}

TEST(DiskMapTexts, ScanButtonTitlesAndValidateAll) {
  const VolumeIdentity v{QStringLiteral("U"), QStringLiteral("Disk"), true, QStringLiteral("/x")};
  EXPECT_EQ(diskAction(v, std::nullopt, 0, false, false).text, QStringLiteral("Lire ce disque"));
  // A record with a read date changes the offer from a first read to a search for new files. The
  // third argument decides between now and later: 2 still starts at once, 3 makes it "Lire
  // ensuite".
  EXPECT_EQ(diskAction(v, record(QStringLiteral("U"), true), 2, false, false).text,
            QStringLiteral("Chercher les nouveaux fichiers"));
  EXPECT_EQ(diskAction(v, record(QStringLiteral("U"), true), 3, false, false).text, QStringLiteral("Lire ensuite"));
  // Each of the last two flags overrides the count of 3 that would otherwise offer "Lire ensuite".
  EXPECT_EQ(diskAction(v, std::nullopt, 3, true, false).kind, DiskAction::Kind::none);
  EXPECT_EQ(diskAction(v, std::nullopt, 3, false, true).kind, DiskAction::Kind::queued);
  // Up to 8 the title stays bare; beyond that it tells how many exceed 8, so 9 gives 1.
  EXPECT_EQ(validateAllTitle(8), QStringLiteral("Tout valider"));
  EXPECT_EQ(validateAllTitle(9), QStringLiteral("Tout valider (1 autres)"));
}

TEST(DiskMapTexts, ArchiveCards) {
  const DiskRole team{QStringLiteral("0123456789abcdef"), QString()};
  ArchiveCard c = archiveCard(team, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
  // With neither a label nor a record to name the disk, the card falls back on the first 8
  // characters of the uuid.
  EXPECT_EQ(c.name, QStringLiteral("Disque 01234567…"));
  EXPECT_EQ(c.status, QStringLiteral("Débranché"));
  EXPECT_EQ(c.end, ArchiveCard::End::none);
  EXPECT_EQ(emptyArchiveLine(std::nullopt), QStringLiteral("Pas encore lu."));
  EXPECT_EQ(emptyArchiveLine(record(team.uuid, true)), QStringLiteral("Aucun dossier à la racine du disque."));
  // Still no mounted volume, but the asleep flag turns "Débranché" into "En veille" and offers to
  // wake the disk.
  c = archiveCard(team, std::nullopt, record(team.uuid, true), std::nullopt, true, std::nullopt);
  EXPECT_EQ(c.status, QStringLiteral("En veille"));
  EXPECT_TRUE(c.wake);
  const VolumeIdentity net{QStringLiteral("net:nas/a"), QStringLiteral("NAS"), true, QStringLiteral("/media/NAS")};
  c = archiveCard({net.uuid, QStringLiteral("Archives")}, net, std::nullopt, std::nullopt, false, std::nullopt);
  EXPECT_EQ(c.status, QStringLiteral("Branché"));  // until the network figures are known
  EXPECT_EQ(c.endText, QStringLiteral("Lire"));
  // The prefix comes from the second field of the role, with the slash added.
  EXPECT_EQ(c.prefix, QStringLiteral("Archives/"));
  QList<AppDatabase::Folder> folders;
  for (const char* n : {"2023", "2024", "Été 2024", "Automne 2023", "_temp", ".Trashes"})
    folders.append({QString::fromUtf8(n), 1, 1});
  QStringList names;
  for (const auto& f : archiveGroups(folders)) names << f.name;
  // Bare years come first, newest on top, then the named folders, where "Été 2024" stands before
  // "Automne 2023", so not in alphabetical order. Names starting with an underscore or a dot are
  // dropped.
  EXPECT_EQ(names, (QStringList{"2024", "2023", "Été 2024", "Automne 2023"}));
}

TEST(SidebarDisks, FoldedGroupsAreStoredSorted) {
  QString stored;
  stored = SidebarDisks::toggleGroup(stored, QStringLiteral("Sauvegarde"));
  stored = SidebarDisks::toggleGroup(stored, QStringLiteral("Archive"));
  // Sauvegarde was folded first, yet Archive leads. A QSet has no fixed order, so sorting is what
  // gives the same groups the same stored text.
  EXPECT_EQ(stored, QStringLiteral("Archive|Sauvegarde"));
  EXPECT_EQ(SidebarDisks::toggleGroup(stored, QStringLiteral("Archive")), QStringLiteral("Sauvegarde"));
  EXPECT_EQ(SidebarDisks::closedGroups(QStringLiteral("|Travail||")), QSet<QString>{QStringLiteral("Travail")});
  // Toggling also tidies what was stored: the stray separators are gone from the new text.
  EXPECT_EQ(SidebarDisks::toggleGroup(QStringLiteral("|Travail||"), QStringLiteral("Archive")),
            QStringLiteral("Archive|Travail"));
}

TEST(SidebarDisks, RowsOfMountedAsleepAndUnpluggedDisks) {
  const VolumeIdentity v{QStringLiteral("W"), QStringLiteral("WORK"), true, QStringLiteral("/nowhere/WORK")};
  SidebarDisks::Row r =
      SidebarDisks::row(QStringLiteral("Travail"), v, v.uuid, {}, false, {50'000'000'000, 1'000'000'000'000}, false);
  EXPECT_EQ(r.symbol, QStringLiteral("externaldrive.fill"));
  EXPECT_TRUE(r.full);
  // 50 GB free of 1000 GB leaves (1000 - 50) / 1000 = 0.95 used, above the 0.9 that marks a disk
  // as full. The tolerance allows for floating-point rounding.
  EXPECT_NEAR(*r.used, 0.95, 1e-9);
  EXPECT_EQ(r.help, QStringLiteral("Travail · 50 Go libres"));
  EXPECT_EQ(r.clickHelp, QStringLiteral("Pas encore lu : ouvrir Mes disques"));
  // Capacity 0: no bar; free space above capacity: an empty bar; unknown free space: "?" and no detail.
  EXPECT_FALSE(SidebarDisks::row(QStringLiteral("T"), v, v.uuid, {}, false, {10, 0}, false).used);
  // 20 free out of 10 would give a share of -1; it is held at 0 so that the bar stays within its
  // range.
  EXPECT_EQ(*SidebarDisks::row(QStringLiteral("T"), v, v.uuid, {}, false, {20, 10}, false).used, 0.0);
  const SidebarDisks::Row unknown = SidebarDisks::row(QStringLiteral("T"), v, v.uuid, {}, false, {}, false);
  EXPECT_EQ(unknown.detail, QString());
  EXPECT_EQ(unknown.help, QStringLiteral("T · ? libres"));

  VolumeRecord rec = record(QStringLiteral("B"), true);
  rec.label = QStringLiteral("Sauvegarde rouge");
  r = SidebarDisks::row(QStringLiteral("Sauvegarde"), std::nullopt, QStringLiteral("B"), {rec}, true, {}, false);
  // The label wins over the record's name, which is "B" here.
  EXPECT_EQ(r.name, QStringLiteral("Sauvegarde rouge"));
  EXPECT_EQ(r.symbol, QStringLiteral("moon.zzz.fill"));
  EXPECT_EQ(r.detail, QStringLiteral("en veille"));
  EXPECT_TRUE(r.wakeEntry);
  EXPECT_FALSE(r.sleepEntry);
  EXPECT_FALSE(r.eject);
  EXPECT_EQ(r.clickHelp, QStringLiteral("Voir les dossiers et fichiers de ce disque"));
  EXPECT_EQ(SidebarDisks::click(r, false), SidebarDisks::Click::library);
  // During an event the click goes to its plans, even for a disk whose files could be opened.
  EXPECT_EQ(SidebarDisks::click(r, true), SidebarDisks::Click::eventPlans);
  r = SidebarDisks::row(QStringLiteral("Archive"), std::nullopt, QStringLiteral("X"), {}, false, {}, false);
  EXPECT_EQ(r.detail, QStringLiteral("débranché"));
  EXPECT_EQ(r.help, QStringLiteral("Archive · débranché"));
  EXPECT_EQ(SidebarDisks::click(r, false), SidebarDisks::Click::mapping);
  // A disk never read through but filled by imports is read, as Mes disques counts it: its click opens its files.
  const VolumeRecord imported = record(QStringLiteral("I"), false);
  // Having a record is not enough: without a read date or a place in `listed`, the disk counts as
  // unread. The second call differs only by that last argument.
  r = SidebarDisks::row(QStringLiteral("Travail"), std::nullopt, imported.uuid, {imported}, false, {}, false);
  EXPECT_EQ(r.clickHelp, QStringLiteral("Pas encore lu : ouvrir Mes disques"));
  EXPECT_EQ(SidebarDisks::click(r, false), SidebarDisks::Click::mapping);
  r = SidebarDisks::row(QStringLiteral("Travail"), std::nullopt, imported.uuid, {imported}, false, {}, false,
                        {imported.uuid});
  EXPECT_EQ(r.clickHelp, QStringLiteral("Voir les dossiers et fichiers de ce disque"));
  EXPECT_EQ(SidebarDisks::click(r, false), SidebarDisks::Click::library);
  // A network volume: its own symbol, no sleep, no eject.
  const VolumeIdentity net{QStringLiteral("net:nas/x"), QStringLiteral("NAS"), true, QStringLiteral("/x")};
  // The volume is filled in like WORK above, with only uuid, name and path differing; no separate
  // flag says it is on the network.
  r = SidebarDisks::row(QStringLiteral("Partagé"), net, net.uuid, {}, false, {}, false);
  EXPECT_EQ(r.symbol, QStringLiteral("externaldrive.connected.to.line.below.fill"));
  EXPECT_FALSE(r.sleepEntry);
  EXPECT_FALSE(r.eject);
}
