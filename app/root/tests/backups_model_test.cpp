// The later copies on disks registered as volumes: the owed second copy of a card import, the backups of the
// checked projects, the copy of a project to a backup disk and the answer to the backup-disk question.
#include "app/root/tests/model_fixture.h"

#include "app/backups/checked_projects.h"
#include "app/backups/project_copy.h"
#include "app/cards/user_notices.h"
#include "core/copy/xxh64.h"
#include "core/events/mirror_sync.h"
#include "core/events/project_sync.h"
#include "tests/support/faulty_disk.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QMutex>

#include <chrono>

namespace {

// The statuses of the ingests and the disks each file is verified on, as the sqlite3 tool reads the library.
QString sqlite(const QString& query) {
  const std::optional<QByteArray> out =
      vantel::test::standardOutputOf(QStringLiteral("sqlite3"),
                                     {AppDatabase::appSupport() + QStringLiteral("/vantel.sqlite"), query});
  return out ? QString::fromUtf8(*out).trimmed() : QStringLiteral("(sqlite3 failed)");
}

CopyResult recorded(const QString& root, const QString& relative, const QString& work, const QByteArray& cardBytes) {
  CardFile f;
  f.path = root + QLatin1Char('/') + relative;
  f.relativePath = QFileInfo(relative).fileName();
  f.size = cardBytes.size();
  f.modified = QDateTime::currentDateTimeUtc();
  f.kind = MediaKind::video;
  XXH64Hasher h;
  h.update(cardBytes.constData(), cardBytes.size());
  return CopyResult(PlannedCopy{f, relative}, h.finalize(), {{work, true}});
}

class BackupsModelTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(20);
  }

  // The model started, its notices recorded here (the card intake points them at the notifier when it is made).
  AppModel& begin() {
    AppModel& m = start();
    UserNotices::setSink([this](const UserNotice& n) {
      QMutexLocker lock(&noticesLock_);
      notices_ << n.title + QStringLiteral(" | ") + n.body;
    });
    return m;
  }
  void TearDown() override {
    UserNotices::setSink({});
    ModelTest::TearDown();
  }

  void roles(const QStringList& work, const QStringList& backup) {
    AppSettings s;
    s.roleSoloMigrated = s.teamShareMigrated = true;
    for (const QString& u : work) s.workDisks.append({u, QString()});
    for (const QString& u : backup) s.backupDisks.append({u, QString()});
    s.save();
  }

  // A work disk holding P-Film with two clips and a note that no import recorded.
  QString workDisk() {
    QString root = volumeFolder(QStringLiteral("TRAVAIL"), false);
    vantel::test::writeFile(root + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"), "clip one");
    vantel::test::writeFile(root + QStringLiteral("/P-Film/2-RUSHS/A002.MP4"), "clip two, longer");
    vantel::test::writeFile(root + QStringLiteral("/P-Film/6-DOCUMENTS/notes.txt"), "notes");
    return root;
  }

  qint64 recordIngest(const QString& work, const QList<CopyResult>& results, IngestRecord::Status status) {
    IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Film")), QStringLiteral("CAM"), {}, {}, 0, {}};
    for (const CopyResult& r : results) plan.copies.append(r.file);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return model().db()->recordIngest(plan, results, 1, status, std::nullopt, now, now,
                                      Destination{QStringLiteral("W1"), work}, std::nullopt);
  }

  // TRAVAIL (P-Film) plugged alone, its import recorded as owing its second copy, with A002's card holding
  // `a002Card`; gives the import's id.
  qint64 owedFilm(const char* a002Card) {
    const QString work = workDisk();
    mount(work, QStringLiteral("W1"));
    const QString project = work + QStringLiteral("/P-Film");
    return recordIngest(work,
                        {recorded(project, QStringLiteral("2-RUSHS/A001.MP4"), QStringLiteral("W1"), "clip one"),
                         recorded(project, QStringLiteral("2-RUSHS/A002.MP4"), QStringLiteral("W1"), a002Card)},
                        IngestRecord::Status::backupPending);
  }

  // TRAVAIL (P-Film) and SAUVEGARDE plugged, the import recorded with A002's card giving other bytes of the same size
  // than the work disk holds now; gives SAUVEGARDE's folder.
  QString plugFilmWithA002UnlikeItsCard() {
    const QString work = workDisk();
    const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
    mount(work, QStringLiteral("W1"));
    mount(backup, QStringLiteral("B1"));
    const QString project = work + QStringLiteral("/P-Film");
    recordIngest(work,
                 {recorded(project, QStringLiteral("2-RUSHS/A001.MP4"), QStringLiteral("W1"), "clip one"),
                  recorded(project, QStringLiteral("2-RUSHS/A002.MP4"), QStringLiteral("W1"), "clip two, LONGER")},
                 IngestRecord::Status::complete);
    return backup;
  }
  // The copy holds the work disk's bytes, and the window names the file that is no longer its card's.
  static void expectA002CopiedAndNamed(AppModel& m, const QString& backup) {
    EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Film/2-RUSHS/A002.MP4")),
              QByteArray("clip two, longer"));
    EXPECT_EQ(m.windowModel().lastError(),
              ProjectCopy::notAsOnTheCard(QStringLiteral("P-Film"), {QStringLiteral("2-RUSHS/A002.MP4")},
                                          QStringLiteral("SAUVEGARDE")));
  }

  // « Lire ce disque » on a plugged disk, waited for to its end.
  void readDisk(AppModel& m, const QString& uuid) {
    m.disksModel().startScan(*m.disksModel().mounted(uuid));
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return m.disksModel().scans().isEmpty();
    }));
    settle();
  }

  // The project checked on the backups screen, which backs it up at once: waited for to the end of that copy.
  void check(AppModel& m, const QString& project) {
    m.backupsModel().setBackedUp(project, true);
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return m.backupsModel().syncsDone() == 1;
    }));
  }

  void waitForPass(int passes) {
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return model().backupsModel().passesDone() >= passes && !model().backupsModel().backupRunning();
    }));
  }

  QStringList notices() {
    QMutexLocker lock(&noticesLock_);
    return notices_;
  }

  QMutex noticesLock_;
  QStringList notices_;
};

}  // namespace

