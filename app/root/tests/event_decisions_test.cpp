// The user's decisions on files that differ between Travail and Sauvegarde, and the renames replayed on Sauvegarde
// and Archive, on the real model with the disks mounted as folders.
#include "app/root/tests/event_fixture.h"
#include "app/state/settings_writer.h"
#include "platform/file_io.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTimeZone>

namespace {

using Files = QMap<QString, QByteArray>;
using Move = MirrorSync::Diff::Move;

const QDateTime oldDate(QDate(2026, 5, 1), QTime(12, 0, 0), QTimeZone::utc());
const QString archiveUUID = QStringLiteral("EV-ARCH");

// The files below a folder (relative path → content), hidden names included; the set-aside store left out.
Files tree(const QString& root) {
  Files files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(root).relativeFilePath(path);
    if (!relative.startsWith(QStringLiteral("_SUPPRIMES/"))) files.insert(relative, vantel::test::readFile(path));
  }
  return files;
}

// What the set-aside store of a project holds: each dated folder, and the files below them by relative path.
struct SetAside {
  QStringList stamps;
  Files files;
};
SetAside setAside(const QString& project) {
  SetAside out;
  const QString store = project + QStringLiteral("/_SUPPRIMES");
  for (const QString& stamp : QDir(store).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    out.stamps << stamp;
    const Files files = tree(store + QLatin1Char('/') + stamp);
    for (auto it = files.cbegin(); it != files.cend(); ++it) out.files.insert(it.key(), *it);
  }
  return out;
}

void write(const QString& project, const Files& files, const QDateTime& date) {
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    const QString path = project + QLatin1Char('/') + it.key();
    ASSERT_TRUE(vantel::test::writeFile(path, *it)) << path.toStdString();
    ASSERT_TRUE(FileIO::setModificationDate(path, date));
  }
}

}  // namespace

class EventDecisions : public EventTest {
 protected:
  QString workProject() const { return workRoot_ + QLatin1Char('/') + project; }
  QString backupProject() const { return backupRoot_ + QLatin1Char('/') + project; }

  // Lets every job of the controller end, the pass each one calls at its end included.
  void idle() {
    settle();
    EXPECT_TRUE(vantel::test::waitUntil([&] { return !events().mirrorBusy() && !events().archiveBusy(); }));
    settle();
  }

  // The level of the journal line with that text; nothing when no line has it.
  std::optional<int> levelOf(const QString& text) {
    for (const EventController::LogEntry& e : events().log())
      if (e.text == text) return e.level;
    return std::nullopt;
  }
  // The journal lines that begin so.
  QStringList linesStarting(const QString& start) {
    QStringList lines;
    for (const QString& t : journalTexts())
      if (t.startsWith(start)) lines << t;
    return lines;
  }
};

