// The archives on temporary disks registered as volumes: an archive into "<year>/<project>" with its mark only once
// verified, end-of-project requests answered only with their job, the continuous archive, and a shooting disk
// brought home with its verdicts.
#include "app/archives/archive_texts.h"
#include "app/backups/checked_projects.h"
#include "app/root/tests/model_fixture.h"
#include "core/copy/copy_coordinator.h"
#include "core/copy/tests/held_target.h"
#include "core/copy/xxh64.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/events/archive_queue.h"
#include "tests/support/faulty_disk.h"

#include <QDirIterator>
#include <QFile>

#include <atomic>
#include <thread>

namespace {

using vantel::test::waitUntil;
using vantel::test::writeFile;

const QMap<QString, QByteArray> kNoces{{"P-Noces/2-RUSHS/A001.MOV", "rush one"},
                                       {"P-Noces/2-RUSHS/A002.MOV", "rush two"},
                                       {"P-Noces/3-SON/son.wav", "sound"}};

class ArchivesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(1);
  }
  // A new model under a fresh fixture, for the next case of a table.
  void restart() {
    model_.reset();
    // As TearDown: the last model's tasks end before its library's folder is taken away and opened anew.
    settle();
    SetUp();
  }

  ArchivesModel& archives() { return model().archivesModel(); }
  // P-Noces on the work disk « Travail » (W1) beside the empty archive disk « Archive » (X1), both in the settings.
  struct NocesDisks {
    QString work, archive;
  };
  NocesDisks nocesBesideItsArchiveDisk() {
    startWith([](AppSettings& s) {
      s.workDisks = {{"W1", ""}};
      s.archiveDisks = {{"X1", ""}};
    });
    NocesDisks disks{disk("Travail", "W1", kNoces), disk("Archive", "X1")};
    settle();
    return disks;
  }

  bool archiveEnds() {
    return waitUntil([this] { return archives().archiveJob() && archives().archiveJob()->finished; });
  }
  // The project's folder is looked at in the background before the job starts.
  bool jobStarts() {
    return waitUntil([this] { return archives().archiveJob().has_value(); });
  }
  bool shootListed() {
    return waitUntil([this] { return archives().shootReturn() && !archives().shootReading(); });
  }
  int guessedYear(const QString& project) {
    std::optional<int> year;
    archives().guessYear(project, &model(), [&year](int y) { year = y; });
    EXPECT_TRUE(waitUntil([&] { return year.has_value(); }));
    return year.value_or(0);
  }

  static QStringList files(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
  }

  // The file given other bytes and a modification date that many seconds from now, as the syncs see a change.
  static void rewrite(const QString& path, const QByteArray& bytes, int seconds) {
    writeFile(path, bytes);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime);
  }

  static QStringList requestFiles() { return QDir(ArchiveQueue::folder()).entryList(QDir::Files, QDir::Name); }

  // An import of the project's files into that disk's folder, each with the digest of the bytes its card gave.
  void recordCard(const QString& project, const QMap<QString, QByteArray>& fromCard, const QString& uuid,
                  const QString& root) {
    QList<CopyResult> results;
    for (auto it = fromCard.cbegin(); it != fromCard.cend(); ++it) {
      const QString name = QFileInfo(it.key()).fileName();
      CardFile f{"/carte/DCIM/" + name, "DCIM/" + name, it->size(), QDateTime::currentDateTimeUtc(), MediaKind::video};
      XXH64Hasher h;
      h.update(*it);
      results.append(CopyResult(PlannedCopy{f, it.key()}, h.finalize(), {{uuid, true}}));
    }
    IngestPlan plan{*ProjectName::existingFolder(project), "CAM", {}, {}, 0, {}};
    for (const CopyResult& r : results) plan.copies.append(r.file);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    model().db()->recordIngest(plan, results, 1, IngestRecord::Status::complete, std::nullopt, now, now,
                               Destination{uuid, root}, std::nullopt);
  }
};

}  // namespace

TEST_F(ArchivesTest, AnArchiveLandsInItsYearFolderAndIsMarkedOnlyOnceVerified) {
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{"W1", ""}, {"X1", "Projets"}};
    s.backupDisks = {{"X1", "Secours"}};
  });
  disk("Travail", "W1", kNoces);
  QDir().mkpath(mountRoot_ + "/Travail/P-Noces/4-EXPORTS");  // an empty folder is archived too
  const QString archive = disk("Archive", "X1");
  settle();
  ASSERT_EQ(m.projectsModel().projectDisk().value("P-Noces"), QStringLiteral("W1"));

  ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
  ASSERT_TRUE(jobStarts());
  // The disk turned into an archive disk at its root (its old roles' folders left behind), and the job says so.
  EXPECT_EQ(m.settings().workDisks, (QList<DiskRole>{{"W1", ""}}));
  EXPECT_TRUE(m.settings().backupDisks.isEmpty());
  EXPECT_EQ(m.settings().archiveDisks, (QList<DiskRole>{{"X1", ""}}));
  EXPECT_EQ(archives().archiveJob()->roleNote, ArchiveTexts::becameArchiveDisk("Archive", true, true));
  EXPECT_FALSE(m.settings().archivedProjects.contains("P-Noces"));  // not before the check
  EXPECT_TRUE(m.transferRunning());

  ASSERT_TRUE(archiveEnds());
  const ArchiveJob job = *archives().archiveJob();
  EXPECT_TRUE(job.ok);
  EXPECT_EQ(job.target, archive + "/2024/P-Noces");
  EXPECT_EQ(files(archive + "/2024/P-Noces"), (QStringList{"2-RUSHS/A001.MOV", "2-RUSHS/A002.MOV", "3-SON/son.wav"}));
  EXPECT_TRUE(QFileInfo(archive + "/2024/P-Noces/4-EXPORTS").isDir());
  EXPECT_EQ(job.message, ArchiveTexts::complete(3, "Archive", 2024, "P-Noces"));
  const ArchiveMark mark = m.settings().archivedProjects.value("P-Noces");
  EXPECT_EQ(mark.files, 3);
  EXPECT_EQ(mark.year, 2024);
  EXPECT_EQ(mark.diskUUID, QStringLiteral("X1"));
  EXPECT_FALSE(mark.changedSince);
  ASSERT_TRUE(waitUntil([&] { return archives().archiveStatus().contains("P-Noces"); }));
  EXPECT_EQ(archives().archiveStatus().value("P-Noces").kind, ProjectSync::Status::Kind::upToDate);

  // A copy on the archive that is newer and different is left alone: the check fails and the mark stays.
  rewrite(archive + "/2024/P-Noces/3-SON/son.wav", "another sound, newer", 3600);
  archives().setArchiveJob(std::nullopt);
  ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
  ASSERT_TRUE(archiveEnds());
  EXPECT_FALSE(archives().archiveJob()->ok);
  EXPECT_EQ(archives().archiveJob()->message, ArchiveTexts::incomplete(0, 1));
  EXPECT_EQ(archives().archiveJob()->roleNote, std::nullopt);  // already an archive disk
  EXPECT_EQ(m.settings().archivedProjects.value("P-Noces"), mark);
}

// A project folder that holds folders and no file (its files went to another disk) cannot be archived: the job says
// the folder is empty, to be looked at, instead of "0 fichier(s) manquant(s), 0 différent(s)" and a relaunch that
// would end the same; no mark is written.
TEST_F(ArchivesTest, AnArchiveOfAProjectFolderWithNoFileSaysTheFolderIsEmpty) {
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk("Travail", "W1");
  for (const char* folder : {"2-RUSHS", "6-DOCUMENTS/LOGS INGEST"})
    QDir().mkpath(mountRoot_ + "/Travail/P-Vide/" + folder);
  disk("Archive", "X1");
  settle();
  ASSERT_EQ(m.projectsModel().projectDisk().value("P-Vide"), QStringLiteral("W1"));
  ASSERT_TRUE(archives().archiveProject("P-Vide", "X1", 2026));
  ASSERT_TRUE(archiveEnds());
  const ArchiveJob job = *archives().archiveJob();
  EXPECT_FALSE(job.ok);
  EXPECT_EQ(job.message, ArchiveTexts::emptyFolder(mountRoot_ + "/Travail/P-Vide"));
  EXPECT_TRUE(job.message.value_or(QString()).contains(QStringLiteral("ne contient aucun fichier")));
  EXPECT_FALSE(m.settings().archivedProjects.contains("P-Vide"));
}