TEST_F(BackupsModelTest, APendingImportIsCompleteOnlyOnceItsSecondCopyIsVerifiedAndMatchesTheCard) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString work = workDisk();
  mount(work, QStringLiteral("W1"));
  const qint64 good = recordIngest(work,
                                   {recorded(work + QStringLiteral("/P-Film"), QStringLiteral("2-RUSHS/A001.MP4"),
                                             QStringLiteral("W1"), "clip one"),
                                    recorded(work + QStringLiteral("/P-Film"), QStringLiteral("2-RUSHS/A002.MP4"),
                                             QStringLiteral("W1"), "clip two, longer")},
                                   IngestRecord::Status::backupPending);
  const qint64 empty = recordIngest(work, {}, IngestRecord::Status::backupPending);
  EXPECT_EQ(sqlite(QStringLiteral("SELECT id, status FROM ingest ORDER BY id")),
            QStringLiteral("%1|backupPending\n%2|backupPending").arg(good).arg(empty));

  // Plugging the backup disk in starts the pass.
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  mount(backup, QStringLiteral("B1"));
  waitForPass(1);
  EXPECT_EQ(sqlite(QStringLiteral("SELECT id, status FROM ingest ORDER BY id")),
            QStringLiteral("%1|complete\n%2|backupPending").arg(good).arg(empty));
  EXPECT_EQ(sqlite(QStringLiteral("SELECT relativeTarget, verifiedOn FROM ingestFile ORDER BY relativeTarget")),
            QStringLiteral("2-RUSHS/A001.MP4|W1,B1\n2-RUSHS/A002.MP4|W1,B1"));
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Film/2-RUSHS/A002.MP4")),
            QByteArray("clip two, longer"));
  EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/P-Film/6-DOCUMENTS/notes.txt")));  // only the import's
  // The import the library holds no file of is never taken for copied; the log says why it waits.
  EXPECT_TRUE(logTexts().join('\n').contains(QStringLiteral("l'import %1 n'a aucun fichier enregistré").arg(empty)));
  EXPECT_EQ(m.projectsModel().pendingBackupCount(), 1);
  EXPECT_EQ(m.backupsModel().backupProblem(), std::nullopt);
}

TEST_F(BackupsModelTest, AFileThatNoLongerMatchesTheCardKeepsTheWholeImportPending) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const qint64 id = owedFilm("what the card held");
  mount(volumeFolder(QStringLiteral("SAUVEGARDE"), false), QStringLiteral("B1"));
  waitForPass(1);
  EXPECT_EQ(sqlite(QStringLiteral("SELECT status FROM ingest WHERE id = %1").arg(id)), QStringLiteral("backupPending"));
  EXPECT_EQ(sqlite(QStringLiteral("SELECT DISTINCT verifiedOn FROM ingestFile")), QStringLiteral("W1"));
  EXPECT_EQ(m.windowModel().lastError(),
            QStringLiteral("1 fichier(s) de P-Film ne sont plus identiques à la carte sur le disque de "
                           "travail : la 2e copie n'est pas marquée vérifiée. Garde la carte si tu l'as "
                           "encore."));
  EXPECT_EQ(m.backupsModel().backupProblem(), std::nullopt);  // not a failure of the copy
}

// A file of another size already at a clip's place on the backup disk (a copy by hand cut short) sends the second
// copy beside it under another name: that is no copy of the clip at its place, and the card's digest is kept under
// the clip's own name. The import stays owed, the sidebar names the file in the way, the file is left as it is;
// once it is moved away, the next pass puts the copy at its place and verifies it.
TEST_F(BackupsModelTest, AnotherFileAtAClipsPlaceOnTheBackupKeepsTheImportOwedUntilItIsMoved) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const qint64 id = owedFilm("clip two, longer");
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  const QString inTheWay = backup + QStringLiteral("/P-Film/2-RUSHS/A002.MP4");
  vantel::test::writeFile(inTheWay, "clip tw");
  mount(backup, QStringLiteral("B1"));
  waitForPass(1);
  EXPECT_EQ(sqlite(QStringLiteral("SELECT status FROM ingest WHERE id = %1").arg(id)), QStringLiteral("backupPending"));
  EXPECT_EQ(sqlite(QStringLiteral("SELECT DISTINCT verifiedOn FROM ingestFile")), QStringLiteral("W1"));
  EXPECT_EQ(vantel::test::readFile(inTheWay), QByteArray("clip tw"));
  const std::optional<QString> problem = m.backupsModel().backupProblem();
  ASSERT_TRUE(problem);
  EXPECT_TRUE(problem->contains(QStringLiteral("2-RUSHS/A002.MP4"))) << problem->toStdString();
  EXPECT_TRUE(problem->startsWith(QStringLiteral("2e copie arrêtée pour P-Film : "))) << problem->toStdString();

  ASSERT_TRUE(QFile::rename(inTheWay, backup + QStringLiteral("/A002-copie-a-la-main.MP4")));
  m.backupsModel().completePendingBackups();
  waitForPass(2);
  EXPECT_EQ(sqlite(QStringLiteral("SELECT status FROM ingest WHERE id = %1").arg(id)), QStringLiteral("complete"));
  EXPECT_EQ(sqlite(QStringLiteral("SELECT relativeTarget, verifiedOn FROM ingestFile ORDER BY relativeTarget")),
            QStringLiteral("2-RUSHS/A001.MP4|W1,B1\n2-RUSHS/A002.MP4|W1,B1"));
  EXPECT_EQ(vantel::test::readFile(inTheWay), QByteArray("clip two, longer"));
  EXPECT_EQ(m.backupsModel().backupProblem(), std::nullopt);
}

