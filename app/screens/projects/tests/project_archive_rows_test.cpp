// The project panel's archive lines: the mark's two sentences, and the archive job's row, which shows the sheet of
// that job's project without writing a request.
#include "app/root/tests/model_fixture.h"
#include "app/screens/projects/project_archive_rows.h"
#include "core/events/archive_queue.h"

#include <QPushButton>

TEST(ProjectArchiveRows, TheMarkSaysWhetherTheProjectChangedSince) {
  EXPECT_EQ(ProjectArchiveRows::markText("04.03.26", "Archive", 2024, 212, false),
            QStringLiteral("✓ Archivé et vérifié le 04.03.26 sur Archive/2024 (212 fichiers). Tu peux le supprimer du "
                           "disque de travail si tu as besoin de place."));
  EXPECT_EQ(ProjectArchiveRows::markText("04.03.26", "Archive", 2024, 212, true),
            QStringLiteral("Archivé le 04.03.26 sur Archive/2024, mais de nouveaux fichiers ont été importés depuis : "
                           "relance « Archiver » avant de supprimer quoi que ce soit."));
}

TEST_F(ModelTest, TheArchiveJobRowFollowsTheJobAndOpensItsProject) {
  AppModel& m = start();
  ProjectArchiveRows rows({m.settingsModel(), m.cardsModel(), m.libraryModel(), m.disksModel(), m.archivesModel()});
  rows.show();
  auto* row = rows.findChild<QPushButton*>(QStringLiteral("archiveJobRow"));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->isVisible());
  ArchiveJob job;
  job.project = QStringLiteral("P-Noces");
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
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(m.archivesModel().endOfProject());
  EXPECT_EQ(m.archivesModel().endOfProject()->project, QStringLiteral("P-Noces"));
  EXPECT_TRUE(ArchiveQueue::pending().isEmpty());  // shown, not queued
}