// A card imported into the project while its archive waits or copies may bring files the archive never listed: the
// archive is not said complete, and its mark says to archive again, even once the archive disk is unplugged.
TEST_F(ArchivesTest, ACardImportedIntoTheProjectDuringItsArchiveKeepsItFromBeingSaidComplete) {
  const auto importOf = [](const QString& project, ImportJob::Step step, std::optional<QDateTime> finishedAt) {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.project = project;
    j.step = step;
    j.finishedAt = finishedAt;
    return j;
  };
  const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
  enum class During { stillCopying, endedMeanwhile, intoAnotherProject };
  const struct {
    const char* name;
    std::optional<During> during;
    bool complete;
  } cases[] = {
      {"a card still copying as the archive ends", During::stillCopying, false},
      {"a card copied while the archive waited its turn", During::endedMeanwhile, false},
      {"a card of another project", During::intoAnotherProject, true},
      {"only a card imported before the archive", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    nocesBesideItsArchiveDisk();
    AppModel& m = model();
    m.importsModel().setJobs({importOf("P-Noces", ImportJob::Step::done, longAgo)});

    // Another job holds the archive's disk and project: the archive waits for it.
    CopyCoordinator& copies = m.importsModel().copies();
    vantel::test::HeldTarget holder(copies, CopyCoordinator::Target{"X1", "P-Noces"});
    ASSERT_TRUE(holder.holds());
    ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
    ASSERT_TRUE(jobStarts());
    ASSERT_TRUE(waitUntil([&] { return copies.snapshot().size() == 2; }));
    QList<ImportJob> jobs = m.importsModel().jobs();
    if (c.during == During::stillCopying) jobs.prepend(importOf("P-Noces", ImportJob::Step::copying, std::nullopt));
    if (c.during == During::endedMeanwhile)
      jobs.prepend(importOf("P-Noces", ImportJob::Step::done, QDateTime::currentDateTimeUtc()));
    if (c.during == During::intoAnotherProject)
      jobs.prepend(importOf("P-Autre", ImportJob::Step::copying, std::nullopt));
    m.importsModel().setJobs(jobs);
    holder.letGo();

    ASSERT_TRUE(archiveEnds());
    const ArchiveJob job = *archives().archiveJob();
    EXPECT_EQ(job.ok, c.complete);
    EXPECT_EQ(job.message, c.complete ? ArchiveTexts::complete(3, "Archive", 2024, "P-Noces")
                                      : ArchiveTexts::importedMeanwhile(3, "Archive", 2024, "P-Noces"));
    ASSERT_TRUE(m.settings().archivedProjects.contains("P-Noces"));
    EXPECT_EQ(m.settings().archivedProjects.value("P-Noces").changedSince, !c.complete);
  }
}

// The archive status is not left saying « archivé à jour » once a card import into the project begins: with the
// archive disk unplugged it is no longer said at all, and with it plugged in the project is measured again once the
// import ends.
TEST_F(ArchivesTest, TheArchiveStatusFollowsACardImportedIntoTheProjectAfterItsArchive) {
  for (const bool archivePlugged : {false, true}) {
    SCOPED_TRACE(archivePlugged ? "archive disk plugged in" : "archive disk unplugged");
    restart();
    const auto [work, archive] = nocesBesideItsArchiveDisk();
    AppModel& m = model();
    ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
    ASSERT_TRUE(jobStarts());
    ASSERT_TRUE(archiveEnds());
    ASSERT_TRUE(archives().archiveJob()->ok);
    ASSERT_TRUE(waitUntil([&] { return archives().archiveStatus().contains("P-Noces"); }));
    ASSERT_EQ(archives().archiveStatus().value("P-Noces").kind, ProjectSync::Status::Kind::upToDate);
    if (!archivePlugged) fake_.unmount(archive);
    settle();

    ImportJob card;
    card.id = QUuid::createUuid();
    card.project = "P-Noces";
    card.step = ImportJob::Step::copying;
    m.importsModel().setJobs({card});
    EXPECT_FALSE(archives().archiveStatus().contains("P-Noces"));  // measured before the card's files came

    writeFile(work + "/P-Noces/2-RUSHS/A003.MOV", "rush three");
    card.step = ImportJob::Step::done;
    card.finishedAt = QDateTime::currentDateTimeUtc();
    m.importsModel().setJobs({card});
    if (archivePlugged) {
      EXPECT_TRUE(waitUntil([&] {
        return archives().archiveStatus().value("P-Noces") ==
               ProjectSync::Status{ProjectSync::Status::Kind::waiting, 1};
      }));
    } else {
      settle();
      EXPECT_FALSE(archives().archiveStatus().contains("P-Noces"));
    }
    for (const QString& root : {work, archive}) fake_.unmount(root);  // the next case mounts its own
  }
}

TEST_F(ArchivesTest, AFileNoLongerAsOnItsCardKeepsTheArchiveUnverifiedUntilItIsMendedOnTheWorkDisk) {
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  const QString work = disk("Travail", "W1", kNoces);
  const QString archive = disk("Archive", "X1");
  settle();
  // The import of the clips: A002.MOV's bytes on the work disk are no longer those its card gave.
  const auto fromCard = [&](const QString& relative, const QByteArray& bytes) {
    CardFile f{"/carte/DCIM/" + QFileInfo(relative).fileName(), "DCIM/" + QFileInfo(relative).fileName(), bytes.size(),
               QDateTime::currentDateTimeUtc(), MediaKind::video};
    XXH64Hasher h;
    h.update(bytes.constData(), bytes.size());
    return CopyResult(PlannedCopy{f, relative}, h.finalize(), {{"W1", true}});
  };
  const QList<CopyResult> results{fromCard("2-RUSHS/A001.MOV", "rush one"), fromCard("2-RUSHS/A002.MOV", "rush 2wo")};
  IngestPlan plan{*ProjectName::existingFolder("P-Noces"), "CAM", {}, {}, 0, {}};
  for (const CopyResult& r : results) plan.copies.append(r.file);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  m.db()->recordIngest(plan, results, 1, IngestRecord::Status::complete, std::nullopt, now, now,
                       Destination{"W1", work}, std::nullopt);

  ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
  ASSERT_TRUE(archiveEnds());
  EXPECT_FALSE(archives().archiveJob()->ok) << "the copy matches the work disk, not the card";
  EXPECT_EQ(archives().archiveJob()->message, ArchiveTexts::notAsOnTheCard("P-Noces", {"2-RUSHS/A002.MOV"}));
  EXPECT_FALSE(m.settings().archivedProjects.contains("P-Noces"));

  // Taken back from the card: the next archive replaces its copy and is verified.
  rewrite(work + "/P-Noces/2-RUSHS/A002.MOV", "rush 2wo", 60);
  archives().setArchiveJob(std::nullopt);
  ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
  ASSERT_TRUE(archiveEnds());
  EXPECT_TRUE(archives().archiveJob()->ok) << archives().archiveJob()->message.value_or("").toStdString();
  EXPECT_EQ(archives().archiveJob()->message, ArchiveTexts::complete(3, "Archive", 2024, "P-Noces"));
  EXPECT_EQ(m.settings().archivedProjects.value("P-Noces").files, 3);
  QFile copy(archive + "/2024/P-Noces/2-RUSHS/A002.MOV");
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), QByteArray("rush 2wo"));
}