// The same clip no longer as on its card: sent beside the file in the way, it is still compared with its card.
TEST_F(BackupsModelTest, AClipSentBesideAnotherFileIsStillComparedWithItsCard) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const qint64 id = owedFilm("clip two, LONGER");
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  vantel::test::writeFile(backup + QStringLiteral("/P-Film/2-RUSHS/A002.MP4"), "clip tw");
  mount(backup, QStringLiteral("B1"));
  waitForPass(1);
  EXPECT_EQ(sqlite(QStringLiteral("SELECT status FROM ingest WHERE id = %1").arg(id)), QStringLiteral("backupPending"));
  EXPECT_EQ(m.windowModel().lastError(),
            QStringLiteral("1 fichier(s) de P-Film ne sont plus identiques à la carte sur le disque de "
                           "travail : la 2e copie n'est pas marquée vérifiée. Garde la carte si tu l'as "
                           "encore."));
}

// The application quits while a second copy is under way on a slow backup disk: the copy stops where it is, so the
// model is gone at once, and none of it is taken for done; the next start takes the import up and copies it whole.
TEST_F(BackupsModelTest, QuittingDuringASecondCopyStopsItAtOnceAndTheNextStartTakesItUp) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  mount(backup, QStringLiteral("B1"));
  const qint64 id = owedFilm("clip two, longer");
  std::atomic<bool> copying = false;
  m.backupsModel().setSecondCopy(
      [&copying](const IngestPlan& plan, const Destination& to, const QString& project, const std::stop_token& stop) {
        const auto slowDisk = [&](const CopyProgress& p) {
          if (p.phase.kind != CopyProgress::Phase::Kind::copying) return;
          copying = true;
          holdUntilStopped(stop);
        };
        return MirrorSync::copyPlan(plan, to, project, slowDisk, stop);
      });
  m.backupsModel().completePendingBackups();
  // The pool is not waited for: the copy holds it until the quit.
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    QCoreApplication::processEvents();
    return copying.load();
  }));

  QElapsedTimer quitting;
  quitting.start();
  model_.reset();
  settle();  // and the work it left on the pool
  EXPECT_LT(quitting.elapsed(), 3000);
  EXPECT_EQ(sqlite(QStringLiteral("SELECT status FROM ingest WHERE id = %1").arg(id)), QStringLiteral("backupPending"));
  EXPECT_EQ(sqlite(QStringLiteral("SELECT DISTINCT verifiedOn FROM ingestFile")), QStringLiteral("W1"));
  // A clip under its own name on the backup disk is a whole one.
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  for (const char* clip : {"/P-Film/2-RUSHS/A001.MP4", "/P-Film/2-RUSHS/A002.MP4"})
    if (QFileInfo::exists(backup + clip)) {
      EXPECT_EQ(vantel::test::readFile(backup + clip), vantel::test::readFile(work + clip)) << clip;
    }

  begin();
  waitForPass(1);
  EXPECT_EQ(sqlite(QStringLiteral("SELECT status FROM ingest WHERE id = %1").arg(id)), QStringLiteral("complete"));
  EXPECT_EQ(sqlite(QStringLiteral("SELECT relativeTarget, verifiedOn FROM ingestFile ORDER BY relativeTarget")),
            QStringLiteral("2-RUSHS/A001.MP4|W1,B1\n2-RUSHS/A002.MP4|W1,B1"));
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Film/2-RUSHS/A002.MP4")),
            QByteArray("clip two, longer"));
}

TEST_F(BackupsModelTest, ACheckedProjectIsKeptUpToDateAndAReplacedFileIsSetAsideOnTheBackup) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString work = workDisk();
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  mount(work, QStringLiteral("W1"));
  mount(backup, QStringLiteral("B1"));
  ASSERT_NO_FATAL_FAILURE(check(m, QStringLiteral("P-Film")));  // checking runs the backup at once
  BackupsModel& b = m.backupsModel();
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Film/2-RUSHS/A001.MP4")), QByteArray("clip one"));
  EXPECT_EQ(b.projectBackupStatus().value(QStringLiteral("P-Film")).text(), QStringLiteral("archivé à jour"));
  EXPECT_TRUE(
      notices().contains(QStringLiteral("Projets sauvegardés | 3 fichier(s) copié(s) et vérifié(s) sur SAUVEGARDE.")));

  // The clip changes on the work disk: the backup takes the new one and keeps the old one aside.
  QFile::remove(work + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"));
  vantel::test::writeFile(work + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"), "clip one, graded");
  QFile(work + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"))
      .setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
  b.syncCheckedProjects(true);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return b.syncsDone() == 2;
  }));
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Film/2-RUSHS/A001.MP4")),
            QByteArray("clip one, graded"));
  QStringList aside;
  QDirIterator it(backup + QStringLiteral("/P-Film/_SUPPRIMES"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) aside << it.next();
  ASSERT_EQ(aside.size(), 1);
  EXPECT_TRUE(aside[0].endsWith(QStringLiteral("/2-RUSHS/A001.MP4")));
  EXPECT_EQ(vantel::test::readFile(aside[0]), QByteArray("clip one"));

  // Unchecking forgets the status at once; the files stay.
  b.setBackedUp(QStringLiteral("P-Film"), false);
  EXPECT_FALSE(b.projectBackupStatus().contains(QStringLiteral("P-Film")));
  EXPECT_TRUE(QFileInfo::exists(backup + QStringLiteral("/P-Film/2-RUSHS/A001.MP4")));
}

