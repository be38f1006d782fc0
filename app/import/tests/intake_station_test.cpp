// The archive station's verdict for a card it could not queue, and the reminders to re-read archive disks.
#include "app/import/tests/intake_fixture.h"
#include "core/copy/xxh64.h"
#include "core/database/app_database.h"

#include <gtest/gtest.h>

using namespace intake_test;
using namespace vantel::test;

namespace {

const QString archived = QStringLiteral(
    "Archivée ✓ Chaque fichier de la carte est déjà sur le disque d'archive et vérifié. Carte à mettre dans la boîte "
    "« Archivée ».");

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive = makeTempDir(QStringLiteral("archive"));
    QDir().mkpath(archive + QStringLiteral("/ARCHIVES"));
    m().change([&](AppSettings& a) {
      a.archiveStation = true;
      a.stationProject = QStringLiteral("ARCHIVES");
      a.stationDisk = QStringLiteral("A-1");
    });
    m().setWork(disk(QStringLiteral("A-1"), QStringLiteral("ARCHIVE 1"), archive));
    m().openLibrary();
    in.c().setEjector([this](const QString& mountPoint) { ejected << mountPoint; });
    card = plainCard(makeTempDir(QStringLiteral("vol")) + QStringLiteral("/A001"),
                     {QStringLiteral("DCIM/100CANON/MVI_0001.MP4"), QStringLiteral("DCIM/100CANON/MVI_0002.MP4")});
  }
  IntakeModel& m() { return in.model; }
  // The station takes the card, and the road answers: queued, or a job that says why not.
  void archiveCard() {
    const qsizetype jobs = m().imports.jobs().size(), enqueued = m().enqueued.size();
    in.c().stationArchive(card);
    ASSERT_TRUE(waitFor([&] { return m().imports.jobs().size() > jobs || m().enqueued.size() > enqueued; }));
  }

  // Every file of the card already verified on the archive disk, where an earlier import put it, against the
  // digest of the card's own bytes.
  void alreadyArchived() {
    for (const CardFile& f : card.inspection.files) {
      const QString target = QStringLiteral("2-RUSHS/ANCIEN/") + QFileInfo(f.relativePath).fileName();
      QDir().mkpath(QFileInfo(archive + QStringLiteral("/ARCHIVES/") + target).path());
      QFile::copy(f.path, archive + QStringLiteral("/ARCHIVES/") + target);
      KnownCopy copy{target, {QStringLiteral("A-1")}};
      copy.hashes.insert(QStringLiteral("A-1"), xxh64OfFile(f.path, 1 << 20));
      card.known[QStringLiteral("ARCHIVES")].insert(FileFingerprint::of(f), copy);
      card.hashes->read(f);  // as the review of the shown card reads it
    }
  }
  QList<IngestRecord> ingests() {
    QList<IngestRecord> out;
    waitFor(
        [&] {
          out = m().library.db()->ingests(10);
          return !out.isEmpty();
        },
        2000);
    return out;
  }

  NoticeRecorder notices;
  Intake in;
  QString archive;
  DetectedCard card;
  QStringList ejected;
};

TEST_F(StationTest, ACardWithNothingNewIsArchivedRecordedAndEjected) {
  alreadyArchived();
  archiveCard();

  ASSERT_EQ(m().imports.jobs().size(), 1);
  const ImportJob& job = m().imports.jobs().first();
  EXPECT_EQ(job.step, ImportJob::Step::done);
  EXPECT_EQ(job.message, archived);
  EXPECT_EQ(job.title, QStringLiteral("A001 → ARCHIVES"));
  EXPECT_EQ(job.project, QStringLiteral("ARCHIVES"));
  EXPECT_EQ(job.cardPath, card.volumePath);
  EXPECT_EQ(job.mode, 1);
  EXPECT_TRUE(job.finishedAt);
  EXPECT_FALSE(job.formatable);

  const QList<IngestRecord> rows = ingests();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first().cardLabel, QStringLiteral("A001 (rien de nouveau)"));
  EXPECT_EQ(rows.first().status, IngestRecord::Status::complete);
  EXPECT_EQ(rows.first().project, QStringLiteral("ARCHIVES"));
  EXPECT_EQ(rows.first().camera, QStringLiteral("CAM"));
  EXPECT_EQ(m().library.db()->recentIngestSummaries(1).value(0).files, 0);

  ASSERT_TRUE(waitFor([&] { return m().imports.jobs().first().ejected; }));
  EXPECT_EQ(ejected, QStringList{card.volumePath});
  EXPECT_EQ(notices.sounds(), QStringList{QStringLiteral("Glass")});
  ASSERT_EQ(notices.notices().size(), 1);
  EXPECT_EQ(notices.notices().first().title, QStringLiteral("Archivée ✓"));
  EXPECT_EQ(notices.notices().first().body, archived);
  EXPECT_FALSE(notices.notices().first().category);
}