// A changed file of the work disk replaces its archived copy only when that loses no copy of the card: one cut short
// or altered, or found bad by a disk check, leaves the archive's copy in place and the archive unverified.
TEST_F(ArchivesTest, AChangedWorkFileSetsAsideNoArchivedCopyThatIsStillTheCard) {
  const QString clip = "2-RUSHS/A002.MOV", edit = "1-PROJET/montage.prproj";
  const struct {
    const char* name;
    QString path;
    QByteArray now;  // on the work disk, dated a minute later than the archived copy
    bool fromCard;   // the import recorded the card's digest of the path
    bool damaged;    // a check of the work disk found its copy bad
    bool replaced;
  } cases[] = {
      {"cut short on the work disk", clip, "rush", true, false, false},
      {"one byte changed on the work disk", clip, "rush 2wo", true, false, false},
      {"found bad by a check, no card behind it", edit, "montage v2 rongé", false, true, false},
      {"changed on purpose, no card behind it", edit, "montage v2", false, false, true},
      {"the card's bytes again", clip, "rush two", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    AppModel& m = startWith([](AppSettings& s) {
      s.workDisks = {{"W1", ""}};
      s.archiveDisks = {{"X1", ""}};
    });
    QMap<QString, QByteArray> project = kNoces;
    project.insert("P-Noces/" + edit, "montage v1");
    const QString work = disk("Travail", "W1", project);
    const QString archive = disk("Archive", "X1");
    settle();
    recordCard("P-Noces", {{clip, "rush two"}, {"2-RUSHS/A001.MOV", "rush one"}}, "W1", work);
    ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
    ASSERT_TRUE(archiveEnds());
    ASSERT_TRUE(archives().archiveJob()->ok) << archives().archiveJob()->message.value_or("").toStdString();
    const QByteArray before = vantel::test::readFile(archive + "/2024/P-Noces/" + c.path);

    rewrite(work + "/P-Noces/" + c.path, c.now, 60);
    if (c.damaged)
      m.db()->queue().write([&](DatabaseConnection& w) {
        w.prepare(
             "INSERT INTO damagedCopy (volumeUUID, relativePath, xxh64, unreadable, since) "
             "VALUES ('W1', ?, '0123456789abcdef', 0, '2027-01-02 17:00:00.000')")
            .bind("P-Noces/" + c.path)
            .run();
      });
    archives().setArchiveJob(std::nullopt);
    ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
    ASSERT_TRUE(archiveEnds());
    const ArchiveJob job = *archives().archiveJob();
    EXPECT_EQ(vantel::test::readFile(archive + "/2024/P-Noces/" + c.path), c.replaced ? c.now : before);
    EXPECT_EQ(QFileInfo::exists(archive + "/2024/P-Noces/_SUPPRIMES"), c.replaced);
    EXPECT_EQ(job.ok, c.replaced) << job.message.value_or("").toStdString();
    if (!c.replaced) {
      EXPECT_EQ(job.message, ArchiveTexts::heldBack("P-Noces", {c.path}, "Archive"));
    }
    for (const QString& root : {work, archive}) fake_.unmount(root);  // the next case mounts its own
  }
}

TEST_F(ArchivesTest, AnArchiveThatCannotStartSaysWhyAndTouchesNoRole) {
  const struct {
    const char* name;
    const char* project;
    const char* to;
    QString message;
    bool lookedUp = false;  // the library is asked where the project's folder is, and the answer comes after
  } cases[] = {
      {"onto the project's own work disk", "P-Noces", "W1", ArchiveTexts::archiveIsWorkDisk("P-Noces")},
      {"a project on no mounted work disk", "P-Ailleurs", "X1", ArchiveTexts::workDiskAbsent("P-Ailleurs"), true},
      {"an archive disk not plugged in", "P-Noces", "Z9", ArchiveTexts::archiveDiskAbsent()},
  };
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk("Travail", "W1", kNoces);
  disk("Archive", "X1");
  settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.windowModel().setLastError(std::nullopt);
    EXPECT_EQ(archives().archiveProject(c.project, c.to, 2024), c.lookedUp);
    EXPECT_TRUE(waitUntil([&] {
      settle();
      return m.windowModel().lastError() == c.message;
    })) << m.windowModel().lastError().value_or("none").toStdString();
    EXPECT_FALSE(archives().archiveJob());
    EXPECT_EQ(m.settings().workDisks, (QList<DiskRole>{{"W1", ""}}));
    EXPECT_TRUE(m.settings().archiveDisks.isEmpty());
  }
}

// A disk cloned block by block and plugged in beside its original carries its UUID: an archive would read the
// project from, or write and verify it on, whichever of the two came first, and mark it verified on the original.
// While the clone of the work or the archive disk is in, neither the end of the project nor the continuous archive
// copies anything, and the window names the disk to unplug; once it is out, the archive is made. The clone is seen
// in the volumes last read: no disk is read on the main thread for it.
TEST_F(ArchivesTest, NoArchiveIsMadeWhileACloneOfItsWorkOrArchiveDiskIsPluggedIn) {
  const struct {
    const char* name;
    const char* cloneOf;
    QMap<QString, QByteArray> cloneFiles;
  } cases[] = {
      {"a clone of the archive disk", "Archive", {}},
      {"a clone of the work disk", "Travail", kNoces},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) restart();
    first = false;
    const auto [work, archive] = nocesBesideItsArchiveDisk();
    AppModel& m = model();
    const QString cloneRoot = volumeFolder(QString::fromUtf8(c.cloneOf) + "-1", false);
    for (auto it = c.cloneFiles.cbegin(); it != c.cloneFiles.cend(); ++it) writeFile(cloneRoot + "/" + it.key(), *it);
    mountClone(cloneRoot, QString::fromUtf8(c.cloneOf) == "Archive" ? QStringLiteral("X1") : QStringLiteral("W1"),
               QString::fromUtf8(c.cloneOf));
    settle();
    const QString refused = ArchiveTexts::clonePluggedIn("P-Noces", {cloneRoot});

    m.windowModel().setLastError(std::nullopt);
    {
      const MainThreadVolumeReads reads(fake_);
      EXPECT_FALSE(archives().archiveProject("P-Noces", "X1", 2024));
      archives().refreshArchiveStatus("P-Noces");
      EXPECT_EQ(reads.count(), 0);
    }
    EXPECT_TRUE(waitUntil([&] {
      settle();
      return m.windowModel().lastError() == refused;
    })) << m.windowModel().lastError().value_or("none").toStdString();
    EXPECT_FALSE(archives().archiveJob());
    m.windowModel().setLastError(std::nullopt);
    archives().setContinuousArchive("P-Noces", QStringLiteral("X1"), 2025);
    {
      const MainThreadVolumeReads reads(fake_);
      archives().runContinuousArchive();
      EXPECT_EQ(reads.count(), 0);
    }
    EXPECT_TRUE(waitUntil([&] {
      settle();
      return m.windowModel().lastError() == refused && !archives().continuousArchiveRunning();
    })) << m.windowModel().lastError().value_or("none").toStdString();
    for (const QString& root : {archive, cloneRoot})
      for (const char* year : {"/2024", "/2025"}) EXPECT_FALSE(QFileInfo::exists(root + year)) << root.toStdString();
    EXPECT_FALSE(m.settings().archivedProjects.contains("P-Noces"));

    fake_.unmount(cloneRoot);
    settle();
    archives().setContinuousArchive("P-Noces", std::nullopt, 2025);
    ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
    ASSERT_TRUE(archiveEnds());
    EXPECT_TRUE(archives().archiveJob()->ok);
    EXPECT_EQ(files(archive + "/2024/P-Noces"), (QStringList{"2-RUSHS/A001.MOV", "2-RUSHS/A002.MOV", "3-SON/son.wav"}));
    EXPECT_EQ(m.settings().archivedProjects.value("P-Noces").diskUUID, QStringLiteral("X1"));
    for (const QString& root : {work, archive}) fake_.unmount(root);  // the next case mounts its own
  }
}

// A project kept below a folder of its work disk (TRAVAIL/2026/P-Mariage), found by reading that disk, is at the
// top of no disk: the library's files tell where its folder is, and it is archived from there. On the archive disk
// itself only, it is refused as a project at the top of that disk is.
TEST_F(ArchivesTest, AProjectBelowAFolderOfItsDiskIsArchivedFromThere) {
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  const QString work = disk("TRAVAIL", "W1",
                            {{"2026/P-Mariage/2-RUSHS/A001.MP4", "mariage clip"},
                             {"2026/P-Mariage/6-DOCUMENTS/devis.txt", "devis"},
                             {"2026/P-Seul/A.MP4", "seul"}});
  const QString archive = disk("ARCHIVE", "X1");
  m.disksModel().startScan(*m.disksModel().mounted("W1"));
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return m.disksModel().scans().isEmpty();
  }));
  settle();
  ASSERT_FALSE(m.projectsModel().projectDisk().contains("P-Mariage"));

  m.windowModel().setLastError(std::nullopt);
  ASSERT_TRUE(archives().archiveProject("P-Mariage", "X1", 2026));
  ASSERT_TRUE(jobStarts()) << m.windowModel().lastError().value_or("none").toStdString();
  ASSERT_TRUE(archiveEnds());
  EXPECT_TRUE(archives().archiveJob()->ok);
  EXPECT_EQ(archives().archiveJob()->target, archive + "/2026/P-Mariage");
  EXPECT_EQ(files(archive + "/2026/P-Mariage"), (QStringList{"2-RUSHS/A001.MP4", "6-DOCUMENTS/devis.txt"}));
  EXPECT_EQ(m.windowModel().lastError(), std::nullopt);

  // Onto its own disk: the copy would land in the disk it comes from.
  archives().setArchiveJob(std::nullopt);
  ASSERT_TRUE(archives().archiveProject("P-Seul", "W1", 2026));
  EXPECT_TRUE(waitUntil([&] {
    settle();
    return m.windowModel().lastError() == ArchiveTexts::archiveIsWorkDisk("P-Seul");
  })) << m.windowModel().lastError().value_or("none").toStdString();
  EXPECT_FALSE(archives().archiveJob());
  EXPECT_EQ(m.settings().workDisks, (QList<DiskRole>{{"W1", ""}}));
  EXPECT_TRUE(QFileInfo::exists(work + "/2026/P-Seul/A.MP4"));
}