TEST_F(BackupsModelTest, ACheckedProjectsFileNoLongerAsOnItsCardIsNamedOnceCopied) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString backup = plugFilmWithA002UnlikeItsCard();
  ASSERT_NO_FATAL_FAILURE(check(m, QStringLiteral("P-Film")));
  expectA002CopiedAndNamed(m, backup);
}

TEST_F(BackupsModelTest, ACheckedProjectsCopiesReadBackAsTheirCardAreKnownToTheLibraryOnTheBackup) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  plugFilmWithA002UnlikeItsCard();
  ASSERT_NO_FATAL_FAILURE(check(m, QStringLiteral("P-Film")));
  // A disk check of the work disk then names the backup for A001; A002 there is the work disk's, not the card's.
  EXPECT_EQ(sqlite(
                QStringLiteral("SELECT relativeTarget || ' ' || verifiedOn FROM ingestFile ORDER BY relativeTarget")),
            QStringLiteral("2-RUSHS/A001.MP4 W1,B1\n2-RUSHS/A002.MP4 W1"));
}

TEST_F(BackupsModelTest, AProjectCopysFilesReadBackAsTheirCardAreKnownToTheLibraryOnTheBackup) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  plugFilmWithA002UnlikeItsCard();
  m.backupsModel().copyProjectToBackupNow(QStringLiteral("P-Film"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.backupsModel().projectCopiesDone() == 1;
  }));
  // As for the checked projects' backup: A001 is the card's on the backup too, A002 there is the work disk's.
  EXPECT_EQ(sqlite(
                QStringLiteral("SELECT relativeTarget || ' ' || verifiedOn FROM ingestFile ORDER BY relativeTarget")),
            QStringLiteral("2-RUSHS/A001.MP4 W1,B1\n2-RUSHS/A002.MP4 W1"));
}

TEST_F(BackupsModelTest, AClipCutShortOnTheWorkDiskNeverTakesThePlaceOfItsCardsCopyOnTheBackup) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString work = workDisk();
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  mount(work, QStringLiteral("W1"));
  mount(backup, QStringLiteral("B1"));
  const QString project = work + QStringLiteral("/P-Film");
  recordIngest(work,
               {recorded(project, QStringLiteral("2-RUSHS/A001.MP4"), QStringLiteral("W1"), "clip one"),
                recorded(project, QStringLiteral("2-RUSHS/A002.MP4"), QStringLiteral("W1"), "clip two, longer")},
               IngestRecord::Status::complete);
  ASSERT_NO_FATAL_FAILURE(check(m, QStringLiteral("P-Film")));

  const QString clip = project + QStringLiteral("/2-RUSHS/A002.MP4");
  QFile::resize(clip, 8);
  QFile(clip).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
  m.backupsModel().syncCheckedProjects(true);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.backupsModel().syncsDone() == 2;
  }));
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Film/2-RUSHS/A002.MP4")),
            QByteArray("clip two, longer"));
  EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/P-Film/_SUPPRIMES")));
  EXPECT_EQ(m.windowModel().lastError(),
            CheckedProjects::heldBackMessage(QStringLiteral("P-Film"), {QStringLiteral("2-RUSHS/A002.MP4")},
                                             QStringLiteral("SAUVEGARDE")));
}

TEST_F(BackupsModelTest, AProjectCopyOfAFileNoLongerAsOnItsCardGetsNoSuccessNotice) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString backup = plugFilmWithA002UnlikeItsCard();
  m.backupsModel().copyProjectToBackupNow(QStringLiteral("P-Film"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.backupsModel().projectCopiesDone() == 1;
  }));
  expectA002CopiedAndNamed(m, backup);
  for (const QString& n : notices())
    EXPECT_FALSE(n.startsWith(QStringLiteral("Copie de sauvegarde de"))) << n.toStdString();
}

TEST_F(BackupsModelTest, AnAutomaticRunWaitsOutTheNightAndAShootStopsEveryRun) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  mount(workDisk(), QStringLiteral("W1"));
  mount(volumeFolder(QStringLiteral("SAUVEGARDE"), false), QStringLiteral("B1"));
  BackupsModel& b = m.backupsModel();
  m.changeSettings([](AppSettings& s) {
    s.backupProjects = {QStringLiteral("P-Film")};
    s.nightPolicy.enabled = true;
    s.nightPolicy.startMinute = 0;
    s.nightPolicy.endMinute = 24 * 60 - 1;
  });
  b.setNow([] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); });
  const int before = b.syncsDone();
  b.syncCheckedProjects(false);
  settle();
  EXPECT_EQ(b.projectSyncRunning(), std::nullopt);
  EXPECT_EQ(b.syncsDone(), before);

  EventRecord event;
  event.project = QStringLiteral("P-Autre");
  event.workUUID = QStringLiteral("W1");
  m.libraryModel().setEvent(event);
  b.syncCheckedProjects(true);
  settle();
  EXPECT_EQ(b.syncsDone(), before);
  m.libraryModel().setEvent(std::nullopt);

  b.syncCheckedProjects(true);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return b.syncsDone() == before + 1;
  }));
}

