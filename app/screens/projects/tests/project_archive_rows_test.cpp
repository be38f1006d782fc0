// The project panel's archive lines: the mark's two sentences, and the archive job's row, which shows the sheet of
// that job's project without writing a request.
#include "app/root/tests/model_fixture.h"
#include "app/screens/projects/project_archive_rows.h"
#include "core/events/archive_queue.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <functional>

// The two calls differ only in the last argument. The file count and the permission to delete
// belong to the unchanged project; once it has changed, the sentence asks for a new archive
// instead.
TEST(ProjectArchiveRows, TheMarkSaysWhetherTheProjectChangedSince) {
  EXPECT_EQ(ProjectArchiveRows::markText("04.03.26", "Archive", 2024, 212, false),
            QStringLiteral("✓ Archivé et vérifié le 04.03.26 sur Archive/2024 (212 fichiers). Tu peux le supprimer du "
                           "disque de travail si tu as besoin de place."));
  EXPECT_EQ(ProjectArchiveRows::markText("04.03.26", "Archive", 2024, 212, true),
            QStringLiteral("Archivé le 04.03.26 sur Archive/2024, mais de nouveaux fichiers ont été importés depuis : "
                           "relance « Archiver » avant de supprimer quoi que ce soit."));
}

// No archive runs here: the job is handed to the model by setArchiveJob(), and the row has to
// follow from that alone.
TEST_F(ModelTest, TheArchiveJobRowFollowsTheJobAndOpensItsProject) {
  AppModel& m = start();
  ProjectArchiveRows rows({m.settingsModel(), m.cardsModel(), m.libraryModel(), m.disksModel(), m.archivesModel()});
  rows.show();
  auto* row = rows.findChild<QPushButton*>(QStringLiteral("archiveJobRow"));
  ASSERT_TRUE(row);
  // Without a job the row stays hidden.
  EXPECT_FALSE(row->isVisible());
  ArchiveJob job;
  job.project = QStringLiteral("P-Noces");
  // ok counts only once the job is finished: false with finished false reads as in progress, not
  // as a failure.
  const struct {
    bool finished, ok;
    const char* text;
  } cases[] = {{false, false, "Archivage de P-Noces en cours…"},
               {true, true, "✓ Archive de P-Noces vérifiée"},
               {true, false, "⚠︎ Archive de P-Noces à revoir"}};
  for (const auto& c : cases) {
    job.finished = c.finished;
    job.ok = c.ok;
    m.archivesModel().setArchiveJob(job);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->text(), QString::fromUtf8(c.text));
  }
  // The job left by the loop is the failed one, so the click also shows that an archive to look at
  // again still opens its project.
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(m.archivesModel().endOfProject());
  EXPECT_EQ(m.archivesModel().endOfProject()->project, QStringLiteral("P-Noces"));
  EXPECT_TRUE(ArchiveQueue::pending().isEmpty());  // shown, not queued
}