TEST_F(ArchivesTest, ARequestIsValidatedOnlyOnceItsArchiveJobExists) {
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk("Travail", "W1", kNoces);
  settle();

  archives().requestEndOfProject("P-Noces");
  ASSERT_TRUE(archives().endOfProject());
  const QString id = archives().endOfProject()->id;
  EXPECT_TRUE(waitUntil([&] { return requestFiles() == QStringList{id + ".json"}; }));

  // The archive disk is missing: no job, and closing the sheet as validated does not lose the request.
  EXPECT_FALSE(archives().archiveProject("P-Noces", "X1", 2024));
  archives().closeEndOfProject(true);
  EXPECT_FALSE(archives().endOfProject());
  EXPECT_EQ(requestFiles(), QStringList{id + ".json"});
  archives().pickEndOfProjectRequest();
  ASSERT_TRUE(waitUntil([&] { return archives().endOfProject().has_value(); }));
  EXPECT_EQ(archives().endOfProject()->id, id);

  // With the disk, the job exists and the request is answered at once, before the copy ends.
  disk("Archive", "X1");
  ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
  ASSERT_TRUE(jobStarts());
  EXPECT_TRUE(waitUntil([&] { return requestFiles() == QStringList{id + ".validé.json"}; }));
  archives().closeEndOfProject(true);  // already answered: left as it is
  EXPECT_EQ(requestFiles(), QStringList{id + ".validé.json"});

  // A waiting request is not picked while an archive runs; a cancelled one ends as such.
  archives().requestEndOfProject("P-Autre");
  const QString other = archives().endOfProject()->id;
  archives().closeEndOfProject(false);
  EXPECT_TRUE(waitUntil([&] { return requestFiles().contains(other + ".annulé.json"); }));
  // A request another program left in the queue folder.
  const ArchiveQueue::Job left("P-Noces", std::nullopt, std::nullopt, "poste-2", QDateTime::currentDateTimeUtc());
  writeFile(ArchiveQueue::folder() + "/" + left.id + ".json", ArchiveQueue::encode(left));
  if (!archives().archiveJob()->finished) {
    archives().pickEndOfProjectRequest();
    EXPECT_FALSE(archives().endOfProject());
  }
  ASSERT_TRUE(archiveEnds());
  m.windowModel().setScreen(Screen::library);
  archives().pickEndOfProjectRequest();
  ASSERT_TRUE(waitUntil([&] { return archives().endOfProject().has_value(); }));
  EXPECT_EQ(archives().endOfProject()->id, left.id);
  EXPECT_EQ(m.windowModel().screen(), Screen::importer);
}

TEST_F(ArchivesTest, TheContinuousArchiveCopiesEachProjectInNameOrderAndNeverOntoItsOwnDisk) {
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{"W1", ""}, {"W2", ""}};
    s.archiveDisks = {{"X1", ""}};
    s.continuousArchive.insert("P-B", ContinuousArchive{"X1", 2025});
    s.continuousArchive.insert("P-A", ContinuousArchive{"X1", 2025});
    s.continuousArchive.insert("P-Self", ContinuousArchive{"W2", 2025});
  });
  QStringList order;
  QObject::connect(&m.importsModel(), &ImportsModel::copyWorkChanged, [&] {
    for (const CopyCoordinator::Work& w : m.importsModel().copyWork())
      if (!order.contains(w.label)) order << w.label;
  });
  disk("Travail", "W1", {{"P-B/a.mov", "b"}, {"P-A/a.mov", "a"}, {"P-A/b.mov", "aa"}});
  const QString second = disk("Travail2", "W2", {{"P-Self/x.mov", "self"}});
  // Plugging the archive disk in starts the pass.
  const QString archive = disk("Archive", "X1");
  ASSERT_TRUE(waitUntil([&] { return !archives().continuousArchiveRunning() && order.size() >= 2; }));
  EXPECT_EQ(order, (QStringList{"Archive continue de P-A", "Archive continue de P-B"}));
  EXPECT_EQ(files(archive + "/2025/P-A"), (QStringList{"a.mov", "b.mov"}));
  EXPECT_EQ(files(archive + "/2025/P-B"), QStringList{"a.mov"});
  EXPECT_FALSE(QFileInfo::exists(second + "/2025"));  // the project's own disk is never its archive
  EXPECT_EQ(archives().archiveStatus().value("P-A").kind, ProjectSync::Status::Kind::upToDate);
  EXPECT_FALSE(archives().archiveStatus().contains("P-Self"));
  EXPECT_FALSE(m.settings().archivedProjects.contains("P-A"));  // a pass writes no mark

  // A new file goes at the next pass; turning the option off removes the entry and starts nothing.
  writeFile(mountRoot_ + "/Travail/P-A/c.mov", "new");
  archives().runContinuousArchive();
  ASSERT_TRUE(waitUntil([&] { return !archives().continuousArchiveRunning(); }));
  EXPECT_EQ(files(archive + "/2025/P-A"), (QStringList{"a.mov", "b.mov", "c.mov"}));
  archives().setContinuousArchive("P-A", std::nullopt, 2025);
  EXPECT_FALSE(m.settings().continuousArchive.contains("P-A"));
  EXPECT_FALSE(archives().continuousArchiveRunning());
}

// A continuous pass that stops on a project (here the archive disk is full) says why on the screen, not only in the
// log: « N fichier(s) pas copié(s) … ça repart dans 10 minutes » alone would repeat every ten minutes unexplained.
TEST_F(ArchivesTest, AContinuousPassThatStopsSaysWhyOnTheScreen) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{"W1", ""}};
    s.archiveDisks = {{"X1", ""}};
    s.continuousArchive.insert("P-A", ContinuousArchive{"X1", 2025});
  });
  disk("Travail", "W1", {{"P-A/a.mov", "a clip of some bytes"}});
  vantel::test::FaultyDisk archive(volumeFolder("Archive", false));
  archive.sayRoom(8, qint64{4} << 30);  // less than the project's 20 bytes
  ASSERT_TRUE(archive.mount());
  mount(archive.mountPoint(), QStringLiteral("X1"));  // plugging it in starts the pass
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !archives().continuousArchiveRunning() && m.windowModel().lastError().has_value();
  }));
  const QString said = *m.windowModel().lastError();
  EXPECT_TRUE(said.startsWith(ArchiveTexts::continuousSummary(1))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral(" P-A : Pas assez de place sur Archive"))) << said.toStdString();
  EXPECT_TRUE(archive.content("2025/P-A/a.mov").isEmpty());
  fake_.unmount(archive.mountPoint());
  settle();
}

TEST_F(ArchivesTest, TheContinuousArchiveSaysWhichCopiesAreNoLongerAsOnTheirCard) {
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{"W1", ""}};
    s.archiveDisks = {{"X1", ""}};
    s.continuousArchive.insert("P-A", ContinuousArchive{"X1", 2025});
  });
  const QString work = disk("Travail", "W1", {{"P-A/a.mov", "rush a"}, {"P-A/b.mov", "rush b"}});
  // a.mov's card gave other bytes of the same size than the work disk holds now.
  recordCard("P-A", {{"a.mov", "rush 4"}, {"b.mov", "rush b"}}, "W1", work);
  const QString archive = disk("Archive", "X1");
  ASSERT_TRUE(waitUntil([&] { return files(archive + "/2025/P-A").size() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return !archives().continuousArchiveRunning(); }));
  settle();
  EXPECT_EQ(m.windowModel().lastError(), ArchiveTexts::notAsOnTheCard("P-A", {"a.mov"}));
}