// « Sauvegarder maintenant » that cannot start says why on the screen; the automatic runs wait in silence.
TEST_F(BackupsModelTest, ARunAskedForThatCannotStartSaysWhy) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  mount(workDisk(), QStringLiteral("W1"));
  BackupsModel& b = m.backupsModel();
  m.changeSettings([](AppSettings& s) { s.backupProjects = {QStringLiteral("P-Ailleurs")}; });
  settle();
  const int before = b.syncsDone();
  const struct {
    const char* what;
    bool backupDisk;
    const char* said;
  } cases[] = {
      {"no backup disk", false, "Sauvegarde des projets : le disque de sauvegarde des projets n'est pas branché."},
      // The disk is there, but the only project checked is on no work disk plugged in.
      {"nothing to copy", true,
       "Sauvegarde des projets : rien à copier sur SAUVEGARDE : le dossier de P-Ailleurs n'a été trouvé sur aucun "
       "disque de travail branché."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.backupDisk) mount(volumeFolder(QStringLiteral("SAUVEGARDE"), false), QStringLiteral("B1"));
    settle();
    m.windowModel().setLastError(std::nullopt);
    b.syncCheckedProjects(false);
    settle();
    EXPECT_EQ(m.windowModel().lastError(), std::nullopt);
    b.syncCheckedProjects(true);
    settle();
    EXPECT_EQ(m.windowModel().lastError(), QString::fromUtf8(c.said));
  }
  EXPECT_EQ(b.syncsDone(), before);
  EXPECT_EQ(b.projectSyncRunning(), std::nullopt);
}

// A checked project whose backup stops (here the backup disk is full) is said on the screen with why, not only in the
// log: "copie de P-Film arrêtée" alone leaves the user waiting for a next plug that will fail the same way.
TEST_F(BackupsModelTest, ACheckedProjectsBackupThatStopsSaysWhyOnTheScreen) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  mount(workDisk(), QStringLiteral("W1"));
  vantel::test::FaultyDisk backup(volumeFolder(QStringLiteral("SAUVEGARDE"), false));
  backup.sayRoom(16, qint64{4} << 30);  // less than the project's 29 bytes
  ASSERT_TRUE(backup.mount());
  mount(backup.mountPoint(), QStringLiteral("B1"));
  settle();
  ASSERT_NO_FATAL_FAILURE(check(m, QStringLiteral("P-Film")));
  const QString said = m.windowModel().lastError().value_or(QString());
  EXPECT_TRUE(said.startsWith(QStringLiteral("Sauvegarde des projets : copie de P-Film arrêtée. Rien n'a été écrasé")))
      << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral(" P-Film : Pas assez de place sur SAUVEGARDE"))) << said.toStdString();
  EXPECT_TRUE(backup.content("P-Film/2-RUSHS/A001.MP4").isEmpty());
  EXPECT_FALSE(notices().join(QLatin1Char('\n')).contains(QStringLiteral("Projets sauvegardés")));
  fake_.unmount(backup.mountPoint());
  settle();
}

// A file that fails on its own, the others copied, is named on the screen with what stopped it.
TEST_F(BackupsModelTest, ACheckedProjectsFileThatFailsAloneSaysWhyOnTheScreen) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  const struct {
    const char* what;
    std::function<void(vantel::test::FaultyDisk&)> fault;
    const char* why;
  } cases[] = {
      {"a write refused for that file", [](vantel::test::FaultyDisk& d) { d.failWrite("A001.MP4.part", 0, EFBIG); },
       "P-Film/2-RUSHS/A001.MP4 : A001.MP4 non copié sur SAUVEGARDE ("},
      {"a copy that reads back other bytes", [](vantel::test::FaultyDisk& d) { d.flipOnRead("A001.MP4.part", 2); },
       "P-Film/2-RUSHS/A001.MP4 : sa copie relue ne correspond pas au fichier d'origine"},
  };
  AppModel& m = begin();
  mount(workDisk(), QStringLiteral("W1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vantel::test::FaultyDisk backup(volumeFolder(QStringLiteral("SAUVEGARDE"), false));
    c.fault(backup);
    ASSERT_TRUE(backup.mount());
    mount(backup.mountPoint(), QStringLiteral("B1"));
    settle();
    BackupsModel& b = m.backupsModel();
    const int before = b.syncsDone();
    m.windowModel().setLastError(std::nullopt);
    if (m.settings().backupProjects.contains(QStringLiteral("P-Film")))
      b.syncCheckedProjects(true);
    else
      b.setBackedUp(QStringLiteral("P-Film"), true);  // checking runs the backup at once
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return b.syncsDone() > before && !b.projectSyncRunning();
    }));
    const QString said = m.windowModel().lastError().value_or(QString());
    EXPECT_TRUE(said.startsWith(QStringLiteral("Sauvegarde des projets : 1 fichier(s) pas copié(s) (") +
                                QString::fromUtf8(c.why)))
        << said.toStdString();
    EXPECT_EQ(backup.content("P-Film/2-RUSHS/A002.MP4"), QByteArray("clip two, longer"));  // the others are copied
    EXPECT_TRUE(backup.content("P-Film/2-RUSHS/A001.MP4").isEmpty());
    fake_.unmount(backup.mountPoint());
    settle();
  }
}