// Validate: Sauvegarde follows Travail; refuse: Travail takes Sauvegarde's version back. The replaced version is
// never lost: it stands under the decision's dated folder of its own disk.
TEST_F(EventDecisions, EachDecisionLeavesBothTreesAndTheSetAsideStoreAsTheUserChose) {
  const struct Case {
    const char* name;
    bool accept;
    Files work;
    Files backup;
    QStringList paths;
    std::optional<Files> workAfter;  // not looked at when absent (the pass after the decision may copy there)
    std::optional<Files> backupAfter;
    Files workAside;
    Files backupAside;
    QString line;
  } cases[] = {
      {"validating a file deleted on Travail sets Sauvegarde's only copy aside, never copies a missing file",
       true,
       {},
       {{"2-RUSHS/JOUR 1/C0001.MP4", "prise de la sauvegarde"}},
       {"2-RUSHS/JOUR 1/C0001.MP4"},
       Files{},
       Files{},
       {},
       {{"2-RUSHS/JOUR 1/C0001.MP4", "prise de la sauvegarde"}},
       "1 changement(s) validé(s) : la Sauvegarde suit Travail."},
      {"validating a changed file puts Travail's version on Sauvegarde",
       true,
       {{"2-RUSHS/JOUR 1/C0002.MP4", "version de travail"}},
       {{"2-RUSHS/JOUR 1/C0002.MP4", "ancienne"}},
       {"2-RUSHS/JOUR 1/C0002.MP4"},
       Files{{"2-RUSHS/JOUR 1/C0002.MP4", "version de travail"}},
       Files{{"2-RUSHS/JOUR 1/C0002.MP4", "version de travail"}},
       {},
       {{"2-RUSHS/JOUR 1/C0002.MP4", "ancienne"}},
       "1 changement(s) validé(s) : la Sauvegarde suit Travail."},
      {"\"Tout valider\" on a deleted and a changed file settles both",
       true,
       {{"2-RUSHS/B/C2.MP4", "nouvelle"}},
       {{"2-RUSHS/A/C1.MP4", "seule copie"}, {"2-RUSHS/B/C2.MP4", "vieille"}},
       {"2-RUSHS/A/C1.MP4", "2-RUSHS/B/C2.MP4"},
       Files{{"2-RUSHS/B/C2.MP4", "nouvelle"}},
       Files{{"2-RUSHS/B/C2.MP4", "nouvelle"}},
       {},
       {{"2-RUSHS/A/C1.MP4", "seule copie"}, {"2-RUSHS/B/C2.MP4", "vieille"}},
       "2 changement(s) validé(s) : la Sauvegarde suit Travail."},
      {"refusing a file deleted on Travail brings it back, with nothing set aside on Travail",
       false,
       {},
       {{"2-RUSHS/JOUR 1/C0003.MP4", "à reprendre"}},
       {"2-RUSHS/JOUR 1/C0003.MP4"},
       Files{{"2-RUSHS/JOUR 1/C0003.MP4", "à reprendre"}},
       Files{{"2-RUSHS/JOUR 1/C0003.MP4", "à reprendre"}},
       {},
       {},
       "1 changement(s) refusé(s) : Travail reprend la version de la Sauvegarde."},
      {"refusing a changed file sets Travail's version aside on Travail",
       false,
       {{"2-RUSHS/JOUR 1/C0004.MP4", "modifiée par erreur"}},
       {{"2-RUSHS/JOUR 1/C0004.MP4", "la bonne"}},
       {"2-RUSHS/JOUR 1/C0004.MP4"},
       Files{{"2-RUSHS/JOUR 1/C0004.MP4", "la bonne"}},
       Files{{"2-RUSHS/JOUR 1/C0004.MP4", "la bonne"}},
       {{"2-RUSHS/JOUR 1/C0004.MP4", "modifiée par erreur"}},
       {},
       "1 changement(s) refusé(s) : Travail reprend la version de la Sauvegarde."},
      {"refusing a file Sauvegarde does not have changes nothing on Travail",
       false,
       {{"2-RUSHS/JOUR 1/C0005.MP4", "seulement sur travail"}},
       {},
       {"2-RUSHS/JOUR 1/C0005.MP4"},
       Files{{"2-RUSHS/JOUR 1/C0005.MP4", "seulement sur travail"}},
       std::nullopt,
       {},
       {},
       "1 changement(s) refusé(s) : Travail reprend la version de la Sauvegarde."},
  };
  startWithDisks();
  activateEvent();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case from empty footage folders and set-aside stores.
    QDir(workProject() + QStringLiteral("/2-RUSHS")).removeRecursively();
    QDir(backupProject() + QStringLiteral("/2-RUSHS")).removeRecursively();
    QDir(workProject() + QStringLiteral("/_SUPPRIMES")).removeRecursively();
    QDir(backupProject() + QStringLiteral("/_SUPPRIMES")).removeRecursively();
    QDir().mkpath(workProject() + QStringLiteral("/2-RUSHS"));
    write(workProject(), c.work, QDateTime::currentDateTimeUtc().addSecs(-60));
    write(backupProject(), c.backup, oldDate);
    model().windowModel().setLastError(std::nullopt);

    events().decide(c.paths, c.accept);
    idle();

    auto rushes = [](const Files& files) {
      Files out;
      for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.key().startsWith(QStringLiteral("2-RUSHS/"))) out.insert(it.key(), *it);
      return out;
    };
    if (c.workAfter) {
      EXPECT_EQ(rushes(tree(workProject())), *c.workAfter);
    }
    if (c.backupAfter) {
      EXPECT_EQ(rushes(tree(backupProject())), *c.backupAfter);
    }
    const SetAside workAside = setAside(workProject());
    const SetAside backupAside = setAside(backupProject());
    EXPECT_EQ(workAside.files, c.workAside);
    EXPECT_EQ(backupAside.files, c.backupAside);
    // One decision, one dated folder.
    EXPECT_LE(workAside.stamps.size() + backupAside.stamps.size(), 1);
    EXPECT_EQ(levelOf(c.line), 0);
    EXPECT_FALSE(model().windowModel().lastError().has_value());
    if (!c.accept) {  // a version taken back keeps Sauvegarde's date
      for (auto it = c.backup.cbegin(); it != c.backup.cend(); ++it) {
        EXPECT_EQ(FileIO::modificationDate(workProject() + QLatin1Char('/') + it.key()), oldDate);
      }
    }
  }
}