TEST_F(ArchivesTest, TheContinuousArchiveKeepsTheCardsCopyOfAClipCutShortOnTheWorkDisk) {
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{"W1", ""}};
    s.archiveDisks = {{"X1", ""}};
    s.continuousArchive.insert("P-A", ContinuousArchive{"X1", 2025});
  });
  const QString work = disk("Travail", "W1", {{"P-A/a.mov", "rush a, whole"}, {"P-A/b.mov", "rush b"}});
  recordCard("P-A", {{"a.mov", "rush a, whole"}, {"b.mov", "rush b"}}, "W1", work);
  const QString archive = disk("Archive", "X1");
  ASSERT_TRUE(waitUntil([&] { return files(archive + "/2025/P-A").size() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return !archives().continuousArchiveRunning(); }));
  settle();
  ASSERT_FALSE(m.windowModel().lastError().has_value()) << m.windowModel().lastError()->toStdString();

  rewrite(work + "/P-A/a.mov", "rush a", 60);
  archives().runContinuousArchive();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return !archives().continuousArchiveRunning() && m.windowModel().lastError().has_value();
  }));
  EXPECT_EQ(vantel::test::readFile(archive + "/2025/P-A/a.mov"), QByteArray("rush a, whole"));
  EXPECT_FALSE(QFileInfo::exists(archive + "/2025/P-A/_SUPPRIMES"));
  EXPECT_EQ(m.windowModel().lastError(), ArchiveTexts::heldBack("P-A", {"a.mov"}, "Archive", true));
}

TEST_F(ArchivesTest, AShootingDiskOffersItsProjectsAndEachGetsItsVerdict) {
  startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  const QString home = disk("Maison", "W1", {{"P-Film/A.MOV", "film a"}, {"P_Clip/B.MOV", "home version"}});
  // The home copy of P_Clip/B.MOV is newer and different: it is left alone.
  QFile f(home + "/P_Clip/B.MOV");
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
  f.close();
  settle();
  const QString ssd = disk("SSD", "S1",
                           {{"P-Film/A.MOV", "film a"},
                            {"P-Film/B.MOV", "film b"},
                            {"P-Film/P-Extra/c.wav", "c"},
                            {"Jour 1/P_Clip/A.MOV", "clip a"},
                            {"Jour 1/P_Clip/B.MOV", "clip b"},
                            {"Jour 1/Notes/n.txt", "n"},
                            {".cache/P-Hidden/x", "x"}});
  ASSERT_TRUE(waitUntil([&] { return archives().shootOffer().has_value(); }));
  EXPECT_EQ(archives().shootOffer()->uuid, QStringLiteral("S1"));

  archives().openShootReturn();
  ASSERT_TRUE(archives().shootReturn());
  EXPECT_TRUE(archives().shootReading());  // open at once, its rows read in the background
  ASSERT_TRUE(shootListed());
  // The rows come in file-browser order; each is found by its name.
  auto row = [this](const char* name) {
    for (const ShootItem& r : *archives().shootReturn())
      if (r.name == QLatin1String(name)) return r;
    ADD_FAILURE() << "no row " << name;
    return ShootItem{};
  };
  ASSERT_EQ(archives().shootReturn()->size(), 2);
  EXPECT_EQ(row("P_Clip").source, ssd + "/Jour 1/P_Clip");
  EXPECT_EQ(row("P-Film").source, ssd + "/P-Film");
  EXPECT_EQ(row("P-Film").homeUUID, QStringLiteral("W1"));
  EXPECT_TRUE(row("P_Clip").found);  // P_Clip is at home too
  ASSERT_TRUE(waitUntil([&] { return row("P-Film").toCopy && row("P_Clip").toCopy; }));
  EXPECT_EQ(row("P-Film").toCopy->count(), 2);
  EXPECT_EQ(row("P_Clip").toCopy->conflicts, QStringList{"B.MOV"});

  archives().startShootReturn();
  EXPECT_TRUE(archives().shootRunning());
  archives().closeShootReturn();  // refused while it runs
  EXPECT_TRUE(archives().shootReturn());
  ASSERT_TRUE(waitUntil([&] { return !archives().shootRunning(); }));
  const ShootItem film = row("P-Film"), clip = row("P_Clip");
  ASSERT_TRUE(film.verdict && clip.verdict);
  EXPECT_TRUE(film.verdict->canEmpty);
  EXPECT_EQ(film.verdict->text, QStringLiteral("Le SSD de tournage peut être vidé · 2 copies vérifiées (3 fichiers)."));
  EXPECT_EQ(film.step, QStringLiteral("2 fichier(s) copié(s) et vérifié(s)."));
  EXPECT_FALSE(clip.verdict->canEmpty);
  EXPECT_EQ(clip.verdict->text,
            QStringLiteral("Ne vide pas le SSD de tournage : 1 fichier pas encore identique à la maison."));
  EXPECT_EQ(clip.step, ArchiveTexts::returnDone(1, 1));
  EXPECT_EQ(vantel::test::readFile(home + "/P_Clip/B.MOV"), QByteArray("home version"));  // never overwritten
  EXPECT_EQ(vantel::test::readFile(home + "/P-Film/P-Extra/c.wav"), QByteArray("c"));

  archives().closeShootReturn();
  EXPECT_FALSE(archives().shootReturn() || archives().shootOffer() || archives().shootDisk());
}

// With a clone of the home disk or of the backup disk plugged in beside it (same UUID, another device), a shoot
// return would copy to and verify whichever came first and call the shooting disk safe to empty: the row says which
// disk to unplug, and nothing is copied until it is out. The clone is seen in the volumes last read: no disk is read
// on the main thread for it.
TEST_F(ArchivesTest, AShootReturnCopiesNothingWhileACloneOfItsHomeOrBackupDiskIsPluggedIn) {
  const struct {
    const char* name;
    const char* cloneOf;
    const char* uuid;
  } cases[] = {
      {"a clone of the home disk", "Maison", "W1"},
      {"a clone of the backup disk", "Secours", "B1"},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) restart();
    first = false;
    startWith([](AppSettings& s) {
      s.workDisks = {{"W1", ""}};
      s.projectBackupDisk = QStringLiteral("B1");
      s.backupProjects = {"P-Film"};
    });
    const QString home = disk("Maison", "W1", {{"P-Film/A.MOV", "film a"}});
    const QString backup = disk("Secours", "B1");
    const QString cloneRoot = volumeFolder(QString::fromUtf8(c.cloneOf) + "-1", false);
    const QString ssd = disk("SSD", "S1", {{"P-Film/A.MOV", "film a"}, {"P-Film/B.MOV", "film b"}});
    ASSERT_TRUE(waitUntil([&] { return archives().shootOffer().has_value(); }));
    archives().openShootReturn();
    ASSERT_TRUE(shootListed());
    ASSERT_EQ(archives().shootReturn()->size(), 1);
    ASSERT_TRUE(waitUntil([&] { return archives().shootReturn()->first().toCopy.has_value(); }));
    mountClone(cloneRoot, QString::fromUtf8(c.uuid), QString::fromUtf8(c.cloneOf));
    settle();

    {
      const MainThreadVolumeReads reads(fake_);
      archives().startShootReturn();
      EXPECT_EQ(reads.count(), 0);
    }
    ASSERT_TRUE(waitUntil([&] { return !archives().shootRunning(); }));
    settle();
    const ShootItem refused = archives().shootReturn()->first();
    EXPECT_EQ(refused.step, ArchiveTexts::returnClonePluggedIn({cloneRoot}));
    EXPECT_FALSE(refused.verdict);
    for (const QString& root : {home, backup, cloneRoot})
      EXPECT_FALSE(QFileInfo::exists(root + "/P-Film/B.MOV")) << root.toStdString();

    fake_.unmount(cloneRoot);
    settle();
    archives().startShootReturn();
    ASSERT_TRUE(waitUntil([&] { return !archives().shootRunning() && archives().shootReturn()->first().verdict; }));
    EXPECT_TRUE(archives().shootReturn()->first().verdict->canEmpty);
    EXPECT_EQ(files(home + "/P-Film"), (QStringList{"A.MOV", "B.MOV"}));
    EXPECT_EQ(files(backup + "/P-Film"), (QStringList{"A.MOV", "B.MOV"}));
    for (const QString& root : {home, backup, ssd}) fake_.unmount(root);  // the next case mounts its own
  }
}