// The card is archived, but another import still waits for it or reads it: ejected under it, the card would stop
// that import. An import of another card, even one whose mount folder starts alike, does not keep it in.
TEST_F(StationTest, ACardWithNothingNewIsNotEjectedUnderAnotherImportOfIt) {
  alreadyArchived();
  struct Case {
    const char* what;
    QString project;
    QString reads;  // the card or folder the other import reads
    bool folder;
    ImportJob::Step step;
    bool ejects;
  };
  const Case cases[] = {
      {"the whole card waiting for another project", QStringLiteral("P-Film"), card.volumePath, false,
       ImportJob::Step::waiting, false},
      {"the station's own earlier import still verifying", QStringLiteral("ARCHIVES"), card.volumePath, false,
       ImportJob::Step::verifying, false},
      {"a folder of the card being copied", QStringLiteral("P-Film"),
       card.volumePath + QStringLiteral("/DCIM/100CANON"), true, ImportJob::Step::copying, false},
      {"another card mounted beside it", QStringLiteral("P-Film"), card.volumePath + QStringLiteral("0"), false,
       ImportJob::Step::copying, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ejected.clear();
    ImportJob other;
    other.id = QUuid::createUuid();
    other.project = c.project;
    other.step = c.step;
    CardQueue::Entry entry;
    entry.id = other.id;
    entry.cardPath = c.reads;
    entry.project = other.project;
    other.entry = entry;
    if (!c.folder) other.cardPath = c.reads;
    m().imports.setJobs({other});

    archiveCard();
    ASSERT_EQ(m().imports.jobs().size(), 2);
    EXPECT_EQ(m().imports.jobs().first().message, archived);
    if (c.ejects)
      waitFor([&] { return m().imports.jobs().first().ejected; });
    else
      settle();
    EXPECT_EQ(ejected, c.ejects ? QStringList{card.volumePath} : QStringList());
  }
}

// The card read again while its import into the station's project waits or copies (put back in the reader before
// its turn, or its clone in a second reader) is not queued a second time: the station says why. Another project, or
// an import that is over, leaves the card free.
TEST_F(StationTest, ACardReadAgainWhileItsImportIsUnderWayIsNotQueuedTwice) {
  const QString clone = makeTempDir(QStringLiteral("lecteur2")) + QStringLiteral("/A001");
  m().mount(VolumeIdentity{QStringLiteral("CARTE-1"), QStringLiteral("A001"), true, card.volumePath});
  m().mount(VolumeIdentity{QStringLiteral("CARTE-1"), QStringLiteral("A001"), true, clone});
  const QString refused =
      QStringLiteral("La carte A001 est déjà en cours d'import : attends la fin de sa copie, plus bas.");
  struct Case {
    const char* what;
    QString reads;  // the card the other import reads
    QString project;
    ImportJob::Step step;
    bool queued;
  };
  const Case cases[] = {
      {"its import waiting for its turn", card.volumePath, QStringLiteral("ARCHIVES"), ImportJob::Step::waiting, false},
      {"its clone being copied from a second reader", clone, QStringLiteral("ARCHIVES"), ImportJob::Step::copying,
       false},
      {"its import into another project", card.volumePath, QStringLiteral("P-Film"), ImportJob::Step::copying, true},
      {"its import over", card.volumePath, QStringLiteral("ARCHIVES"), ImportJob::Step::done, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportJob other;
    other.id = QUuid::createUuid();
    other.cardPath = c.reads;
    other.project = c.project;
    other.step = c.step;
    m().imports.setJobs({other});
    m().enqueued.clear();
    m().window.setLastError(std::nullopt);
    m().reports.clear();
    in.c().stationArchive(card);
    ASSERT_TRUE(waitFor([&] { return !m().enqueued.isEmpty() || !m().reports.isEmpty(); }));
    settle();
    EXPECT_EQ(m().enqueued.size(), c.queued ? 1 : 0);
    EXPECT_EQ(m().reports, c.queued ? QStringList() : QStringList{refused});
    EXPECT_EQ(m().imports.jobs().size(), 1);
  }
}

TEST_F(StationTest, AFolderWithNothingNewIsNotEjected) {
  alreadyArchived();
  card.isFolder = true;
  archiveCard();
  ASSERT_EQ(m().imports.jobs().size(), 1);
  EXPECT_EQ(m().imports.jobs().first().message, archived);
  EXPECT_FALSE(m().imports.jobs().first().cardPath);
  settle();
  EXPECT_TRUE(ejected.isEmpty());
}

// Without the archive disk the station cannot know the files are on it: the card is neither called archived,
// nor recorded, nor ejected, even when the import road reports nothing to copy.
TEST_F(StationTest, WithoutTheArchiveDiskTheCardIsNotArchived) {
  alreadyArchived();
  m().setWork(std::nullopt);
  const struct {
    const char* name;
    bool forceNothingToCopy;
  } cases[] = {{"as the plan sees it", false}, {"even when told there is nothing to copy", true}};
  for (const auto& c : cases) {
    m().imports.setJobs({});
    if (c.forceNothingToCopy)
      m().forceEnqueue = [this](const DetectedCard&, const CardQueue::Entry&) {
        m().setProblems({QStringLiteral("Branche le disque d'archive.")}, true);
        return std::optional<bool>(false);
      };
    archiveCard();
    ASSERT_EQ(m().imports.jobs().size(), 1) << c.name;
    EXPECT_EQ(m().imports.jobs().first().step, ImportJob::Step::failed) << c.name;
    EXPECT_EQ(m().imports.jobs().first().message,
              QStringLiteral("Branche le disque d'archive. Carte à mettre dans la boîte « Pas archivée »."))
        << c.name;
    EXPECT_EQ(notices.notices().last().title, QStringLiteral("Pas archivée")) << c.name;
  }
  settle();
  EXPECT_TRUE(ejected.isEmpty());
  EXPECT_TRUE(m().library.db()->ingests(10).isEmpty());
}

// A card inserted again while one of its folders still cannot be read: nothing new among what was read, but the
// folder's files are on no disk. It is neither called archived, nor recorded as complete, nor ejected.
TEST_F(StationTest, ACardWithAnUnreadFolderIsNeverArchived) {
  alreadyArchived();
  card.inspection.unreadFolders = {QStringLiteral("DCIM/101CANON")};
  m().forceEnqueue = [this](const DetectedCard&, const CardQueue::Entry&) {
    m().setProblems({}, true);
    return std::optional<bool>(false);
  };
  archiveCard();
  ASSERT_EQ(m().imports.jobs().size(), 1);
  EXPECT_EQ(m().imports.jobs().first().step, ImportJob::Step::failed);
  const QString message = QStringLiteral(
      "1 dossier(s) de la carte illisible(s) : leurs fichiers ne sont pas sur le disque d'archive. Carte à mettre "
      "dans la boîte « Pas archivée ».");
  EXPECT_EQ(m().imports.jobs().first().message, message);
  ASSERT_EQ(notices.notices().size(), 1);
  EXPECT_EQ(notices.notices().first().title, QStringLiteral("Pas archivée"));
  EXPECT_EQ(notices.notices().first().body, message);
  settle();
  EXPECT_TRUE(ejected.isEmpty());
  EXPECT_TRUE(m().library.db()->ingests(10).isEmpty());
}

TEST_F(StationTest, RefusalsAreNotArchived) {
  m().forceEnqueue = [this](const DetectedCard&, const CardQueue::Entry&) {
    m().setProblems({}, false);
    return std::optional<bool>(false);
  };
  archiveCard();
  EXPECT_EQ(m().imports.jobs().first().message, QStringLiteral(" Carte à mettre dans la boîte « Pas archivée »."));
  EXPECT_EQ(notices.sounds(), QStringList{QStringLiteral("Glass")});
}

TEST_F(StationTest, AQueuedCardIsLeftToItsImport) {
  card.inspection.suggestedCamera = QStringLiteral("A7V");
  const int plansOnMain = CardIntakeController::plansOnMainThread();
  archiveCard();  // new files, disk there: queued
  ASSERT_EQ(m().enqueued.size(), 1);
  // Planned with the disks checked off the main thread, and the road took that plan.
  EXPECT_EQ(CardIntakeController::plansOnMainThread(), plansOnMain);
  EXPECT_EQ(m().plansTaken.size(), 1);
  EXPECT_EQ(m().enqueued.first().second.camera, QStringLiteral("A7V"));
  EXPECT_TRUE(m().imports.jobs().isEmpty());
  EXPECT_TRUE(notices.notices().isEmpty());
}

// --- Archive reminders

TEST(ArchiveReminders, DueDisksAreRemindedOncePerRun) {
  NoticeRecorder notices;
  Intake in;
  QDateTime now(QDate(2025, 6, 30), QTime(12, 0), QTimeZone::utc());
  in.c().setClock([now] { return now; });
  in.model.change([&](AppSettings& s) {
    for (const char* u : {"OLD", "RECENT", "NEVER", "AWAY"}) s.archiveDisks.append(DiskRole{QString::fromUtf8(u), {}});
    s.diskChecked.insert(QStringLiteral("OLD"), now.addSecs(-15'724'800));             // 182 days
    s.diskChecked.insert(QStringLiteral("RECENT"), now.addSecs(-15'724'800 + 86400));  // 181 days
  });
  in.model.setMounted({disk(QStringLiteral("OLD"), QStringLiteral("ARCHIVE A"), QStringLiteral("/a")),
                       disk(QStringLiteral("RECENT"), QStringLiteral("ARCHIVE B"), QStringLiteral("/b")),
                       disk(QStringLiteral("NEVER"), QStringLiteral("ARCHIVE C"), QStringLiteral("/c"))});

  in.c().checkArchiveReminders();
  const QList<UserNotice> posted = notices.notices();
  ASSERT_EQ(posted.size(), 2);
  const QString lastCheck = QLocale(QLocale::French, QLocale::Switzerland)
                                .toString(now.addSecs(-15'724'800).toLocalTime().date(), QStringLiteral("d MMM yyyy"));
  EXPECT_EQ(posted[0].title, QStringLiteral("Contrôle d'archive · ARCHIVE A"));
  EXPECT_EQ(posted[0].body, QStringLiteral("Pas relu depuis le ") + lastCheck +
                                QStringLiteral(". Une relecture de tous les fichiers repère ceux qui se sont abîmés "
                                               "(lecture seule)."));
  EXPECT_EQ(posted[0].category, QStringLiteral("VERIFIER"));
  EXPECT_EQ(posted[0].userInfo, (QMap<QString, QString>{{QStringLiteral("disk"), QStringLiteral("OLD")}}));
  EXPECT_EQ(posted[1].title, QStringLiteral("Contrôle d'archive · ARCHIVE C"));
  EXPECT_TRUE(posted[1].body.startsWith(QStringLiteral("Pas relu jamais.")));

  in.c().checkArchiveReminders();  // once per run
  EXPECT_EQ(notices.notices().size(), 2);

  // A disk mounted later in the run is reminded then.
  in.model.mount(disk(QStringLiteral("AWAY"), QStringLiteral("ARCHIVE D"), QStringLiteral("/d")));
  in.c().checkArchiveReminders();
  ASSERT_EQ(notices.notices().size(), 3);
  EXPECT_EQ(notices.notices().last().title, QStringLiteral("Contrôle d'archive · ARCHIVE D"));
}

// Two plugged disks named ARCHIVE: the reminder's title says which of them is due, the twin being an archive disk
// as well or another disk of that name; the disk a reminder carries for its button is unchanged.
TEST(ArchiveReminders, OfTwoPluggedDisksOfOneNameTheTitleSaysWhichIsDue) {
  struct Case {
    const char* name;
    bool twinIsArchive;
    QStringList titles;
  };
  const QList<Case> cases{
      {"both archive disks",
       true,
       {QStringLiteral("Contrôle d'archive · ARCHIVE · 3f2a"), QStringLiteral("Contrôle d'archive · ARCHIVE · 9c01")}},
      {"twin of another role", false, {QStringLiteral("Contrôle d'archive · ARCHIVE · 3f2a")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoticeRecorder notices;
    Intake in;
    const QString due = QStringLiteral("3f2a77c1-0000-4000-8000-000000000001");
    const QString twin = QStringLiteral("9c01d2e4-0000-4000-8000-000000000002");
    in.model.change([&](AppSettings& s) {
      s.archiveDisks.append(DiskRole{due, {}});
      if (c.twinIsArchive) s.archiveDisks.append(DiskRole{twin, {}});
    });
    in.model.setMounted({disk(due, QStringLiteral("ARCHIVE"), QStringLiteral("/a")),
                         disk(twin, QStringLiteral("ARCHIVE"), QStringLiteral("/b"))});
    in.c().checkArchiveReminders();
    QStringList titles;
    for (const UserNotice& n : notices.notices()) titles.append(n.title);
    EXPECT_EQ(titles.join(u'|').toStdString(), c.titles.join(u'|').toStdString());
    ASSERT_FALSE(notices.notices().isEmpty());
    EXPECT_EQ(notices.notices().first().userInfo.value(QStringLiteral("disk")), due);
  }
}

}  // namespace