// The disk picker offers the disk a checked project is on: chosen, it is told why that project is not copied there,
// and the other checked projects still are.
TEST_F(BackupsModelTest, AProjectIsNeverBackedUpOntoItsOwnDiskAndAManualRunSaysSo) {
  roles({QStringLiteral("W1"), QStringLiteral("W2")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString travail = workDisk();
  const QString other = volumeFolder(QStringLiteral("MONTAGE"), false);
  vantel::test::writeFile(other + QStringLiteral("/P-Autre/2-RUSHS/B001.MP4"), "other clip");
  mount(travail, QStringLiteral("W1"));
  mount(other, QStringLiteral("W2"));
  BackupsModel& b = m.backupsModel();
  const struct {
    const char* what;
    QStringList checked;
    const char* said;
    bool copied;  // P-Autre reaches TRAVAIL
  } cases[] = {
      {"only the project on that disk",
       {QStringLiteral("P-Film")},
       "Sauvegarde des projets : rien à copier sur TRAVAIL : P-Film est déjà sur ce disque, qui ne peut pas en être "
       "la sauvegarde ; choisis-en un autre.",
       false},
      {"and one on no plugged disk",
       {QStringLiteral("P-Film"), QStringLiteral("P-Ailleurs"), QStringLiteral("P-Loin")},
       "Sauvegarde des projets : rien à copier sur TRAVAIL : P-Film est déjà sur ce disque, qui ne peut pas en être "
       "la sauvegarde ; choisis-en un autre ; les dossiers de P-Ailleurs et P-Loin n'ont été trouvés sur aucun disque "
       "de travail branché.",
       false},
      {"and one on another work disk",
       {QStringLiteral("P-Film"), QStringLiteral("P-Autre")},
       "Sauvegarde des projets : P-Film est déjà sur TRAVAIL, qui ne peut pas en être la sauvegarde ; choisis-en un "
       "autre.",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.changeSettings([&](AppSettings& s) {
      s.backupProjects = c.checked;
      s.projectBackupDisk = QStringLiteral("W1");  // as the picker's choice of TRAVAIL leaves it
    });
    m.windowModel().setLastError(std::nullopt);
    const int before = b.syncsDone();
    if (!c.copied) {
      b.syncCheckedProjects(false);
      settle();
      EXPECT_EQ(m.windowModel().lastError(), std::nullopt);  // the automatic runs leave them out in silence
    }
    b.syncCheckedProjects(true);
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return !b.projectSyncRunning();
    }));
    EXPECT_EQ(m.windowModel().lastError().value_or(QString()).toStdString(), c.said);
    EXPECT_EQ(b.syncsDone(), before + (c.copied ? 1 : 0));
    EXPECT_EQ(QFileInfo::exists(travail + QStringLiteral("/P-Autre/2-RUSHS/B001.MP4")), c.copied);
  }
  EXPECT_FALSE(QFileInfo::exists(travail + QStringLiteral("/P-Film/_SUPPRIMES")));
}

// A project folder that came onto a plugged work disk after its projects were listed, and that « Lire ce disque »
// then found, is backed up as a project made by an import is.
TEST_F(BackupsModelTest, AProjectFoundByReadingTheDiskIsBackedUpLikeAnImportedOne) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  mount(work, QStringLiteral("W1"));
  mount(backup, QStringLiteral("B1"));
  vantel::test::writeFile(work + QStringLiteral("/P-Solo/2-RUSHS/A001.MP4"), "solo clip");
  vantel::test::writeFile(work + QStringLiteral("/P-Solo/6-DOCUMENTS/devis.txt"), "devis");
  ASSERT_NO_FATAL_FAILURE(readDisk(m, QStringLiteral("W1")));
  // The backups screen lists it on TRAVAIL alone, from the library.
  EXPECT_EQ(m.db()->projectVolumes().value(QStringLiteral("P-Solo")), QSet<QString>{QStringLiteral("W1")});

  m.windowModel().setLastError(std::nullopt);
  ASSERT_NO_FATAL_FAILURE(check(m, QStringLiteral("P-Solo")));
  BackupsModel& b = m.backupsModel();
  EXPECT_EQ(m.windowModel().lastError(), std::nullopt);
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Solo/2-RUSHS/A001.MP4")), QByteArray("solo clip"));
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Solo/6-DOCUMENTS/devis.txt")), QByteArray("devis"));
  EXPECT_EQ(b.projectBackupStatus().value(QStringLiteral("P-Solo")).text(), QStringLiteral("archivé à jour"));
}