TEST_F(ArchivesTest, AShootingDiskWhoseFileIsNoLongerAsOnItsCardIsNotSaidSafeToEmpty) {
  startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  const QString home = disk("Maison", "W1");
  const QString ssd = disk("SSD", "S1", {{"P-Film/A.MOV", "film a"}, {"P-Film/B.MOV", "film b"}});
  // On the shoot, B.MOV's card gave other bytes of the same size than the SSD holds now.
  recordCard("P-Film", {{"A.MOV", "film a"}, {"B.MOV", "film 8"}}, "S1", ssd);
  ASSERT_TRUE(waitUntil([&] { return archives().shootOffer().has_value(); }));
  archives().openShootReturn();
  ASSERT_TRUE(shootListed());
  archives().chooseShootHome(0, QStringLiteral("W1"));

  archives().startShootReturn();
  ASSERT_TRUE(waitUntil([&] { return !archives().shootRunning() && archives().shootReturn()->first().verdict; }));
  const ShootItem film = archives().shootReturn()->first();
  EXPECT_EQ(vantel::test::readFile(home + "/P-Film/B.MOV"), QByteArray("film b"));  // home matches the SSD
  EXPECT_FALSE(film.verdict->canEmpty);
  EXPECT_EQ(film.verdict->text,
            QStringLiteral("Ne vide pas le SSD de tournage : 1 fichier n'est plus identique à sa carte (B.MOV)."));
}

// The home disk feeds the backup disk on the way back: a home file cut short, altered or found bad by a disk check,
// newer than its backup copy, would set that copy (still the card's) aside and take its place, and the row would
// say nothing of it. Such a file is kept from the backup disk and the row names it; the shooting disk's files still
// reach both disks. A file the shooting disk brought home fresh is no longer the one a check found bad.
TEST_F(ArchivesTest, AShootReturnKeepsTheBackupsCardCopyOfAHomeFileCutShortOrDamaged) {
  const QString clip = "A.MOV", edit = "1-PROJET/montage.prproj";
  const struct {
    const char* name;
    QString path;
    QByteArray now;  // at home, dated a minute later than its backup copy
    bool damaged;    // a check of the home disk found its copy bad
    QByteArray ssd;  // the shooting disk's own copy of the path, dated later still; none when empty
    bool replaced;
  } cases[] = {
      {"cut short at home", clip, "film", false, {}, false},
      {"one byte changed at home", clip, "film 4", false, {}, false},
      {"found bad by a check, no card behind it", edit, "montage v2 rongé", true, {}, false},
      {"changed on purpose, no card behind it", edit, "montage v2", false, {}, true},
      {"the card's bytes again", clip, "film a", false, {}, true},
      {"found bad, then brought fresh from the shooting disk", edit, "montage v2 rongé", true, "montage v3", true},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) restart();
    first = false;
    AppModel& m = startWith([](AppSettings& s) {
      s.workDisks = {{"W1", ""}};
      s.projectBackupDisk = QStringLiteral("B1");
      s.backupProjects = {"P-Film"};
    });
    const QMap<QString, QByteArray> before{{"P-Film/" + clip, "film a"}, {"P-Film/" + edit, "montage v1"}};
    const QString backup = disk("Secours", "B1", before);
    const QString home = disk("Maison", "W1", before);
    settle();
    recordCard("P-Film", {{clip, "film a"}, {"B.MOV", "film b"}}, "W1", home);
    rewrite(home + "/P-Film/" + c.path, c.now, 60);
    if (c.damaged)
      m.db()->queue().write([&](DatabaseConnection& w) {
        w.prepare(
             "INSERT INTO damagedCopy (volumeUUID, relativePath, xxh64, unreadable, since) "
             "VALUES ('W1', ?, '0123456789abcdef', 0, '2027-01-02 17:00:00.000')")
            .bind("P-Film/" + c.path)
            .run();
      });
    QMap<QString, QByteArray> shot{{"P-Film/B.MOV", "film b"}};
    if (!c.ssd.isEmpty()) shot.insert("P-Film/" + c.path, c.ssd);
    const QString ssd = disk("SSD", "S1", shot);
    if (!c.ssd.isEmpty()) rewrite(ssd + "/P-Film/" + c.path, c.ssd, 120);
    ASSERT_TRUE(waitUntil([&] { return archives().shootOffer().has_value(); }));
    archives().openShootReturn();
    ASSERT_TRUE(shootListed());
    ASSERT_EQ(archives().shootReturn()->size(), 1);
    ASSERT_EQ(archives().shootReturn()->first().homeUUID, QStringLiteral("W1"));

    archives().startShootReturn();
    ASSERT_TRUE(waitUntil([&] { return !archives().shootRunning() && archives().shootReturn()->first().verdict; }));
    const ShootItem row = archives().shootReturn()->first();
    const QByteArray expected = c.replaced ? (c.ssd.isEmpty() ? c.now : c.ssd) : before.value("P-Film/" + c.path);
    EXPECT_EQ(vantel::test::readFile(backup + "/P-Film/" + c.path), expected);
    EXPECT_EQ(QFileInfo::exists(backup + "/P-Film/_SUPPRIMES"), c.replaced);
    EXPECT_EQ(vantel::test::readFile(backup + "/P-Film/B.MOV"), QByteArray("film b"));
    const qint64 copied = c.ssd.isEmpty() ? 1 : 2;
    const QString done = ArchiveTexts::returnDone(copied, 0);
    EXPECT_EQ(row.step.toStdString(),
              (c.replaced ? done : done + ' ' + CheckedProjects::heldBackMessage("P-Film", {c.path}, "Secours"))
                  .toStdString());
    // The shooting disk's own files are on both disks, verified: it may be emptied.
    EXPECT_TRUE(row.verdict->canEmpty) << row.verdict->text.toStdString();
    EXPECT_EQ(row.verdict->copies, 3);
    archives().closeShootReturn();
    for (const QString& root : {home, backup, ssd}) fake_.unmount(root);  // the next case mounts its own
  }
}

// A file only the home disk has (an edit made there) goes to the backup with the shooting disk's files; the check
// that follows reads the shooting disk's files only, so a home file the backup refused is named on the row.
TEST_F(ArchivesTest, AShootReturnNamesTheHomeFilesTheBackupDidNotTake) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  startWith([](AppSettings& s) {
    s.workDisks = {{"W1", ""}};
    s.projectBackupDisk = QStringLiteral("B1");
    s.backupProjects = {"P-Film"};
  });
  vantel::test::FaultyDisk backup(volumeFolder(QStringLiteral("Secours"), false));
  backup.failWrite("notes.txt.part", 0, EFBIG);
  ASSERT_TRUE(backup.mount());
  mount(backup.mountPoint(), QStringLiteral("B1"), 4'000'000'000'000);
  const QString home = disk("Maison", "W1",
                            {{"P-Film/B.MOV", "film b"},
                             {"P-Film/1-PROJET/montage.prproj", "montage"},
                             {"P-Film/1-PROJET/notes.txt", "notes"}});
  const QString ssd = disk("SSD", "S1", {{"P-Film/B.MOV", "film b"}, {"P-Film/C.MOV", "film c"}});
  settle();
  ASSERT_TRUE(waitUntil([&] { return archives().shootOffer().has_value(); }));
  archives().openShootReturn();
  ASSERT_TRUE(shootListed());
  ASSERT_EQ(archives().shootReturn()->size(), 1);
  ASSERT_EQ(archives().shootReturn()->first().homeUUID, QStringLiteral("W1"));

  archives().startShootReturn();
  ASSERT_TRUE(waitUntil([&] { return !archives().shootRunning() && archives().shootReturn()->first().verdict; }));
  const ShootItem row = archives().shootReturn()->first();
  EXPECT_EQ(backup.content("P-Film/C.MOV"), QByteArray("film c"));
  EXPECT_EQ(backup.content("P-Film/1-PROJET/montage.prproj"), QByteArray("montage"));
  EXPECT_TRUE(backup.content("P-Film/1-PROJET/notes.txt").isEmpty());
  EXPECT_TRUE(
      row.step.startsWith(ArchiveTexts::returnDone(1, 0) +
                          QStringLiteral(" 1 fichier(s) de la maison pas copié(s) sur Secours (1-PROJET/notes.txt : ")))
      << row.step.toStdString();
  EXPECT_TRUE(row.step.endsWith(QStringLiteral("relance le retour une fois la cause réglée.")))
      << row.step.toStdString();
  archives().closeShootReturn();
  for (const QString& root : {home, backup.mountPoint(), ssd}) fake_.unmount(root);
  settle();
}

