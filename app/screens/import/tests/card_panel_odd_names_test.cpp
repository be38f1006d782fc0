// A card whose file names are not UTF-8 (written by another system: Latin-1 « é », a stray byte), imported and put
// back in: its files are found saved by their names' bytes, and only by them.
#include "app/import/card_intake_controller.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/import/card_views.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/import/tests/shown_import.h"
#include "app/screens/import/tests/two_disk_card_fixture.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/fs_name.h"
#include "tests/support/test_support.h"

#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

using two_disk_card::waitFor;

class CardPanelOddNamesTest : public two_disk_card::TwoDiskCardTest {
 protected:
  static QString bannerOf(const QWidget* panel) {
    const auto* banner = find(panel, "savedBanner");
    const auto* bannerText = banner ? banner->findChild<SymbolLabel*>() : nullptr;
    return shown(banner) && bannerText ? bannerText->text() : QString();
  }
  // The card's clips renamed to `names` (bytes), in their order; their dates stay.
  void renameClips(const QList<QByteArray>& names) {
    int i = 0;
    for (vantel::test::FixtureFile& f : card_.files) {
      if (f.kind != MediaKind::video || i >= names.size()) continue;
      const QString folder = f.relativePath.section(QLatin1Char('/'), 0, -2);
      const QString renamed = folder + QLatin1Char('/') + FsName::decode(names[i++]);
      ASSERT_EQ(::rename(FsName::encode(card_.path(f.relativePath)).constData(),
                         FsName::encode(card_.path(renamed)).constData()),
                0);
      f.relativePath = renamed;
    }
    ASSERT_EQ(i, names.size());
  }
  bool imported(int jobs) {
    return waitFor([&] {
      const QList<ImportJob>& all = model().importsModel().jobs();
      return all.size() == jobs && all.back().finished();
    });
  }
};

// Imported once, the card put back says it is saved; the same card with a clip renamed to other bytes that read
// alike on screen (« é » in UTF-8 for Latin-1's) has one new clip, not a saved one.
TEST_F(CardPanelOddNamesTest, ACardPutBackIsSavedByItsNamesBytes) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  plugBackup(other_.path() + QStringLiteral("/Sauvegarde"), QStringLiteral("B-1"));
  ShownImport screen(model(), parts());
  lendCardViews(screen.services.views, parts(), screen.services, model().thumbnailsModel().cardStore());
  CardPanel* panel = screen.view.cardPanel();
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));

  makeTwoClipCard();
  renameClips({QByteArray("\xE9t\xE9.MP4"), QByteArray("bad\xFF.MP4")});
  plugCard();
  ASSERT_TRUE(cardSettled());
  auto* importButton = find<QPushButton>(panel, "importButton");
  ASSERT_TRUE(importButton->isEnabled()) << text(panel, "statusLine").toStdString();
  QTest::mouseClick(importButton, Qt::LeftButton);
  ASSERT_TRUE(imported(1));
  settle();
  ASSERT_EQ(model().importsModel().jobs()[0].step, ImportJob::Step::done);
  fake_.unmount(card_.root);
  settle();

  const QString allSaved = QStringLiteral("Carte entièrement sauvegardée sur 2 disques : formatable ✓");
  plugCard();
  ASSERT_TRUE(cardSettled());
  const auto* saved = find<SymbolLabel>(panel, "savedCopies");
  EXPECT_TRUE(shown(saved) && saved->text() == allSaved) << (saved ? saved->text().toStdString() : "");
  EXPECT_EQ(bannerOf(panel), QStringLiteral("Carte déjà vue : 0 nouveaux plans · 2 déjà sauvegardés (pas recopiés)"));
  EXPECT_FALSE(importButton->isEnabled());
  fake_.unmount(card_.root);
  settle();

  // « été » in UTF-8: the same on screen, other bytes, another file.
  renameClips({QByteArray("\xC3\xA9t\xC3\xA9.MP4")});
  later_ += CardIntakeController::indexFresh.count() + 1;
  plugCard();
  ASSERT_TRUE(cardSettled());
  EXPECT_FALSE(shown(saved) && saved->text() == allSaved);
  EXPECT_EQ(bannerOf(panel), QStringLiteral("Carte déjà vue : 1 nouveaux plans · 1 déjà sauvegardés (pas recopiés)"));
  EXPECT_TRUE(importButton->isEnabled()) << text(panel, "statusLine").toStdString();
}

}  // namespace