// The copies of Sauvegarde that validation set aside because Travail deleted them are told to the user, with the
// folder where they stand.
TEST_F(EventDecisions, FilesDeletedOnTravailThatAreSetAsideAreReported) {
  startWithDisks();
  activateEvent();
  write(backupProject(), {{"2-RUSHS/A/C1.MP4", "un"}, {"2-RUSHS/A/C2.MP4", "deux"}, {"2-RUSHS/B/C3.MP4", "trois"}},
        oldDate);
  write(workProject(), {{"2-RUSHS/B/C3.MP4", "trois, refait"}}, QDateTime::currentDateTimeUtc());
  events().decide({"2-RUSHS/A/C1.MP4", "2-RUSHS/A/C2.MP4", "2-RUSHS/B/C3.MP4"}, true);
  idle();
  const SetAside aside = setAside(backupProject());
  ASSERT_EQ(aside.stamps.size(), 1);
  EXPECT_EQ(linesStarting(QStringLiteral("2 fichier(s) supprimé(s) de Travail")),
            QStringList{QStringLiteral("2 fichier(s) supprimé(s) de Travail : la copie de la Sauvegarde est gardée "
                                       "dans _SUPPRIMES/") +
                        aside.stamps.first() + QLatin1Char('.')});
  EXPECT_EQ(levelOf(QStringLiteral("3 changement(s) validé(s) : la Sauvegarde suit Travail.")), 0);
}

// A path that cannot be settled is counted, written to erreurs.log and asked again of the user; the others are
// done and stay done.
TEST_F(EventDecisions, FailedPathsAreCountedLoggedAndToldWhileTheOthersAreDone) {
  startWithDisks();
  activateEvent();
  // Two paths whose folder is a plain file on Sauvegarde: their copy cannot be made there.
  write(workProject(),
        {{"2-RUSHS/OK/C1.MP4", "un"},
         {"2-RUSHS/OK/C2.MP4", "deux"},
         {"2-RUSHS/BLOC/C4.MP4", "quatre"},
         {"2-RUSHS/BLOC2/C5.MP4", "cinq"}},
        QDateTime::currentDateTimeUtc());
  write(backupProject(),
        {{"2-RUSHS/OK/C1.MP4", "vieux un"},
         {"2-RUSHS/OK/C3.MP4", "supprimé"},
         {"2-RUSHS/BLOC", "un fichier"},
         {"2-RUSHS/BLOC2", "un autre"}},
        oldDate);
  const QStringList paths{"2-RUSHS/OK/C1.MP4", "2-RUSHS/OK/C2.MP4", "2-RUSHS/OK/C3.MP4", "2-RUSHS/BLOC/C4.MP4",
                          "2-RUSHS/BLOC2/C5.MP4"};
  events().decide(paths, true);
  idle();

  EXPECT_EQ(levelOf(QStringLiteral("3 changement(s) validé(s) : la Sauvegarde suit Travail.")), 2);
  EXPECT_EQ(model().windowModel().lastError(),
            QStringLiteral("2 fichier(s) n'ont pas pu être traités (détail dans erreurs.log). Vérifie que les deux "
                           "disques sont branchés, puis clique à nouveau."));
  QStringList logged;
  for (const QString& line : logTexts())
    if (line.startsWith(QStringLiteral("Sauvegarde valider "))) logged << line.section(QStringLiteral(" : "), 0, 0);
  EXPECT_EQ(logged, (QStringList{"Sauvegarde valider 2-RUSHS/BLOC/C4.MP4", "Sauvegarde valider 2-RUSHS/BLOC2/C5.MP4"}));
  const Files backup = tree(backupProject());
  EXPECT_EQ(backup.value("2-RUSHS/OK/C1.MP4"), "un");
  EXPECT_EQ(backup.value("2-RUSHS/OK/C2.MP4"), "deux");
  EXPECT_FALSE(backup.contains("2-RUSHS/OK/C3.MP4"));
  EXPECT_EQ(setAside(backupProject()).files,
            (Files{{"2-RUSHS/OK/C1.MP4", "vieux un"}, {"2-RUSHS/OK/C3.MP4", "supprimé"}}));
}

