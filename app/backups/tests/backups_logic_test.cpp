// What the backups compute without a model: where a second copy goes, the plan read back from the work disk, the
// backups screen's list, counts and texts, the picker's disks, and what the user is told after a copy.
#include "app/backups/backups_list.h"
#include "app/backups/checked_projects.h"
#include "app/backups/project_copy.h"
#include "app/backups/second_copies.h"
#include "core/copy/cancellation_error.h"
#include "platform/fake_volume_source.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <stop_token>

namespace {

// Fills PendingBackup by position: id, project, work disk UUID, work disk root, recorded files.
// The project is P-Film here, so tests that read a disk have to create that folder under the root,
// and a test that needs another name sets it afterwards.
AppDatabase::PendingBackup pending(qint64 id, const QString& work, const QString& root = QStringLiteral("/"),
                                   const QStringList& targets = {}) {
  return {id, QStringLiteral("P-Film"), work, root, targets};
}

// The third member is set to true for these volumes, so the cases differ by UUID, name and root
// alone.
VolumeIdentity volume(const QString& uuid, const QString& name, const QString& root) {
  return {uuid, name, true, root};
}

// The condition on a mount point handed to the picker's candidates(): "/Volumes/NAS" passes it,
// "/home" does not.
bool underVolumes(const QString& path) { return path.startsWith(QLatin1String("/Volumes/")); }

}  // namespace

