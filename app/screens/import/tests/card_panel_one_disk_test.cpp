// A card imported while the backup disk was unplugged, shown again with both disks: its clips lie on the work disk
// only. They are neither saved nor left out of the import, which copies them to the backup disk.
#include "app/import/card_intake_controller.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/import/card_views.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/job_panel.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/import/tests/shown_import.h"
#include "app/screens/import/tests/two_disk_card_fixture.h"
#include "core/ingest/tests/card_fixtures.h"
#include "tests/support/test_support.h"

#include <QDirIterator>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

using two_disk_card::waitFor;

class CardPanelOneDiskTest : public two_disk_card::TwoDiskCardTest {
 protected:
  static QStringList clipsUnder(const QString& root) {
    QStringList names;
    for (QDirIterator it(root, {QStringLiteral("*.CR3"), QStringLiteral("*.MP4"), QStringLiteral("*.MOV")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
      names << QFileInfo(it.next()).fileName();
    names.sort();
    return names;
  }
  static QString bannerOf(const QWidget* panel) {
    const auto* banner = find(panel, "savedBanner");
    const auto* bannerText = banner ? banner->findChild<SymbolLabel*>() : nullptr;
    return shown(banner) && bannerText ? bannerText->text() : QString();
  }
  bool finished(int jobs) {
    return waitFor([&] {
      const QList<ImportJob>& all = model().importsModel().jobs();
      return all.size() == jobs &&
             std::all_of(all.cbegin(), all.cend(), [](const ImportJob& j) { return j.finished(); });
    });
  }
};

TEST_F(CardPanelOneDiskTest, ClipsOnTheWorkDiskOnlyAreShownAsCopiedToTheBackupDiskNotAsSaved) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  ShownImport screen(model(), parts());
  lendCardViews(screen.services.views, parts(), screen.services, model().thumbnailsModel().cardStore());
  CardPanel* panel = screen.view.cardPanel();
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));

  makeTwoClipCard();

  // First import: no backup disk, one copy.
  plugCard();
  ASSERT_TRUE(cardSettled());
  auto* importButton = find<QPushButton>(panel, "importButton");
  ASSERT_FALSE(model().cardsModel().twoDisks());
  ASSERT_TRUE(importButton->isEnabled()) << text(panel, "statusLine").toStdString();
  QTest::mouseClick(importButton, Qt::LeftButton);
  ASSERT_TRUE(finished(1));
  ASSERT_EQ(model().importsModel().jobs()[0].step, ImportJob::Step::done);
  ASSERT_TRUE(model().importsModel().jobs()[0].singleCopy);
  const QUuid first = model().importsModel().jobs()[0].id;
  fake_.unmount(card_.root);
  settle();

  // The backup disk now plugged, the card shown again, two disks chosen.
  const QString backup = other_.path() + QStringLiteral("/Sauvegarde");
  plugBackup(backup, QStringLiteral("B-1"));
  // Some time later: the project's folder is looked at again, and holds the clips.
  later_ += CardIntakeController::indexFresh.count() + 1;
  plugCard();
  ASSERT_TRUE(cardSettled());
  auto* twoDisks = find<QAbstractButton>(find(panel, "diskCount"), "first");
  if (!twoDisks->isChecked()) QTest::mouseClick(twoDisks, Qt::LeftButton);
  ASSERT_TRUE(cardSettled([&] { return model().cardsModel().twoDisks(); }));

  EXPECT_EQ(bannerOf(panel),
            QStringLiteral("Carte déjà vue : 0 nouveaux plans · 2 sur Travail seulement (copiés sur Sauvegarde à "
                           "l'import)"));
  const auto* saved = find<SymbolLabel>(panel, "savedCopies");
  EXPECT_FALSE(shown(saved)) << saved->text().toStdString();
  EXPECT_FALSE(shown(find(panel, "showAll")));  // nothing is hidden
  // Choosing clips starts from every clip still to save: these two as well.
  QTest::mouseClick(find<QAbstractButton>(panel, "chooseClips"), Qt::LeftButton);
  EXPECT_EQ(text(panel, "pickCount"), QStringLiteral("2 / 2 choisis"));
  EXPECT_EQ(importButton->text(), QStringLiteral("Importer les 2 fichiers choisis"));
  QTest::mouseClick(find<QAbstractButton>(panel, "wholeCard"), Qt::LeftButton);
  ASSERT_TRUE(cardSettled([&] { return !model().cardsModel().card()->selection; }));
  shoot(&screen.view, QStringLiteral("carte-travail-seulement"), 1100);

  ASSERT_TRUE(importButton->isEnabled()) << text(panel, "statusLine").toStdString();
  QTest::mouseClick(importButton, Qt::LeftButton);
  ASSERT_TRUE(finished(2));
  const QList<ImportJob> jobs = model().importsModel().jobs();
  const auto second = std::find_if(jobs.cbegin(), jobs.cend(), [&](const ImportJob& j) { return j.id != first; });
  ASSERT_NE(second, jobs.cend());
  const ImportJob& job = *second;
  ASSERT_EQ(job.step, ImportJob::Step::done);
  EXPECT_TRUE(job.formatable);
  EXPECT_EQ(clipsUnder(backup), clipsUnder(volumeFolder(QStringLiteral("Travail"), false)));
  EXPECT_EQ(clipsUnder(backup).size(), 2);
  settle();
  // The finished job's own panel tells the two verified copies.
  QStringList hints;
  for (JobPanel* p : screen.view.jobPanels()) hints << text(p, "formatHint");
  EXPECT_TRUE(hints.contains(QStringLiteral("Formatable · 2 copies vérifiées"))) << hints.join(u'|').toStdString();

  // Saved on both now: the card shown again says so, and the banner counts them saved.
  fake_.unmount(card_.root);
  settle();
  later_ += CardIntakeController::indexFresh.count() + 1;
  plugCard();
  ASSERT_TRUE(cardSettled());
  EXPECT_TRUE(cardSettled([&] { return shown(saved); }));
  EXPECT_EQ(saved->text(), QStringLiteral("Carte entièrement sauvegardée sur 2 disques : formatable ✓"));
  EXPECT_EQ(bannerOf(panel), QStringLiteral("Carte déjà vue : 0 nouveaux plans · 2 déjà sauvegardés (pas recopiés)"));
}

}  // namespace