// A deleted file is never taken for deleted on a Travail whose project folder cannot be read: Sauvegarde keeps it.
TEST_F(EventDecisions, ValidatingWhileTravailsProjectCannotBeReadSetsNothingAside) {
  startWithDisks();
  activateEvent();
  write(backupProject(), {{"2-RUSHS/A/C1.MP4", "seule copie"}}, oldDate);
  ASSERT_TRUE(QDir().rename(workProject(), workRoot_ + QStringLiteral("/ailleurs")));
  events().decide({"2-RUSHS/A/C1.MP4"}, true);
  idle();
  EXPECT_EQ(tree(backupProject()).value("2-RUSHS/A/C1.MP4"), "seule copie");
  EXPECT_TRUE(setAside(backupProject()).files.isEmpty());
  EXPECT_EQ(levelOf(QStringLiteral("0 changement(s) validé(s) : la Sauvegarde suit Travail.")), 2);
}

// Two decisions on one file within one second: the second version set aside goes to the stamp suffixed "_2".
TEST_F(EventDecisions, TwoDecisionsInOneSecondSetAsideIntoTwoFolders) {
  startWithDisks();
  activateEvent();
  // Tried again on a fresh file should the second begin between the two decisions on a busy machine.
  constexpr int tries = 6;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const QString path = QStringLiteral("2-RUSHS/A/C%1.MP4").arg(attempt);
    write(workProject(), {{path, "travail"}}, QDateTime::currentDateTimeUtc());
    write(backupProject(), {{path, "sauvegarde"}}, oldDate);
    QDir(backupProject() + QStringLiteral("/_SUPPRIMES")).removeRecursively();
    ASSERT_TRUE(vantel::test::waitUntil([] { return QTime::currentTime().msec() < 100; }));
    events().decide({path}, true);
    idle();
    events().decide({path}, true);
    idle();
    const SetAside aside = setAside(backupProject());
    ASSERT_EQ(aside.stamps.size(), 2);
    if (aside.stamps[1] != aside.stamps[0] + QStringLiteral("_2") && attempt < tries - 1) continue;
    EXPECT_EQ(aside.stamps[1], aside.stamps[0] + QStringLiteral("_2"));
    EXPECT_EQ(vantel::test::readFile(backupProject() + QStringLiteral("/_SUPPRIMES/") + aside.stamps[0] +
                                     QLatin1Char('/') + path),
              "sauvegarde");
    EXPECT_EQ(vantel::test::readFile(backupProject() + QStringLiteral("/_SUPPRIMES/") + aside.stamps[1] +
                                     QLatin1Char('/') + path),
              "travail");
    EXPECT_EQ(tree(backupProject()).value(path), "travail");
    return;
  }
}

// Nothing starts without a path, and a decision asked while another runs is not taken.
TEST_F(EventDecisions, NoDecisionWithoutPathsOrWhileTheMirrorSideIsBusy) {
  startWithDisks();
  activateEvent();
  write(backupProject(), {{"2-RUSHS/A/C1.MP4", "un"}}, oldDate);
  events().decide({}, true);
  EXPECT_FALSE(events().mirrorBusy());
  events().decide({"2-RUSHS/A/C1.MP4"}, true);
  EXPECT_TRUE(events().mirrorBusy());
  events().decide({"2-RUSHS/A/C1.MP4"}, false);  // not taken while the first runs
  idle();
  EXPECT_EQ(linesStarting(QStringLiteral("1 changement(s)")),
            QStringList{QStringLiteral("1 changement(s) validé(s) : la Sauvegarde suit Travail.")});
}