// Both roots are real temporary folders because backupTargets() looks on the disks for the
// project's folder.
TEST(SecondCopies, TheTargetPrefersTheDiskThatHoldsTheProjectAndIsNeverTheWorkDisk) {
  const QString a = vantel::test::makeTempDir(QStringLiteral("A")), b = vantel::test::makeTempDir(QStringLiteral("B"));
  // This folder alone makes B the holder. A stays empty, so choosing B in the first case can't
  // come from the order of the list, where A is first.
  QDir().mkpath(b + QStringLiteral("/P-Film"));
  const SecondCopies::Candidate first{QStringLiteral("A1"), QStringLiteral("A"), a};
  const SecondCopies::Candidate holder{QStringLiteral("B1"), QStringLiteral("B"), b};
  const struct {
    const char* name;
    QString work;
    QList<SecondCopies::Candidate> candidates;
    // No value means the import must be absent from the map, not present with an empty
    // destination.
    std::optional<QString> chosen;
  } cases[] = {
      {"the disk holding the project wins over an earlier one", "W1", {first, holder}, "B1"},
      {"without a holder, the first disk of the settings", "W1", {first}, "A1"},
      {"the holder that is the work disk itself is passed over", "B1", {first, holder}, "A1"},
      {"the only backup disk is the work disk: no target", "A1", {first}, std::nullopt},
      {"no backup disk mounted", "W1", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The map is keyed by ingest id, hence the 7 looked up below. The work UUID is compared with
    // those of the candidates: with work "B1", the holder is dropped and A1 is left.
    const QMap<qint64, Destination> t = SecondCopies::backupTargets({pending(7, c.work)}, c.candidates);
    if (!c.chosen) {
      EXPECT_FALSE(t.contains(7));
      continue;
    }
    // On a const QMap, operator[] returns a default Destination for an absent key. Asserting the
    // key first reports a lost target as such, not as a wrong UUID.
    ASSERT_TRUE(t.contains(7));
    EXPECT_EQ(t[7].volumeUUID, *c.chosen);
  }
}

// pendingPlan() works on the recorded paths, relative to the project's folder, and must find each
// one as a file under the work root. The tree is therefore built for real, with known sizes.
TEST(SecondCopies, ThePlanNeedsEveryFileOnTheWorkDisk) {
  const QString root = vantel::test::makeTempDir(QStringLiteral("W"));
  vantel::test::writeFile(root + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"), "abc");
  vantel::test::writeFile(root + QStringLiteral("/P-Film/2-RUSHS/A002.WAV"), "de");
  // A folder bearing a clip's name: the path exists but is no file, so a mere existence check
  // would wrongly accept it in the refusals below.
  QDir().mkpath(root + QStringLiteral("/P-Film/2-RUSHS/DOSSIER.MP4"));
  const std::optional<IngestPlan> plan =
      SecondCopies::pendingPlan(pending(1, "W1", root + QStringLiteral("/"),
                                        {QStringLiteral("2-RUSHS/A002.WAV"), QStringLiteral("2-RUSHS/A001.MP4")}));
  // The optional is dereferenced from here on, and the list is then indexed, so both checks are
  // assertions that end the test rather than expectations that let it go on.
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->copies.size(), 2);
  EXPECT_EQ(plan->copies[0].relativeTarget, QStringLiteral("2-RUSHS/A002.WAV"));  // the recorded order
  // The file holds just the two bytes "de", so its content can't show that it is sound; the kind
  // has to be found without it.
  EXPECT_EQ(plan->copies[0].source.kind, MediaKind::audio);
  // The root was given with a trailing slash, yet the path holds a single slash before P-Film. The
  // refusals below pass the root without one; both forms are accepted input.
  EXPECT_EQ(plan->copies[1].source.path, root + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"));
  // 3 bytes of "abc" plus 2 of "de", the sizes read on the work disk: a PendingBackup built here
  // carries none.
  EXPECT_EQ(plan->totalBytes, 5);
  // Each bad path is listed after a file that is there. One unusable entry must refuse the whole
  // plan, since a shorter plan would let an import pass for complete without all its files.
  for (const QString& missing : {QStringLiteral("2-RUSHS/A003.MP4"), QStringLiteral("2-RUSHS/DOSSIER.MP4")}) {
    SCOPED_TRACE(missing.toStdString());
    EXPECT_FALSE(SecondCopies::pendingPlan(pending(1, "W1", root, {QStringLiteral("2-RUSHS/A001.MP4"), missing})));
  }
  // The name would lead out of the work root. No file is listed, so a file not found can't be what
  // refuses this plan.
  AppDatabase::PendingBackup badName = pending(1, "W1", root, {});
  badName.project = QStringLiteral("../P-Film");
  EXPECT_FALSE(SecondCopies::pendingPlan(badName));
}

// The application quits during the copy of one import: the pass ends there, with nothing said failed and no other
// import's copy begun.
TEST(SecondCopies, AStopDuringOneImportsCopyEndsThePass) {
  // The work disk holds the file for real, because the plan is read from it before the copy
  // callback is reached. An empty work disk would end the test without a copy.
  const QString work = vantel::test::makeTempDir(QStringLiteral("W"));
  const QString backup = vantel::test::makeTempDir(QStringLiteral("B"));
  vantel::test::writeFile(work + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"), "abc");
  // Pass keeps a plain pointer to the coordinator and doesn't own it, so the coordinator is
  // declared first and outlives the pass.
  CopyCoordinator copies(2);
  std::stop_source quitting;
  SecondCopies::Pass pass;
  // Two imports that could both be copied: were the stop ignored, the second would raise the count
  // to 2.
  pass.pending = {pending(3, "W1", work, {QStringLiteral("2-RUSHS/A001.MP4")}),
                  pending(4, "W1", work, {QStringLiteral("2-RUSHS/A001.MP4")})};
  pass.mounted = {QStringLiteral("W1"), QStringLiteral("B1")};
  pass.candidates = {{QStringLiteral("B1"), QStringLiteral("SAUVEGARDE"), backup}};
  pass.copies = &copies;
  // The token shares its state with the source, so a request made inside the copy callback is seen
  // by the pass that is running.
  pass.stop = quitting.get_token();
  int copied = 0;
  pass.copy = [&](const IngestPlan&, const Destination&, const QString&, const std::stop_token&) -> QList<CopyResult> {
    ++copied;
    // The stop is requested before the throw: when the exception reaches the pass, its token
    // already reads as stopped, which tells the end of the run from a copy that failed by itself.
    quitting.request_stop();
    throw CancellationError();  // as the copier ends at a stop
  };
  const SecondCopies::Outcome out = SecondCopies::run(pass);
  EXPECT_EQ(copied, 1);
  // Equality with an empty Outcome covers its three lists at once: no failure told, no import
  // completed, no copy held as unverified.
  EXPECT_EQ(out, SecondCopies::Outcome{});
}

// The copy job names its disk: the background rows of the menu-bar panel show that label alone.
TEST(SecondCopies, TheJobLabelSaysToWhichDisk) {
  const QString work = vantel::test::makeTempDir(QStringLiteral("W"));
  const QString backup = vantel::test::makeTempDir(QStringLiteral("B"));
  vantel::test::writeFile(work + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"), "abc");
  CopyCoordinator copies(2);
  SecondCopies::Pass pass;
  pass.pending = {pending(3, "W1", work, {QStringLiteral("2-RUSHS/A001.MP4")})};
  pass.mounted = {QStringLiteral("W1"), QStringLiteral("B1")};
  // The root ends with a role folder, as a candidate's may. The label must use the disk's name,
  // SAUVEGARDE, and not the last part of this path, Rushs.
  pass.candidates = {{QStringLiteral("B1"), QStringLiteral("SAUVEGARDE"), backup + QStringLiteral("/Rushs")}};
  pass.copies = &copies;
  QStringList labels;
  pass.copy = [&](const IngestPlan&, const Destination&, const QString&, const std::stop_token&) {
    // The snapshot is taken inside the callback, while the job is under way; after run() returns
    // there may be no work left to list.
    for (const CopyCoordinator::Work& w : copies.snapshot()) labels << w.label;
    return QList<CopyResult>();  // nothing copied: the pass stops before the library
  };
  SecondCopies::run(pass);
  // Comparing the whole list also requires that the coordinator had exactly one job during the
  // copy.
  EXPECT_EQ(labels, QStringList{QStringLiteral("2e copie de P-Film vers SAUVEGARDE")});
}

// A clone of the backup disk or of the work disk plugged in beside it carries its UUID: the second copy waits, says
// which disk to unplug, and nothing is copied or marked; the same disk mounted again at a second path copies.
TEST(SecondCopies, AClonePluggedInBesideEitherDiskHoldsTheCopy) {
  const QString work = vantel::test::makeTempDir(QStringLiteral("W"));
  const QString backup = vantel::test::makeTempDir(QStringLiteral("B"));
  // The twin is a third folder with nothing in it: it is told by what the volume source says of
  // its device and UUID, not by its files.
  const QString twin = vantel::test::makeTempDir(QStringLiteral("T"));
  vantel::test::writeFile(work + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"), "abc");
  // The backup disk is named in the message as its candidate is, SAUVEGARDE. The pass carries no
  // name for the work disk, so that one is named by the last part of its mount path.
  const struct {
    const char* name;
    const char* twinUUID;
    const char* twinDevice;
    QString said;  // the failure; empty: the copy is made
  } cases[] = {
      {"a clone of the backup disk", "B1", "/dev/sde1",
       "P-Film : un autre disque branché (" + twin +
           ") porte le même identifiant que SAUVEGARDE, un disque cloné sans doute ; débranche l'un des deux"},
      {"a clone of the work disk", "W1", "/dev/sde1",
       "P-Film : un autre disque branché (" + twin + ") porte le même identifiant que " + QFileInfo(work).fileName() +
           ", un disque cloné sans doute ; débranche l'un des deux"},
      {"the backup disk at a second path", "B1", "/dev/sdd1", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new set of mounts for each case, so that the twin of one case is not still plugged in for
    // the next.
    InstalledFakeVolumes mounts;
    auto plug = [&](const QString& root, const char* device, const char* uuid) {
      mounts.plug(root, QString::fromUtf8(device), QString::fromUtf8(uuid));
    };
    plug(work, "/dev/sdb1", "W1");
    plug(backup, "/dev/sdd1", "B1");
    // UUID and device together decide. "B1" on /dev/sde1 while the backup is on /dev/sdd1 is a
    // clone; "B1" on /dev/sdd1 again is the same disk seen at a second path, and the copy goes
    // ahead.
    plug(twin, c.twinDevice, c.twinUUID);
    CopyCoordinator copies(2);
    SecondCopies::Pass pass;
    pass.pending = {pending(3, "W1", work, {QStringLiteral("2-RUSHS/A001.MP4")})};
    // This set holds UUIDs, so a twin with the same UUID leaves it unchanged: the clone can be
    // found only through the mounts plugged above.
    pass.mounted = {QStringLiteral("W1"), QStringLiteral("B1")};
    pass.candidates = {{QStringLiteral("B1"), QStringLiteral("SAUVEGARDE"), backup}};
    pass.copies = &copies;
    int copied = 0;
    pass.copy = [&](const IngestPlan&, const Destination&, const QString&, const std::stop_token&) {
      ++copied;
      return QList<CopyResult>();
    };
    const SecondCopies::Outcome out = SecondCopies::run(pass);
    // A refused case must stop before the callback, not merely report a failure after copying.
    EXPECT_EQ(copied, c.said.isEmpty() ? 1 : 0);
    EXPECT_EQ(out.failures, c.said.isEmpty() ? QStringList() : QStringList{c.said});
    // Holds for the copied case too: the callback returns no result, and an import with nothing
    // verified must not be completed.
    EXPECT_TRUE(out.completed.isEmpty());
  }
}

TEST(SecondCopies, TheProblemListsEveryFailedProject) {
  // Without failures there is no text at all rather than an empty one, so the caller can tell that
  // it has nothing to show.
  EXPECT_EQ(SecondCopies::problem({}), std::nullopt);
  // The failures are joined with " ; " in the order given, and a full stop is put after the last
  // one because "débranché" has none.
  EXPECT_EQ(SecondCopies::problem({QStringLiteral("P-A : disque plein"), QStringLiteral("P-B : débranché")}),
            QStringLiteral("2e copie arrêtée pour P-A : disque plein ; P-B : débranché. Rien n'est marqué sauvegardé : "
                           "elle sera retentée."));
  // A failure whose own sentence ends with a stop, as a disk too small says it: one stop, not two.
  EXPECT_EQ(
      SecondCopies::problem({QStringLiteral("P-A : Pas assez de place sur SAUVE : il faut 1 Go (marge comprise), il "
                                            "reste 0 Go. La copie n'a pas commencé, rien n'a été écrit.")}),
      QStringLiteral("2e copie arrêtée pour P-A : Pas assez de place sur SAUVE : il faut 1 Go (marge comprise), il "
                     "reste 0 Go. La copie n'a pas commencé, rien n'a été écrit. Rien n'est marqué sauvegardé : "
                     "elle sera retentée."));
}

// tell() turns the outcome of one project's copy into either a success notice (title and body) or
// a message. Each row fills just one of the two, so a doubtful copy can't be announced as a
// success as well.
TEST(ProjectCopy, OnlyAWholeVerifiedCopyGetsTheSuccessNotice) {
  const struct {
    const char* name;
    ProjectCopy::Outcome outcome;
    // A count of 0 still gets a notice when nothing went wrong: a backup that already has
    // everything is a success. The two cases about the work disk's files have verified copies and
    // no failed one, yet get a message.
    std::optional<QString> body;
    // Long lists are cut: of the four files no longer as on the card, three are named and "…"
    // follows, while the count still says 4. A list of one file is written without the "…".
    std::optional<QString> message;
  } cases[] = {
      {"all verified",
       {false, 4, 0, {}, {}, {}, {}, {}},
       "4 fichier(s) copié(s) et vérifié(s) sur SAUV.",
       std::nullopt},
      {"nothing was missing",
       {false, 0, 0, {}, {}, {}, {}, {}},
       "0 fichier(s) copié(s) et vérifié(s) sur SAUV.",
       std::nullopt},
      {"declined",
       {true, 0, 0, {}, {}, {}, {}, {}},
       std::nullopt,
       "Copie de sauvegarde de P-Film déjà en file d'attente : elle partira à son tour."},
      {"some failed their verification",
       {false, 3, 1, {}, {}, {}, {}, {}},
       std::nullopt,
       "Copie de sauvegarde de P-Film : 1 fichier(s) pas vérifié(s) sur SAUV (3 vérifié(s)). Rien n'a été écrasé ; "
       "relance la copie."},
      {"stopped",
       {false, 0, 0, QStringLiteral("SAUV débranché"), QStringLiteral("io"), {}, {}, {}},
       std::nullopt,
       "Copie de sauvegarde de P-Film arrêtée : SAUV débranché. Rien n'a été écrasé ; relance quand le disque est là."},
      {"verified against a work disk that no longer holds what the cards gave",
       {false, 2, 0, {}, {}, {"2-RUSHS/A.MOV", "2-RUSHS/B.MOV", "2-RUSHS/C.MOV", "2-RUSHS/D.MOV"}, {}, {}},
       std::nullopt,
       "Sauvegarde de P-Film : 4 fichier(s) ne sont plus identiques à la carte sur le disque de travail "
       "(2-RUSHS/A.MOV, 2-RUSHS/B.MOV, 2-RUSHS/C.MOV, …) : leur copie sur SAUV n'est pas celle de la carte. Garde la "
       "carte si tu l'as encore."},
      {"copied from a work disk copy a check found bad",
       {false, 3, 0, {}, {}, {}, {}, {"1-PROJET/montage.prproj"}},
       std::nullopt,
       "Sauvegarde de P-Film : 1 fichier(s) abîmé(s) sur le disque de travail (1-PROJET/montage.prproj) ont été "
       "copiés tels quels sur SAUV, faute d'autre copie là-bas : cette copie ne compte pas comme sauvegardée. Remets "
       "sur le disque de travail une copie saine (la carte ou une autre copie) puis relance la sauvegarde."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectCopy::Telling t = ProjectCopy::tell(c.outcome, QStringLiteral("P-Film"), QStringLiteral("SAUV"));
    EXPECT_EQ(t.noticeBody, c.body);
    EXPECT_EQ(t.message, c.message);
    // Title and body go together: a title without a body would announce a notice with nothing to
    // say.
    EXPECT_EQ(t.noticeTitle.has_value(), c.body.has_value());
    // A line break in the project's, the disk's or a file's name is written out, the message kept on its line.
    ProjectCopy::Outcome broken = c.outcome;
    // The loop edits a copy of the outcome, so the table's row is untouched. It changes something
    // just for the row that lists such files; the others have an empty list here.
    for (QString& file : broken.notAsOnTheCard) file.append(QStringLiteral("\n2"));
    const ProjectCopy::Telling b = ProjectCopy::tell(broken, QStringLiteral("P-\nFilm"), QStringLiteral("SA\nUV"));
    // The success rows give no message and are skipped; for the others both names were broken, so
    // the check covers the project, the disk and the files.
    if (b.message) {
      EXPECT_FALSE(b.message->contains(u'\n')) << b.message->toStdString();
      // The doubled backslash stands for one in the text: the message must show a backslash
      // followed by n, so the break stays visible instead of being dropped.
      EXPECT_TRUE(b.message->contains(QStringLiteral("P-\\nFilm"))) << b.message->toStdString();
    }
  }
}

TEST(CheckedProjects, LinesAndMessages) {
  EXPECT_EQ(CheckedProjects::progressLine(QStringLiteral("P-B"), 2, 2, QStringLiteral("SAUV")),
            QStringLiteral("Sauvegarde de P-B (2 sur 2) sur SAUV…"));
  // With no file copied there is nothing to announce, so a pass that found every project up to
  // date stays silent. This differs from ProjectCopy::tell(), which does announce 0 files.
  EXPECT_EQ(CheckedProjects::noticeBody(0, QStringLiteral("SAUV")), std::nullopt);
  EXPECT_EQ(CheckedProjects::failureMessage({}), std::nullopt);
  // The "…" closes the list of files even when it is complete, as here with a single one.
  EXPECT_EQ(CheckedProjects::failureMessage({QStringLiteral("P-A/x.mp4")}),
            QStringLiteral("Sauvegarde des projets : 1 fichier(s) pas copié(s) (P-A/x.mp4…). Rien n'a été écrasé ; ça "
                           "repart au prochain branchement."));
  // All five files are counted but two are named, which bounds the length of the message whatever
  // the number of failures.
  EXPECT_EQ(CheckedProjects::failureMessage({"a", "b", "c", "d", "e"}),
            QStringLiteral("Sauvegarde des projets : 5 fichier(s) pas copié(s) (a, b…). Rien n'a été écrasé ; ça "
                           "repart au prochain branchement."));
  // Each file listed says its own reason; a project that stopped still says why after the sentence.
  EXPECT_EQ(CheckedProjects::failureMessage({"P-A/x.mp4", "P-A/y.mp4", "P-B"}, {{"P-B", "disque plein"}},
                                            {{"P-A/x.mp4", "nom trop long, refusé"}, {"P-A/y.mp4", "relu autre"}}),
            QStringLiteral("Sauvegarde des projets : 2 fichier(s) pas copié(s) (P-A/x.mp4 : nom trop long, refusé ; "
                           "P-A/y.mp4 : relu autre…) ; copie de P-B arrêtée. Rien n'a été écrasé ; ça repart au "
                           "prochain branchement. P-B : disque plein"));
  // A line break in a project's or a file's name does not split the message.
  EXPECT_EQ(CheckedProjects::failureMessage({"P-A/x\n.mp4", "P-\nB"}, {{"P-\nB", "disque plein"}}),
            QStringLiteral("Sauvegarde des projets : 1 fichier(s) pas copié(s) (P-A/x\\n.mp4…) ; copie de P-\\nB "
                           "arrêtée. Rien n'a été écrasé ; ça repart au prochain branchement. P-\\nB : disque plein"));
}

// A project whose sync stopped before its files (a disk too small, unplugged, read-only) is named as a project, never
// counted as one file: « 1 fichier(s) pas copié(s) » would hide that none of its thousands of files reached the disk.
TEST(CheckedProjects, AProjectThatStoppedIsNotCountedAsOneFile) {
  // This reason ends with its own full stop and comes last in the message, which must therefore
  // not add another.
  const QString room = QStringLiteral("Pas assez de place sur PETIT : il faut 2 Go (marge comprise), il reste 0 Go.");
  // With two stopped projects both are named, but one reason is written, that of the first, P-A.
  // In the last case, four failures less the stopped P-B leave 3 files, of which two are named.
  const struct {
    const char* name;
    QStringList failures;
    QMap<QString, QString> stopped;
    QString message;
  } cases[] = {
      {"one project stopped",
       {"P-Été"},
       {{"P-Été", room}},
       "Sauvegarde des projets : copie de P-Été arrêtée. Rien n'a été écrasé ; ça repart au prochain branchement. "
       "P-Été : " +
           room},
      {"two projects stopped",
       {"P-A", "P-B"},
       {{"P-A", "PETIT refuse la copie (lecture seule)"}, {"P-B", "PETIT refuse la copie (lecture seule)"}},
       "Sauvegarde des projets : copie de P-A et P-B arrêtée. Rien n'a été écrasé ; ça repart au prochain "
       "branchement. P-A : PETIT refuse la copie (lecture seule)"},
      {"a project stopped after files of another failed",
       {"P-A/x.mp4", "P-A/y.mp4", "P-A/z.mp4", "P-B"},
       {{"P-B", "PETIT est plein"}},
       "Sauvegarde des projets : 3 fichier(s) pas copié(s) (P-A/x.mp4, P-A/y.mp4…) ; copie de P-B arrêtée. Rien "
       "n'a été écrasé ; ça repart au prochain branchement. P-B : PETIT est plein"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reasons per file are left out of this call, so the files are listed by path alone.
    EXPECT_EQ(CheckedProjects::failureMessage(c.failures, c.stopped), c.message);
  }
}

// Where a checked project's folder is on its disk, from the path of one of its files there.
TEST(CheckedProjects, TheProjectFolderOfAFilePath) {
  // folderOf() compares whole path components and returns the path up to the first match. The last
  // component is the file itself and can't match. A ".." or an empty component refuses the path
  // even though P-Mariage is in it.
  const struct {
    const char* path;
    std::optional<QString> folder;
  } cases[] = {
      {"P-Mariage/2-RUSHS/A001.MP4", "P-Mariage"},
      {"2026/P-Mariage/2-RUSHS/A001.MP4", "2026/P-Mariage"},
      {"Clients/2026/P-Mariage/A001.MP4", "Clients/2026/P-Mariage"},
      {"2026/P-Mariage/P-Mariage/A001.MP4", "2026/P-Mariage"},  // the first folder of that name
      {"2026/P-Mariage-Bis/A001.MP4", std::nullopt},            // the whole name only
      {"2026/P-Mariage", std::nullopt},                         // a file of that name is no folder
      {"../P-Mariage/A001.MP4", std::nullopt},
      {"2026//P-Mariage/A001.MP4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CheckedProjects::folderOf(QString::fromUtf8(c.path), QStringLiteral("P-Mariage")), c.folder);
  }
}

TEST(BackupsList, StatesFiltersSearchAndCounts) {
  // The arguments used here are the disks of each project, the hidden team disks {"T"}, the sizes
  // in bytes and the names of the disks. W is named twice on purpose: the first name, TRAVAIL, is
  // the one kept.
  const BackupsList::Library lib =
      BackupsList::prepare({{"P-Seul 10", {"W"}},
                            {"P-Seul 9", {"W"}},
                            {"P-Deux", {"W", "B"}},
                            {"P-Archive", {"R"}},
                            {"P-Equipe", {"T"}},
                            {"P-Coche", {"W"}},
                            {"P-Coche Deux", {"W", "B"}}},
                           {}, {"T"}, {{"P-Seul 9", 10}, {"P-Coche", 1500}, {"P-Coche Deux", 99}},
                           {{"W", "TRAVAIL"}, {"B", "SAUV"}, {"W", "AUTRE NOM"}});
  // R is the one disk of P-Archive, so that project reads as archived and not as a single copy.
  const QSet<QString> archive{"R"};
  // One checked project has a single disk and the other has two: being checked must not by itself
  // mean that a copy is owed.
  const QStringList checked{"P-Coche", "P-Coche Deux"};
  EXPECT_FALSE(lib.disks.contains("P-Equipe"));  // on hidden team disks only
  EXPECT_EQ(BackupsList::state(lib, "P-Archive", archive), BackupState::archived);
  const struct {
    const char* name;
    QString query;
    BackupsList::Filter filter;
    QStringList shown;
  } cases[] = {
      {"all, digits by value",
       "",
       BackupsList::Filter::all,
       {"P-Archive", "P-Coche", "P-Coche Deux", "P-Deux", "P-Seul 9", "P-Seul 10"}},
      {"to back up: checked single copies", "", BackupsList::Filter::toBackUp, {"P-Coche"}},
      {"single copy: unchecked ones", "", BackupsList::Filter::singleCopy, {"P-Seul 9", "P-Seul 10"}},
      {"backed up: saved and archived", "", BackupsList::Filter::backedUp, {"P-Archive", "P-Coche Deux", "P-Deux"}},
      {"search ignores case", "SEUL", BackupsList::Filter::all, {"P-Seul 9", "P-Seul 10"}},
      {"search within a filter", "deux", BackupsList::Filter::backedUp, {"P-Coche Deux", "P-Deux"}},
  };
  // The expected lists are compared in order: names sort with digits by value, so "P-Seul 9" comes
  // before "P-Seul 10", which a plain text sort would reverse.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BackupsList::shown(lib, c.query, c.filter, archive, checked), c.shown);
  }
  const BackupsList::Counts counts = BackupsList::counts(lib, archive, checked);
  // The counts are not the lengths of the filtered lists: the backed-up filter shows 3 projects,
  // archive included, where 2 are counted as saved, and the single-copy filter shows 2 where 3 are
  // counted.
  EXPECT_EQ(counts, (BackupsList::Counts{2, 3, 1}));
  EXPECT_EQ(BackupsList::summary(counts), QStringLiteral("2 sauvegardés · 3 sur un seul disque · 1 à sauvegarder"));
  // The plural follows the first count: 1 gives "sauvegardé", 2 above gives "sauvegardés".
  EXPECT_EQ(BackupsList::summary({1, 0, 0}), QStringLiteral("1 sauvegardé · 0 sur un seul disque · 0 à sauvegarder"));
  // Of the checked projects, P-Coche counts for its 1500 bytes and P-Coche Deux, on two disks, for
  // none; adding both would give 1599. The 10 bytes of P-Seul 9 are left out because it is not
  // checked.
  EXPECT_EQ(BackupsList::neededBytes(lib, archive, checked), 1500);  // saved checked projects need nothing
  // The size's wording is passed in as a function, so the expected lines don't depend on how the
  // application formats sizes.
  const auto bytes = [](qint64 n) { return QString::number(n) + QStringLiteral(" o"); };
  // The disks were given as W then B but are shown by name, SAUV before TRAVAIL.
  EXPECT_EQ(BackupsList::diskLine(lib, "P-Coche Deux", bytes), QStringLiteral("SAUV + TRAVAIL · 99 o"));
  // R has no name in the library and P-Archive no size: the name falls back to a fixed text, and
  // the size is left out with its separator.
  EXPECT_EQ(BackupsList::diskLine(lib, "P-Archive", bytes), QStringLiteral("disque inconnu"));
}

TEST(BackupsList, DestinationLabelAndDisks) {
  // The flag is what separates the two cases without a volume: true for a disk that was chosen but
  // isn't mounted, false when none was chosen.
  const VolumeIdentity b = volume("B", "SAUV", "/Volumes/SAUV");
  EXPECT_EQ(BackupsList::destinationLabel(b, true), QStringLiteral("SAUV"));
  EXPECT_EQ(BackupsList::destinationLabel(std::nullopt, true), QStringLiteral("disque débranché"));
  EXPECT_EQ(BackupsList::destinationLabel(std::nullopt, false), QStringLiteral("aucun disque"));
}

TEST(BackupDiskChoices, BackupDisksFirstNoArchiveNoNetworkAndTheSubtitle) {
  // Each disk to leave out fails for one reason: R is in the archive set, the NAS has a "net:"
  // identifier though it is under /Volumes, and S is mounted outside /Volumes.
  const QList<VolumeIdentity> mounted{volume("X", "AUTRE", "/Volumes/AUTRE"),
                                      volume("B2", "SAUV2", "/Volumes/SAUV2"),
                                      volume("R", "ARCHIVE", "/Volumes/ARCHIVE"),
                                      volume("net:nas/x", "NAS", "/Volumes/NAS"),
                                      volume("S", "SYSTEME", "/home"),
                                      volume("B1", "SAUV1", "/Volumes/SAUV1")};
  QStringList order;
  for (const VolumeIdentity& v : BackupDiskChoices::candidates(mounted, {"B1", "B2"}, {"R"}, &underVolumes))
    order << v.uuid;
  // Backup disks come before X, although X was mounted first. Among themselves they keep the order
  // of the mounted list, B2 then B1, which neither their UUIDs nor their names would give.
  EXPECT_EQ(order, (QStringList{"B2", "B1", "X"}));
  // Lack of room takes the place of the "Sauvegarde" mark: 101 bytes needed with 100 free says so
  // even on a backup disk. The test is on free being below needed, so 0 free with 0 needed is not
  // a lack.
  const struct {
    qint64 free, needed;
    bool backup;
    const char* subtitle;
  } cases[] = {
      {100, 0, true, "Sauvegarde · 100 o libres"},
      {100, 0, false, "100 o libres"},
      {100, 101, true, "pas assez de place · 100 o libres"},
      {0, 0, false, "0 o libres"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BackupDiskChoices::subtitle(c.free, c.needed, c.backup, QString::number(c.free) + QStringLiteral(" o")),
              QString::fromUtf8(c.subtitle));
}
