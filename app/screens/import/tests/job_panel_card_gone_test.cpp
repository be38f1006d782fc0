// A stopped import's card pulled after the import stopped: the job's panel follows it.
#include "app/screens/import/job_panel.h"
#include "app/screens/import/tests/screens_fixture.h"

#include <QDir>
#include <QPushButton>

namespace {

class JobPanelCardGoneTest : public ScreensTest {};

// The card's reads failed first and its unmount came after the import had stopped, as a card pulled from its reader:
// « Réessayer avec cette carte » goes with the card instead of staying to read its empty mount folder.
TEST_F(JobPanelCardGoneTest, TheRetryGoesOnceTheCardIsUnmounted) {
  const QString root = volumeFolder(QStringLiteral("EOS_DIGITAL"), true);
  mount(root, QStringLiteral("CARTE-EOS"));
  // Shown by its mount; the import screen moved on to no card since.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model().cardsModel().card().has_value(); }, 15000));
  model().cardsModel().setCard(std::nullopt);

  ImportJob j;
  j.id = QUuid::createUuid();
  j.title = QStringLiteral("EOS_DIGITAL · R5C → P-Forel");
  j.project = QStringLiteral("P-Forel");
  j.cardPath = root;
  j.mode = 2;
  j.step = ImportJob::Step::failed;
  j.message = QStringLiteral(
      "Import arrêté : Impossible de lire DCIM/100CANON/NOTES.TXT sur la carte (erreur "
      "d'entrée-sortie).");
  model().importsModel().setJobs({j});
  JobPanel panel(parts(), services_, j.id);
  QWidget* retry = find<QPushButton>(&panel, "retryCard");
  ASSERT_TRUE(vantel::test::waitUntil([&] { return shown(retry); }, 15000));

  // Pulled: the mount folder stays behind, empty, and the system unmounts the card.
  QDir(root + QStringLiteral("/DCIM")).removeRecursively();
  fake_.unmount(root);
  model().disksModel().volumeUnmounted(root);
  EXPECT_TRUE(vantel::test::waitUntil([&] { return !shown(retry); }, 15000));
}

}  // namespace