// Renames found by the mirror pass are replayed on Sauvegarde without copying; a target already taken there is
// left alone and the summary says that not all were done. Every rename waits for Archive.
TEST_F(EventDecisions, RenamesReplayedOnSauvegardeLeaveATakenTargetAlone) {
  startWithDisks();
  activateEvent();
  QList<Move> expected;
  for (int i = 1; i <= 10; ++i) {
    const QString name = QStringLiteral("C%1.MP4").arg(i, 4, 10, QLatin1Char('0'));
    const QByteArray bytes = "prise " + QByteArray::number(i);
    write(backupProject(), {{"2-RUSHS/AVANT/" + name, bytes}}, oldDate);
    write(workProject(), {{"2-RUSHS/JOUR 1/" + name, bytes}}, oldDate);
    expected.append({"2-RUSHS/AVANT/" + name, "2-RUSHS/JOUR 1/" + name});
  }
  events().syncMirror();
  idle();
  ASSERT_EQ(events().mirrorMoved().size(), 10);
  // Copied there by hand meanwhile: the rename finds its target taken.
  write(backupProject(), {{"2-RUSHS/JOUR 1/C0003.MP4", "prise 3"}}, oldDate);

  events().applyMoves();
  idle();
  EXPECT_EQ(levelOf(QStringLiteral("9 fichier(s) renommé(s) aussi sur Sauvegarde.")), 1);
  const Files backup = tree(backupProject());
  EXPECT_EQ(backup.value("2-RUSHS/AVANT/C0003.MP4"), "prise 3");  // left where it was
  EXPECT_EQ(backup.value("2-RUSHS/JOUR 1/C0007.MP4"), "prise 7");
  EXPECT_FALSE(backup.contains("2-RUSHS/AVANT/C0007.MP4"));
  EXPECT_EQ(events().pendingArchiveMoves(), expected);
}