// A project kept below a folder of its work disk (TRAVAIL/2026/P-Mariage) is not among the listed projects, but the
// library holds its files there: checked, it is backed up as one at the top of its disk is, into the backup's own
// project folder (SAUVEGARDE/P-Mariage, where an earlier backup of it already is), and its status follows it.
TEST_F(BackupsModelTest, AProjectBelowAFolderOfItsDiskIsBackedUpLikeOneAtItsTop) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  mount(work, QStringLiteral("W1"));
  mount(backup, QStringLiteral("B1"));
  vantel::test::writeFile(work + QStringLiteral("/2026/P-Mariage/2-RUSHS/A001.MP4"), "mariage clip");
  vantel::test::writeFile(work + QStringLiteral("/2026/P-Mariage/6-DOCUMENTS/devis.txt"), "devis");
  vantel::test::writeFile(backup + QStringLiteral("/P-Mariage/2-RUSHS/A001.MP4"), "mariage clip");
  ASSERT_NO_FATAL_FAILURE(readDisk(m, QStringLiteral("W1")));
  // Listed by the backups screen on TRAVAIL, though not among the projects at the top of a disk.
  EXPECT_EQ(m.db()->projectVolumes().value(QStringLiteral("P-Mariage")), QSet<QString>{QStringLiteral("W1")});
  EXPECT_FALSE(m.projectsModel().projectDisk().contains(QStringLiteral("P-Mariage")));

  m.windowModel().setLastError(std::nullopt);
  ASSERT_NO_FATAL_FAILURE(check(m, QStringLiteral("P-Mariage")));
  BackupsModel& b = m.backupsModel();
  EXPECT_EQ(m.windowModel().lastError(), std::nullopt);
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Mariage/6-DOCUMENTS/devis.txt")), QByteArray("devis"));
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Mariage/2-RUSHS/A001.MP4")), QByteArray("mariage clip"));
  EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/2026")));
  EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/P-Mariage/_SUPPRIMES")));  // the earlier copy was kept
  EXPECT_EQ(b.projectBackupStatus().value(QStringLiteral("P-Mariage")).text(), QStringLiteral("archivé à jour"));

  // A new file on the work disk: the status asked for again sees it there.
  vantel::test::writeFile(work + QStringLiteral("/2026/P-Mariage/2-RUSHS/A002.MP4"), "second clip");
  b.refreshBackupStatus(QStringLiteral("P-Mariage"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return b.projectBackupStatus().value(QStringLiteral("P-Mariage")).text() == QStringLiteral("1 fichier en attente");
  }));
  // « Refaire la copie de sauvegarde » finds it on its disk as well, instead of asking to plug that disk in.
  b.copyProjectToBackupNow(QStringLiteral("P-Mariage"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return b.projectCopiesDone() == 1;
  }));
  EXPECT_EQ(m.windowModel().lastError(), std::nullopt);
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Mariage/2-RUSHS/A002.MP4")), QByteArray("second clip"));
  EXPECT_TRUE(
      notices().contains(QStringLiteral("Copie de sauvegarde de P-Mariage | 1 fichier(s) copié(s) et "
                                        "vérifié(s) sur SAUVEGARDE.")))
      << notices().join(QLatin1Char('\n')).toStdString();
}

TEST_F(BackupsModelTest, TheAnswerToTheBackupDiskQuestionRunsTheActionThatAskedIt) {
  roles({QStringLiteral("W1")}, {});
  AppModel& m = begin();
  const QString work = workDisk();
  mount(work, QStringLiteral("W1"));
  const QString first = volumeFolder(QStringLiteral("NEUF"), false);
  const QString second = volumeFolder(QStringLiteral("AUTRE"), false);
  mount(first, QStringLiteral("N1"));
  mount(second, QStringLiteral("N2"));
  BackupsModel& b = m.backupsModel();

  // Asked by a project copy: the answer copies the whole project folder.
  b.copyProjectToBackupNow(QStringLiteral("P-Film"));
  ASSERT_EQ(m.windowModel().askBackupDiskFor(), QStringLiteral("P-Film"));
  b.declareBackupAndRun(QStringLiteral("N1"));
  EXPECT_EQ(m.windowModel().askBackupDiskFor(), std::nullopt);
  EXPECT_EQ(m.settings().backupDisks, (QList<DiskRole>{{QStringLiteral("N1"), QString()}}));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return b.projectCopiesDone() == 1;
  }));
  EXPECT_TRUE(QFileInfo::exists(first + QStringLiteral("/P-Film/6-DOCUMENTS/notes.txt")));
  EXPECT_TRUE(notices().contains(
      QStringLiteral("Copie de sauvegarde de P-Film | 3 fichier(s) copié(s) et vérifié(s) sur NEUF.")));

  // Asked by a double backup: the answer plans the single-copy imports and copies only their files.
  m.changeSettings([](AppSettings& s) { s.backupDisks.clear(); });
  const qint64 id = recordIngest(work,
                                 {recorded(work + QStringLiteral("/P-Film"), QStringLiteral("2-RUSHS/A001.MP4"),
                                           QStringLiteral("W1"), "clip one")},
                                 IngestRecord::Status::single);
  b.doubleBackup(QStringLiteral("P-Film"));
  ASSERT_EQ(m.windowModel().askBackupDiskFor(), QStringLiteral("P-Film"));
  EXPECT_EQ(sqlite(QStringLiteral("SELECT status FROM ingest WHERE id = %1").arg(id)), QStringLiteral("single"));
  const int passes = b.passesDone();
  b.declareBackupAndRun(QStringLiteral("N2"));
  waitForPass(passes + 1);
  EXPECT_EQ(sqlite(QStringLiteral("SELECT status FROM ingest WHERE id = %1").arg(id)), QStringLiteral("complete"));
  EXPECT_TRUE(QFileInfo::exists(second + QStringLiteral("/P-Film/2-RUSHS/A001.MP4")));
  EXPECT_FALSE(QFileInfo::exists(second + QStringLiteral("/P-Film/6-DOCUMENTS/notes.txt")));
  EXPECT_EQ(b.projectCopiesDone(), 1);
}

TEST_F(BackupsModelTest, ALateStatusForAnotherDiskNeverReplacesTheCurrentOne) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  mount(workDisk(), QStringLiteral("W1"));
  mount(volumeFolder(QStringLiteral("SAUVEGARDE"), false), QStringLiteral("B1"));
  const QString other = volumeFolder(QStringLiteral("AUTRE"), false);
  mount(other, QStringLiteral("C1"));
  BackupsModel& b = m.backupsModel();
  m.changeSettings([](AppSettings& s) { s.backupProjects = {QStringLiteral("P-Film")}; });

  // Measured on the first disk, then the user picks another before the answer is back.
  b.refreshBackupStatus(QStringLiteral("P-Film"));
  m.changeSettings([](AppSettings& s) { s.projectBackupDisk = QStringLiteral("C1"); });
  settle();
  EXPECT_FALSE(b.projectBackupStatus().contains(QStringLiteral("P-Film")));

  // Two requests on the current disk: the last one's answer stands.
  vantel::test::writeFile(other + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"), "clip one");
  b.refreshBackupStatus(QStringLiteral("P-Film"));
  b.refreshBackupStatus(QStringLiteral("P-Film"));
  settle();
  ASSERT_TRUE(b.projectBackupStatus().contains(QStringLiteral("P-Film")));
  EXPECT_EQ(b.projectBackupStatus().value(QStringLiteral("P-Film")).text(), QStringLiteral("2 fichiers en attente"));
}