TEST_F(ArchivesTest, AReturnTheCoordinatorDeclinesLeavesTheRowClosable) {
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk("Maison", "W1");
  disk("SSD", "S1", {{"P-Film/A.MOV", "film a"}});
  ASSERT_TRUE(waitUntil([&] { return archives().shootOffer().has_value(); }));
  archives().openShootReturn();
  ASSERT_TRUE(shootListed());
  archives().chooseShootHome(0, QStringLiteral("W1"));

  // Another part of the system holds the project, and a return of it waits behind that job.
  CopyCoordinator& copies = m.importsModel().copies();
  vantel::test::HeldTarget holder(copies, CopyCoordinator::Target{"W1", "P-Film"});
  ASSERT_TRUE(holder.holds());
  std::thread waiter([&] {
    copies.run("retour-P-Film", CopyCoordinator::Kind::sync, "Retour", {CopyCoordinator::Target{"W1", "P-Film"}},
               [] { return 0; });
  });
  ASSERT_TRUE(waitUntil([&] { return copies.snapshot().size() == 2; }));

  archives().startShootReturn();
  ASSERT_TRUE(waitUntil([&] { return !archives().shootRunning(); }));
  const ShootItem row = archives().shootReturn()->first();
  EXPECT_EQ(row.step, ArchiveTexts::returnAlreadyWaiting());
  EXPECT_FALSE(row.verdict);
  archives().closeShootReturn();
  EXPECT_FALSE(archives().shootReturn());
  holder.letGo();
  waiter.join();
}