// A decision and the renames replayed on Sauvegarde or Archive change files on a disk taken by its UUID: with its
// clone plugged in beside it they change nothing on either, the window names the disk to unplug, and once it is out
// asking again does it.
TEST_F(EventDecisions, NoDecisionNorRenameIsMadeWhileACloneOfItsDiskIsPluggedIn) {
  const QString copyWords = QStringLiteral("la copie soit faite et vérifiée sur le bon disque.");
  const QString renameWords = QStringLiteral("les fichiers soient renommés sur le bon disque.");
  const struct {
    const char* name;
    const char* cloneOf;
    QString uuid;
    QString held;  // what the window says before the disk's name
    QString words;
    QString file;  // under the project, on the disk cloned and on its clone; gone from the disk once done
    std::function<void()> prepare;
    std::function<void()> ask;
  } cases[] = {
      {"a decision, a clone of Sauvegarde", "BLEU", backupUUID, "Sauvegarde en pause : ", copyWords,
       "2-RUSHS/AVANT/C1.MP4", [] {}, [this] { events().decide({"2-RUSHS/AVANT/C1.MP4"}, true); }},
      {"the renames on Sauvegarde, a clone of Sauvegarde", "BLEU", backupUUID,
       "Renommages sur Sauvegarde en pause : ", renameWords, "2-RUSHS/AVANT/C2.MP4",
       [this] {
         write(workProject(), {{"2-RUSHS/JOUR 1/C2.MP4", "prise"}}, oldDate);
         events().syncMirror();
         idle();
         ASSERT_EQ(events().mirrorMoved().size(), 1);
       },
       [this] { events().applyMoves(); }},
      {"the renames on Archive, a clone of Archive", "VERT", archiveUUID,
       "Renommages sur Archive en pause : ", renameWords, "2-RUSHS/AVANT/C3.MP4",
       [this] {
         events().setPendingArchiveMoves({{"2-RUSHS/AVANT/C3.MP4", "2-RUSHS/JOUR 1/C3.MP4"}});
       },
       [this] { events().applyArchiveMoves(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startWithDisks();
    const QString archiveRoot = disk(QStringLiteral("VERT"), archiveUUID);
    activateEvent(backupUUID, archiveUUID);
    idle();
    const QString originalRoot = c.uuid == archiveUUID ? archiveRoot : backupRoot_;
    const QString original = originalRoot + u'/' + project;
    const QString cloneRoot = volumeFolder(QString::fromUtf8(c.cloneOf) + "-1", false);
    for (const QString& on : {original, cloneRoot + u'/' + project}) write(on, {{c.file, "prise"}}, oldDate);
    c.prepare();
    mountClone(cloneRoot, c.uuid, QString::fromUtf8(c.cloneOf));
    idle();
    model().windowModel().setLastError(std::nullopt);

    c.ask();
    idle();
    EXPECT_EQ(model().windowModel().lastError(),
              c.held + "les disques branchés en " + originalRoot + " et " + cloneRoot +
                  " portent le même identifiant (un disque cloné ?). Débranche l'un des deux pour que " + c.words);
    for (const QString& on : {original, cloneRoot + u'/' + project})
      EXPECT_TRUE(tree(on).contains(c.file)) << on.toStdString();

    fake_.unmount(cloneRoot);
    idle();
    c.ask();
    idle();
    EXPECT_FALSE(tree(original).contains(c.file));
  }
}

// The renames waiting for Archive: stored under the event's key as a JSON array of {"from", "to"}; what does not
// decode counts as none.
TEST_F(EventDecisions, PendingArchiveRenamesAreStoredPerEvent) {
  startWithDisks();
  EXPECT_EQ(events().archiveMovesKey(), QStringLiteral("archiveMoves-0"));
  const EventRecord& ev = activateEvent();
  const QString key = QStringLiteral("archiveMoves-") + QString::number(*ev.id);
  EXPECT_EQ(events().archiveMovesKey(), key);

  const QList<Move> moves{{"2-RUSHS/A/C1.MP4", "2-RUSHS/B/C1.MP4"}, {"2-RUSHS/A/C2.MP4", "2-RUSHS/B/C2.MP4"}};
  events().setPendingArchiveMoves(moves);
  SettingsWriter::waitForWrites();  // written off the window's thread
  const QVariant stored = QSettings().value(key);
  ASSERT_EQ(stored.typeId(), QMetaType::QByteArray);
  const QJsonDocument doc = QJsonDocument::fromJson(stored.toByteArray());
  ASSERT_TRUE(doc.isArray());
  EXPECT_EQ(doc.array().size(), 2);
  EXPECT_EQ(doc.array()[0].toObject().value("from").toString(), "2-RUSHS/A/C1.MP4");
  EXPECT_EQ(doc.array()[0].toObject().value("to").toString(), "2-RUSHS/B/C1.MP4");
  EXPECT_EQ(events().pendingArchiveMoves(), moves);

  for (const QVariant& bad : {QVariant(QStringLiteral(R"([{"from":"a","to":"b"}])")), QVariant(QByteArray("[{")),
                              QVariant(QByteArray(R"({"from":"a","to":"b"})"))}) {
    SettingsWriter::set(key, bad);
    EXPECT_TRUE(events().pendingArchiveMoves().isEmpty()) << bad.toString().toStdString();
  }
}

// The replay on Archive renames what it can; a rename it could not apply stays pending while its file is still
// under the old name there, and one with nothing left to rename is dropped.
TEST_F(EventDecisions, ArchiveReplayKeepsTheRenamesItCouldNotApply) {
  startWithDisks();
  const QString archiveRoot = disk(QStringLiteral("VERT"), archiveUUID);
  activateEvent(backupUUID, archiveUUID);
  idle();
  const QString archiveProject = archiveRoot + QLatin1Char('/') + project;
  write(archiveProject,
        {{"2-RUSHS/AVANT/C1.MP4", "un"}, {"2-RUSHS/AVANT/C2.MP4", "deux"}, {"2-RUSHS/JOUR 1/C2.MP4", "pris"}}, oldDate);
  const Move done{"2-RUSHS/AVANT/C1.MP4", "2-RUSHS/JOUR 1/C1.MP4"};
  const Move taken{"2-RUSHS/AVANT/C2.MP4", "2-RUSHS/JOUR 1/C2.MP4"};
  const Move nothingThere{"2-RUSHS/AVANT/C9.MP4", "2-RUSHS/JOUR 1/C9.MP4"};
  write(workProject(), {{"2-RUSHS/JOUR 1/C9.MP4", "neuf"}}, oldDate);
  events().setPendingArchiveMoves({done, taken, nothingThere});

  events().applyArchiveMoves();
  idle();
  EXPECT_EQ(events().pendingArchiveMoves(), QList<Move>{taken});
  const Files archive = tree(archiveProject);
  EXPECT_EQ(archive.value("2-RUSHS/JOUR 1/C9.MP4"), "neuf");  // the archive copy that follows brings it
  EXPECT_EQ(archive.value("2-RUSHS/JOUR 1/C1.MP4"), "un");
  EXPECT_FALSE(archive.contains("2-RUSHS/AVANT/C1.MP4"));
  EXPECT_EQ(archive.value("2-RUSHS/JOUR 1/C2.MP4"), "pris");
  EXPECT_EQ(archive.value("2-RUSHS/AVANT/C2.MP4"), "deux");
  EXPECT_EQ(levelOf(QStringLiteral("1 fichier(s) renommé(s) aussi sur Archive.")), 0);

  // Once the user has cleared the way, the kept rename is done and the stored list is an empty JSON array.
  ASSERT_TRUE(QFile::remove(archiveProject + QStringLiteral("/2-RUSHS/JOUR 1/C2.MP4")));
  events().applyArchiveMoves();
  idle();
  EXPECT_EQ(tree(archiveProject).value("2-RUSHS/JOUR 1/C2.MP4"), "deux");
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(events().archiveMovesKey()).toByteArray(), QByteArray("[]"));

  // A replay that renames nothing logs nothing and still starts the archive copy.
  const QStringList before = journalTexts();
  write(workProject(), {{"2-RUSHS/JOUR 2/C10.MP4", "dix"}}, oldDate);
  events().setPendingArchiveMoves({{"2-RUSHS/AVANT/C8.MP4", "2-RUSHS/JOUR 2/C8.MP4"}});
  events().applyArchiveMoves();
  idle();
  EXPECT_EQ(journalTexts().filter(QStringLiteral("aussi sur Archive")),
            before.filter(QStringLiteral("aussi sur Archive")));
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(events().archiveMovesKey()).toByteArray(), QByteArray("[]"));
  EXPECT_EQ(tree(archiveProject).value("2-RUSHS/JOUR 2/C10.MP4"), "dix");
}

// Renames queued while Archive is unplugged survive a restart of the application and are replayed when the disk
// comes back.
TEST_F(EventDecisions, ArchiveRenamesSurviveARestartAndAreReplayedWhenTheDiskComesBack) {
  startWithDisks();
  const QString archiveRoot = disk(QStringLiteral("VERT"), archiveUUID);
  const EventRecord ev = activateEvent(backupUUID, archiveUUID);
  idle();
  fake_.unmount(archiveRoot);
  settle();
  const QString archiveProject = archiveRoot + QLatin1Char('/') + project;
  write(archiveProject, {{"2-RUSHS/AVANT/C1.MP4", "un"}}, oldDate);
  write(backupProject(), {{"2-RUSHS/AVANT/C1.MP4", "un"}}, oldDate);
  write(workProject(), {{"2-RUSHS/JOUR 1/C1.MP4", "un"}}, oldDate);
  events().syncMirror();
  idle();
  ASSERT_EQ(events().mirrorMoved().size(), 1);
  events().applyMoves();
  idle();
  const QList<Move> moves{{"2-RUSHS/AVANT/C1.MP4", "2-RUSHS/JOUR 1/C1.MP4"}};
  EXPECT_EQ(events().pendingArchiveMoves(), moves);
  EXPECT_TRUE(tree(archiveProject).contains("2-RUSHS/AVANT/C1.MP4"));

  model_.reset();
  settle();
  start();
  standIns();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model().event().has_value(); }));
  idle();
  EXPECT_EQ(model().event()->id, ev.id);
  EXPECT_EQ(events().pendingArchiveMoves(), moves);

  mount(archiveRoot, archiveUUID, 4'000'000'000'000);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return events().pendingArchiveMoves().isEmpty(); }));
  idle();
  const Files archive = tree(archiveProject);
  EXPECT_EQ(archive.value("2-RUSHS/JOUR 1/C1.MP4"), "un");
  EXPECT_FALSE(archive.contains("2-RUSHS/AVANT/C1.MP4"));
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(QStringLiteral("archiveMoves-") + QString::number(*ev.id)).toByteArray(),
            QByteArray("[]"));
}