TEST_F(BackupsModelTest, ACopyAlreadyWaitingGivesNoSuccessNotice) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  mount(workDisk(), QStringLiteral("W1"));
  mount(volumeFolder(QStringLiteral("SAUVEGARDE"), false), QStringLiteral("B1"));
  // Another job holds the project on the backup disk, and the same project copy already waits behind it.
  CopyCoordinator& copies = m.importsModel().copies();
  std::atomic<bool> release{false};
  const CopyCoordinator::Target target{QStringLiteral("B1"), QStringLiteral("P-Film")};
  std::thread holder([&] {
    copies.run(QStringLiteral("tient"), CopyCoordinator::Kind::mirror, QStringLiteral("tient"), {target}, [&] {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return 0;
    });
  });
  std::thread waiting([&] {
    ASSERT_TRUE(vantel::test::waitUntil([&] { return !copies.snapshot().isEmpty(); }));
    copies.run(QStringLiteral("sauvegarde-projet-P-Film"), CopyCoordinator::Kind::backup, QStringLiteral("attend"),
               {target}, [] { return 0; });
  });
  ASSERT_TRUE(vantel::test::waitUntil([&] { return copies.snapshot().size() == 2; }));
  m.backupsModel().copyProjectToBackupNow(QStringLiteral("P-Film"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    QCoreApplication::processEvents();
    return m.backupsModel().projectCopiesDone() == 1;
  }));
  release = true;
  holder.join();
  waiting.join();
  settle();
  EXPECT_EQ(m.windowModel().lastError(),
            QStringLiteral("Copie de sauvegarde de P-Film déjà en file d'attente : elle partira à son tour."));
  for (const QString& n : notices())
    EXPECT_FALSE(n.startsWith(QStringLiteral("Copie de sauvegarde de"))) << n.toStdString();
}

// A double backup whose plan the library refuses copies nothing: the window says so, and no notice tells of copies
// made and verified. Once the library takes the plan, the same action gets that notice and its copy.
TEST_F(BackupsModelTest, ADoubleBackupTheLibraryCannotPlanIsSaidNotStartedInsteadOfDone) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString work = workDisk();
  mount(work, QStringLiteral("W1"));
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  mount(backup, QStringLiteral("B1"));
  const qint64 id = recordIngest(work,
                                 {recorded(work + QStringLiteral("/P-Film"), QStringLiteral("2-RUSHS/A001.MP4"),
                                           QStringLiteral("W1"), "clip one")},
                                 IngestRecord::Status::single);
  const QString status = QStringLiteral("SELECT status FROM ingest WHERE id = %1").arg(id);
  const QString done = QStringLiteral(
      "Double sauvegarde de P-Film | Les fichiers en une seule copie sont copiés et vérifiés sur SAUVEGARDE.");
  // The library's disk gives up under the write (unplugged, or failing), as this trigger refusing it does.
  ASSERT_EQ(sqlite(QStringLiteral("CREATE TRIGGER disque_perdu BEFORE UPDATE ON ingest BEGIN "
                                  "SELECT RAISE(ABORT, 'disk I/O error'); END;")),
            QString());
  for (const bool refused : {true, false}) {
    if (!refused) {
      ASSERT_EQ(sqlite(QStringLiteral("DROP TRIGGER disque_perdu;")), QString());
    }
    const int passes = m.backupsModel().passesDone();
    m.backupsModel().doubleBackup(QStringLiteral("P-Film"));
    waitForPass(passes + 1);
    if (refused) {
      EXPECT_FALSE(notices().contains(done)) << notices().join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(m.windowModel().lastError().value_or(QString()).startsWith(
          QStringLiteral("Double sauvegarde de P-Film non lancée : la mémoire de l'app n'a pas pu l'enregistrer (")))
          << m.windowModel().lastError().value_or(QString()).toStdString();
      EXPECT_EQ(sqlite(status), QStringLiteral("single"));
      EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/P-Film/2-RUSHS/A001.MP4")));
    } else {
      EXPECT_TRUE(notices().contains(done)) << notices().join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(sqlite(status), QStringLiteral("complete"));
      EXPECT_TRUE(QFileInfo::exists(backup + QStringLiteral("/P-Film/2-RUSHS/A001.MP4")));
    }
  }
}

// Of two plugged disks of one name, what the backups say names the one they went to.
TEST_F(BackupsModelTest, OfTwoDisksOfOneNameWhatTheBackupsSayNamesTheOneMeant) {
  roles({QStringLiteral("W1")}, {QStringLiteral("B1")});
  AppModel& m = begin();
  const QString work = workDisk();
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  const QString other = mountRoot_ + QStringLiteral("/autre/SAUVEGARDE");
  QDir().mkpath(other);
  mount(work, QStringLiteral("W1"));
  mount(other, QStringLiteral("B2"));
  mount(backup, QStringLiteral("B1"));
  ASSERT_NO_FATAL_FAILURE(check(m, QStringLiteral("P-Film")));
  EXPECT_TRUE(notices().contains(
      QStringLiteral("Projets sauvegardés | 3 fichier(s) copié(s) et vérifié(s) sur SAUVEGARDE · B1.")))
      << notices().join(u'\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/P-Film")));
}