TEST_F(ArchivesTest, AStationFolderThatLeavesTheDiskGivesNoPlaceToCopyTo) {
  AppModel& m = startWith([](AppSettings& s) {
    s.archiveStation = true;
    s.stationDisk = "S9";
    s.volumeKinds.insert("S9", VolumeKind::disk);
  });
  const QString root = disk("Station", "S9");
  const std::optional<VolumeIdentity> station =
      m.volumes().isEmpty() ? std::nullopt : std::optional(m.volumes().first());
  ASSERT_TRUE(station);
  const struct {
    const char* folder;
    std::optional<QString> rootPath;
  } cases[] = {{"", root},
               {"Cartes/2026", root + "/Cartes/2026"},
               {"../Ailleurs", std::nullopt},
               {"/etc", std::nullopt},
               {"Cartes/../../x", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    m.changeSettings([&](AppSettings& s) { s.stationFolder = QString::fromUtf8(c.folder); });
    const std::optional<Destination> d = m.disksModel().destination(*station);
    EXPECT_EQ(d ? std::optional(d->rootPath) : std::nullopt, c.rootPath);
  }
}

TEST_F(ArchivesTest, NoContinuousPassAtNightDuringAShootOrWhileAnArchiveRuns) {
  const int now = QTime::currentTime().msecsSinceStartOfDay() / 60000;
  const struct {
    const char* name;
    std::function<void(AppModel&)> situation;
  } cases[] = {
      {"the night window",
       [now](AppModel& m) {
         m.changeSettings([now](AppSettings& s) {
           s.nightPolicy.enabled = true;
           s.nightPolicy.startMinute = (now + 1439) % 1440;
           s.nightPolicy.endMinute = (now + 2) % 1440;
         });
       }},
      {"a shoot",
       [](AppModel& m) {
         EventRecord event;
         event.project = QStringLiteral("P-Festival");
         event.workUUID = QStringLiteral("W1");
         m.libraryModel().setEvent(event);
       }},
      {"an unfinished archive job",
       [](AppModel& m) {
         ArchiveJob job;
         job.project = QStringLiteral("P-Autre");
         m.archivesModel().setArchiveJob(job);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    AppModel& m = startWith([](AppSettings& s) {
      s.workDisks = {{"W1", ""}};
      s.archiveDisks = {{"X1", ""}};
    });
    disk("Travail", "W1", {{"P-A/a.mov", "a"}});
    const QString archive = disk("Archive", "X1");
    c.situation(m);
    archives().setContinuousArchive("P-A", QStringLiteral("X1"), 2025);
    EXPECT_FALSE(archives().continuousArchiveRunning());
    settle();
    EXPECT_FALSE(QFileInfo::exists(archive + "/2025/P-A"));
    EXPECT_TRUE(m.settings().continuousArchive.contains("P-A"));  // kept for a later pass
  }
}

TEST_F(ArchivesTest, ADiskOfTheSettingsIsNeverOfferedForAShootReturn) {
  const struct {
    const char* name;
    std::function<void(AppSettings&)> settings;
    bool offered;
  } cases[] = {
      {"a plain disk", [](AppSettings&) {}, true},
      {"a work disk",
       [](AppSettings& s) {
         s.workDisks = {{"S1", ""}};
       },
       false},
      {"a backup disk",
       [](AppSettings& s) {
         s.backupDisks = {{"S1", ""}};
       },
       false},
      {"an archive disk",
       [](AppSettings& s) {
         s.archiveDisks = {{"S1", ""}};
       },
       false},
      {"the proxy disk", [](AppSettings& s) { s.proxyDiskUUID = "S1"; }, false},
      {"the project-backup disk", [](AppSettings& s) { s.projectBackupDisk = "S1"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    startWith(c.settings);
    disk("SSD", "S1", {{"P-Film/A.MOV", "a"}});
    settle();
    EXPECT_EQ(archives().shootOffer().has_value(), c.offered);
  }
  // Nothing is offered during a shoot.
  restart();
  AppModel& m = startWith([](AppSettings&) {});
  EventRecord event;
  event.project = QStringLiteral("P-Festival");
  event.workUUID = QStringLiteral("W1");
  m.libraryModel().setEvent(event);
  disk("SSD", "S1", {{"P-Film/A.MOV", "a"}});
  settle();
  EXPECT_FALSE(archives().shootOffer());
}

TEST_F(ArchivesTest, TheArchiveTargetPrefersTheContinuousEntryAndTheStatusNeedsAWorkDisk) {
  startWith([](AppSettings& s) {
    s.workDisks = {{"W1", ""}};
    s.archiveDisks = {{"A1", "Archives"}, {"B1", ""}};
    s.continuousArchive.insert("P-Noces", ContinuousArchive{"A1", 2025});
    ArchiveMark mark;
    mark.disk = "B";
    mark.year = 2024;
    mark.diskUUID = "B1";
    s.archivedProjects.insert("P-Noces", mark);
    ArchiveMark old;
    old.year = 2020;  // an older mark, without its disk
    s.archivedProjects.insert("P-Vieux", old);
  });
  disk("Travail", "W1", {{"P-Noces/a.mov", "a"}, {"P-Vieux/a.mov", "v"}, {"P-Neuf/a.mov", "n"}});
  const QString a = disk("Archive A", "A1");
  disk("Archive B", "B1");
  settle();
  const std::optional<ArchivesModel::Target> target = archives().archiveTarget("P-Noces");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->disk.uuid, QStringLiteral("A1"));
  EXPECT_EQ(target->year, 2025);
  EXPECT_EQ(target->dest.rootPath, a + "/Archives");
  EXPECT_FALSE(archives().archiveTarget("P-Vieux"));

  archives().refreshArchiveStatus("P-Vieux");  // archived somewhere unknown: left as it is
  archives().refreshArchiveStatus("P-Neuf");
  archives().refreshArchiveStatus("P-Noces");
  ASSERT_TRUE(waitUntil([&] { return archives().archiveStatus().contains("P-Noces"); }));
  EXPECT_FALSE(archives().archiveStatus().contains("P-Vieux"));
  EXPECT_EQ(archives().archiveStatus().value("P-Neuf").kind, ProjectSync::Status::Kind::notArchived);
  EXPECT_EQ(archives().archiveStatus().value("P-Noces").kind, ProjectSync::Status::Kind::notArchived);
  // No library entry: the year is the folder's, or this year.
  EXPECT_EQ(guessedYear("P-Neuf"), QDate::currentDate().year());
  EXPECT_EQ(guessedYear("P-Ailleurs"), QDate::currentDate().year());
}

// A new file of the project that a check found bad on the work disk, not yet on the archive: the archive takes it as
// it is (no other copy is there), but that copy is the bad bytes: marked bad on the archive disk like its source, said
// by name, and the archive not marked made, so that nothing invites deleting the work disk's project.
TEST_F(ArchivesTest, AFileFoundBadOnTheWorkDiskIsArchivedAsItIsAndNeverCountsAsArchived) {
  const QString clip = "2-RUSHS/A003.MOV", edit = "1-PROJET/montage.prproj";
  const struct {
    const char* name;
    QString path;
    QByteArray onWork;
    std::optional<QByteArray> fromCard;  // what its card gave, when an import recorded it
    bool bad;                            // its archived copy holds bytes that are not sound
  } cases[] = {
      {"no card behind it", edit, "montage rongé", std::nullopt, true},
      {"a card's clip, no longer its card's bytes", clip, "rush threX", QByteArray("rush three"), true},
      {"a card's clip that reads as its card again", clip, "rush three", QByteArray("rush three"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    AppModel& m = startWith([](AppSettings& s) {
      s.workDisks = {{"W1", ""}};
      s.archiveDisks = {{"X1", "Archives"}};
    });
    QMap<QString, QByteArray> project = kNoces;
    project.insert("P-Noces/" + c.path, c.onWork);
    const QString work = disk("Travail", "W1", project);
    const QString archive = disk("Archive", "X1");
    ASSERT_TRUE(QDir(archive).mkpath("Archives"));  // the archive disk's own folder
    settle();
    if (c.fromCard) recordCard("P-Noces", {{c.path, *c.fromCard}}, "W1", work);
    XXH64Hasher h;
    h.update(c.fromCard.value_or("montage sain"));
    const QString should = xxh64Hex(h.finalize());
    m.db()->queue().write([&](DatabaseConnection& w) {
      w.prepare(
           "INSERT INTO damagedCopy (volumeUUID, relativePath, xxh64, unreadable, since) "
           "VALUES ('W1', ?, ?, 0, '2027-01-02 17:00:00.000')")
          .bind("P-Noces/" + c.path, should)
          .run();
    });
    QStringList said;
    QObject::connect(&m.windowModel(), &WindowModel::lastErrorChanged, [&] {
      if (m.windowModel().lastError()) said << *m.windowModel().lastError();
    });
    ASSERT_TRUE(archives().archiveProject("P-Noces", "X1", 2024));
    ASSERT_TRUE(archiveEnds());
    const ArchiveJob job = *archives().archiveJob();
    // Copied as it is: the only copy the archive can have yet.
    EXPECT_EQ(vantel::test::readFile(archive + "/Archives/2024/P-Noces/" + c.path), c.onWork);
    EXPECT_EQ(job.ok, !c.bad) << job.message.value_or("").toStdString();
    EXPECT_EQ(m.settings().archivedProjects.contains("P-Noces"), !c.bad);
    const QStringList marks = m.db()->queue().read([](DatabaseConnection& r) {
      QStringList out;
      Query q = r.prepare("SELECT relativePath, xxh64 FROM damagedCopy WHERE volumeUUID = 'X1'");
      while (q.step()) out << q.text(0) + " " + q.text(1);
      return out;
    });
    if (c.bad) {
      EXPECT_EQ(job.message, ArchiveTexts::damagedCopied("P-Noces", {c.path}, "Archive"));
      // Where the copy lies on the archive disk, with what it should hold.
      EXPECT_EQ(marks, QStringList{"Archives/2024/P-Noces/" + c.path + " " + should});
    } else {
      EXPECT_EQ(job.message, ArchiveTexts::complete(4, "Archive", 2024, "P-Noces"));
      EXPECT_EQ(marks, QStringList());
    }
    for (const QString& root : {work, archive}) fake_.unmount(root);  // the next case mounts its own
  }
}

// The same rule for the other copies that take a project's new files as they are: the continuous archive, and the
// shoot return's copy from home to the backup disk. The copy of a file found bad is marked bad on its disk and said.
TEST_F(ArchivesTest, TheContinuousArchiveAndTheShootReturnBackupMarkTheCopyOfAFileFoundBad) {
  const auto marksOn = [this](const char* uuid) {
    return model().db()->queue().read([uuid](DatabaseConnection& r) {
      QStringList out;
      Query q = r.prepare("SELECT relativePath, xxh64 FROM damagedCopy WHERE volumeUUID = ?");
      q.bind(QString::fromLatin1(uuid));
      while (q.step()) out << q.text(0) + " " + q.text(1);
      return out;
    });
  };
  const auto foundBad = [this](const QString& path) {
    model().db()->queue().write([&](DatabaseConnection& w) {
      w.prepare(
           "INSERT INTO damagedCopy (volumeUUID, relativePath, xxh64, unreadable, since) "
           "VALUES ('W1', ?, '0123456789abcdef', 0, '2027-01-02 17:00:00.000')")
          .bind(path)
          .run();
    });
  };
  {
    SCOPED_TRACE("continuous archive");
    AppModel& m = startWith([](AppSettings& s) {
      s.workDisks = {{"W1", ""}};
      s.archiveDisks = {{"X1", ""}};
      s.continuousArchive.insert("P-A", ContinuousArchive{"X1", 2025});
    });
    const QString work = disk("Travail", "W1", {{"P-A/a.mov", "rush a"}, {"P-A/montage.prproj", "montage rongé"}});
    foundBad("P-A/montage.prproj");
    const QString archive = disk("Archive", "X1");
    ASSERT_TRUE(waitUntil([&] { return files(archive + "/2025/P-A").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !archives().continuousArchiveRunning(); }));
    settle();
    EXPECT_EQ(vantel::test::readFile(archive + "/2025/P-A/montage.prproj"), QByteArray("montage rongé"));
    EXPECT_EQ(m.windowModel().lastError(), ArchiveTexts::damagedCopied("P-A", {"montage.prproj"}, "Archive", true));
    EXPECT_EQ(marksOn("X1"), QStringList{"2025/P-A/montage.prproj 0123456789abcdef"});
    for (const QString& root : {work, archive}) fake_.unmount(root);
  }
  restart();
  {
    SCOPED_TRACE("shoot return");
    AppModel& m = startWith([](AppSettings& s) {
      s.workDisks = {{"W1", ""}};
      s.projectBackupDisk = QStringLiteral("B1");
      s.backupProjects = {"P-Film"};
    });
    const QString edit = "1-PROJET/montage.prproj";
    const QString backup = disk("Secours", "B1", {{"P-Film/A.MOV", "film a"}});
    const QString home = disk("Maison", "W1", {{"P-Film/A.MOV", "film a"}});
    const QString ssd = disk("SSD", "S1", {{"P-Film/B.MOV", "film b"}});
    ASSERT_TRUE(waitUntil([&] { return archives().shootOffer().has_value(); }));
    archives().openShootReturn();
    ASSERT_TRUE(shootListed());
    ASSERT_EQ(archives().shootReturn()->size(), 1);
    // Made at home once the backups the mounts started are over: only the return takes it to the backup disk.
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return m.backupsModel().syncsDone() >= 1 && !m.backupsModel().projectSyncRunning();
    }));
    ASSERT_TRUE(writeFile(home + "/P-Film/" + edit, "montage rongé"));
    foundBad("P-Film/" + edit);
    archives().startShootReturn();
    ASSERT_TRUE(waitUntil([&] { return !archives().shootRunning() && archives().shootReturn()->first().verdict; }));
    EXPECT_EQ(vantel::test::readFile(backup + "/P-Film/" + edit), QByteArray("montage rongé"));
    EXPECT_TRUE(archives().shootReturn()->first().step.contains(
        CheckedProjects::damagedCopiedMessage("P-Film", {edit}, "Secours")))
        << archives().shootReturn()->first().step.toStdString();
    EXPECT_EQ(marksOn("B1"), QStringList{"P-Film/" + edit + " 0123456789abcdef"});
    archives().closeShootReturn();
    for (const QString& root : {home, backup, ssd}) fake_.unmount(root);
  }
}