// A project typed with a character its folder cannot hold: the decision works in the project's folder, the one
// the copy passes use.
TEST_F(EventDecisions, ADecisionWorksInTheProjectsFolder) {
  startWithDisks();
  activateEvent();
  EventRecord ev = *model().event();
  ev.project = project + QStringLiteral("/Jour 2");
  model().libraryModel().setEvent(ev);
  settle();
  const QString folder = project + QStringLiteral("_Jour 2");
  write(workRoot_ + QLatin1Char('/') + folder, {{"2-RUSHS/A/C1.MP4", "version de travail"}}, oldDate);
  write(backupRoot_ + QLatin1Char('/') + folder, {{"2-RUSHS/A/C1.MP4", "ancienne"}}, oldDate);
  events().decide({"2-RUSHS/A/C1.MP4"}, true);
  idle();
  EXPECT_EQ(vantel::test::readFile(backupRoot_ + QLatin1Char('/') + folder + QStringLiteral("/2-RUSHS/A/C1.MP4")),
            "version de travail");
  EXPECT_EQ(levelOf(QStringLiteral("1 changement(s) validé(s) : la Sauvegarde suit Travail.")), 0);
}

// The differences and renames stay on the screen once Sauvegarde is unplugged: a click on « Valider », « Refuser » or
// the rename button then does nothing, and the window says which disk to plug in, each time.
TEST_F(EventDecisions, ADecisionOrARenameAskedWithSauvegardeUnpluggedSaysToPlugItIn) {
  startWithDisks();
  activateEvent();
  idle();
  write(backupProject(), {{"2-RUSHS/A/C1.MP4", "un"}, {"2-RUSHS/AVANT/C2.MP4", "deux"}}, oldDate);
  write(workProject(), {{"2-RUSHS/A/C1.MP4", "un, refait"}, {"2-RUSHS/APRES/C2.MP4", "deux"}},
        QDateTime::currentDateTimeUtc());
  events().syncMirror();
  idle();
  ASSERT_FALSE(events().mirrorMoved().isEmpty());
  const Files before = tree(backupProject());
  fake_.unmount(backupRoot_);
  settle();
  const struct {
    const char* name;
    std::function<void()> ask;
    QString said;
  } cases[] = {
      {"Valider", [&] { events().decide({"2-RUSHS/A/C1.MP4"}, true); },
       QStringLiteral("Changements pas faits : branche le disque Sauvegarde, puis clique à nouveau.")},
      {"Refuser", [&] { events().decide({"2-RUSHS/A/C1.MP4"}, false); },
       QStringLiteral("Changements pas faits : branche le disque Sauvegarde, puis clique à nouveau.")},
      {"Renommer", [&] { events().applyMoves(); },
       QStringLiteral("Renommages pas faits : branche le disque Sauvegarde, puis clique à nouveau.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model().windowModel().setLastError(std::nullopt);
    c.ask();
    idle();
    EXPECT_EQ(model().windowModel().lastError().value_or(QString()).toStdString(), c.said.toStdString());
  }
  EXPECT_EQ(tree(backupProject()), before);
  EXPECT_EQ(tree(workProject()).value("2-RUSHS/A/C1.MP4"), "un, refait");

  // Plugged back, while the closing verification reads both disks: the click waits for its end, and says so.
  mount(backupRoot_, backupUUID, 4'000'000'000'000);
  idle();
  events().close();
  ASSERT_TRUE(events().closing().has_value());
  const QString closing = QStringLiteral(
      " pas faits : la vérification de fin de l'événement est en cours, clique à nouveau quand elle est "
      "finie.");
  model().windowModel().setLastError(std::nullopt);
  events().decide({"2-RUSHS/A/C1.MP4"}, true);
  EXPECT_EQ(model().windowModel().lastError(), QStringLiteral("Changements") + closing);
  events().applyMoves();
  EXPECT_EQ(model().windowModel().lastError(), QStringLiteral("Renommages") + closing);
  EXPECT_TRUE(vantel::test::waitUntil([&] { return !events().closing().has_value(); }));
  idle();
}