// With the mark's archive disk plugged in, what that archive lacks now outweighs the mark: after an export made on
// the work disk, or with the archive's folder moved away on its disk, the panel no longer invites deleting the
// project from the work disk. Archived again, it does.
TEST_F(ModelTest, TheMarkInvitesNoDeletionWhileItsArchiveLacksAFile) {
  // settle is shared by the whole test program. The member initializer saves the old value before
  // the constructor shortens it, and the destructor puts it back even when an ASSERT leaves the
  // test early.
  const struct QuickSettle {
    std::chrono::milliseconds saved = ProjectSync::settle;
    QuickSettle() { ProjectSync::settle = std::chrono::milliseconds(1); }
    ~QuickSettle() { ProjectSync::settle = saved; }
  } quick;
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  const QString work = disk("Travail", "W1", {{"P-Noces/2-RUSHS/A001.MOV", "rush one"}});
  const QString archive = disk("Archive", "X1");
  settle();
  m.cardsModel().setSelectedProject(QStringLiteral("P-Noces"));
  ProjectArchiveRows rows({m.settingsModel(), m.cardsModel(), m.libraryModel(), m.disksModel(), m.archivesModel()});
  rows.show();
  auto* mark = rows.findChild<QLabel*>(QStringLiteral("archiveMarkLine"));
  ASSERT_TRUE(mark);
  ArchivesModel& archives = m.archivesModel();
  const QString invitation = QStringLiteral("Tu peux le supprimer du disque de travail");
  // Clears the last job first: a finished one left in place could satisfy the wait below before
  // the new archive has run. An ASSERT in here leaves only the lambda, not the test.
  const auto archiveAgain = [&] {
    archives.setArchiveJob(std::nullopt);
    ASSERT_TRUE(archives.archiveProject(QStringLiteral("P-Noces"), QStringLiteral("X1"), 2024));
    ASSERT_TRUE(vantel::test::waitUntil([&] { return archives.archiveJob() && archives.archiveJob()->finished; }));
    ASSERT_TRUE(archives.archiveJob()->ok);
    EXPECT_TRUE(vantel::test::waitUntil([&] { return mark->isVisible() && mark->text().contains(invitation); }))
        << mark->text().toStdString();
  };
  // The starting point: a complete archive and a mark that invites deletion, so that each case
  // below has something to take away.
  archiveAgain();

  const struct {
    const char* what;
    std::function<void()> change;
    const char* said;
  } cases[] = {
      {"an export made since",
       [&] { vantel::test::writeFile(work + QStringLiteral("/P-Noces/5-EXPORTS/film.mp4"), "film"); },
       "mais de nouveaux fichiers ont été importés depuis : relance « Archiver » avant de supprimer quoi que ce soit."},
      {"the archive's folder moved away",
       [&] { QDir().rename(archive + QStringLiteral("/2024"), archive + QStringLiteral("/ancien-2024")); },
       "mais l'archive n'y est plus : relance « Archiver » avant de supprimer quoi que ce soit."},
  };
  // Each case starts from a complete archive and ends by making one again, so the second is not
  // judged on the first one's missing export.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // The files were changed behind the model's back, so the status is asked for explicitly.
    archives.refreshArchiveStatus(QStringLiteral("P-Noces"));
    // Waits for the new ending before checking that the invitation is gone; checked at once, the
    // text could still be the earlier one.
    EXPECT_TRUE(vantel::test::waitUntil([&] { return mark->text().endsWith(QString::fromUtf8(c.said)); }))
        << mark->text().toStdString();
    EXPECT_FALSE(mark->text().contains(invitation));
    // After the second case this writes a new 2024 folder beside the renamed one, which the last
    // part of the test relies on.
    archiveAgain();
  }

  // An archive that stops short is measured again at once: what it could not copy keeps the invitation away.
  vantel::test::writeFile(work + QStringLiteral("/P-Noces/5-EXPORTS/teaser.mp4"), "teaser");
  // A plain file takes the place of the archive's export folder, so the folder can't be created
  // again and neither film.mp4 nor teaser.mp4 can be copied into it.
  const QString exports = archive + QStringLiteral("/2024/P-Noces/5-EXPORTS");
  ASSERT_TRUE(QDir(exports).removeRecursively());
  ASSERT_TRUE(vantel::test::writeFile(exports, "a file where the folder goes"));
  archives.setArchiveJob(std::nullopt);
  ASSERT_TRUE(archives.archiveProject(QStringLiteral("P-Noces"), QStringLiteral("X1"), 2024));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return archives.archiveJob() && archives.archiveJob()->finished; }));
  EXPECT_FALSE(archives.archiveJob()->ok);
  // Unlike the cases above, nothing calls refreshArchiveStatus() here: the end of the failed job
  // has to bring the new measure by itself.
  EXPECT_TRUE(vantel::test::waitUntil([&] { return !mark->text().contains(invitation); }))
      << mark->text().toStdString();
}
