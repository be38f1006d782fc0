// A card imported, then one of its files changed on the card while it stays plugged in. New bytes under the old size
// and date (`cp -p`, `touch -r`) were never copied: a card still said formatable then loses them when formatted.
// A change that leaves the bytes alone must not take the saved line away.
#include "app/import/card_intake_controller.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/import/card_views.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/import/tests/two_disk_card_fixture.h"
#include "app/screens/import/tests/shown_import.h"
#include "core/ingest/tests/card_fixtures.h"
#include "tests/support/test_support.h"

#include <QDirIterator>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace {

using two_disk_card::waitFor;

class CardPanelRewrittenTest : public two_disk_card::TwoDiskCardTest {};

TEST_F(CardPanelRewrittenTest, ACardFileChangedAfterItsImportIsSavedOnlyWhileItsBytesAreTheCopiedOnes) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  plugBackup(other_.path() + QStringLiteral("/Sauvegarde"), QStringLiteral("B-1"));
  ShownImport screen(model(), parts());
  // The card's picker, with its word on what the disks hold, as the application lends it.
  lendCardViews(screen.services.views, parts(), screen.services, model().thumbnailsModel().cardStore());
  CardPanel* panel = screen.view.cardPanel();
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));

  makeTwoClipCard();
  QString clip;
  for (const vantel::test::FixtureFile& f : card_.files)
    if (f.kind == MediaKind::video) clip = card_.root + u'/' + f.relativePath;
  ASSERT_FALSE(clip.isEmpty());

  plugCard();
  ASSERT_TRUE(cardSettled());
  auto* importButton = find<QPushButton>(panel, "importButton");
  ASSERT_TRUE(importButton->isEnabled()) << text(panel, "statusLine").toStdString();
  importButton->click();
  ASSERT_TRUE(waitFor([&] {
    const QList<ImportJob>& jobs = model().importsModel().jobs();
    return jobs.size() == 1 && jobs[0].finished();
  }));
  settle();
  ASSERT_EQ(model().importsModel().jobs()[0].step, ImportJob::Step::done);
  ASSERT_TRUE(model().importsModel().jobs()[0].formatable);
  fake_.unmount(card_.root);
  settle();

  const QString allSaved = QStringLiteral("Carte entièrement sauvegardée sur 2 disques : formatable ✓");
  const QByteArray bytes = vantel::test::readFile(clip);
  const QDateTime date = QFileInfo(clip).lastModified();
  const auto setDate = [](const QString& path, const QDateTime& when) {
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
  };
  const QString bothSaved = QStringLiteral("Carte déjà vue : 0 nouveaux plans · 2 déjà sauvegardés (pas recopiés)");
  struct Row {
    const char* change;
    std::function<bool()> apply;
    std::optional<QString> saved;  // the saved-copies line, when it shows
    QString copyLine;
    QString banner;  // the card picker's word on what the disks already hold
  };
  const Row rows[] = {
      {"other bytes written over the clip, its size and date put back (cp -p)",
       [&] {
         QByteArray other = bytes;
         other[other.size() / 2] = char(other[other.size() / 2] ^ 0x5a);
         return vantel::test::writeFile(clip, other) && setDate(clip, date);
       },
       std::nullopt,
       QStringLiteral("1 vidéo à copier · %1 déjà sauvegardés (pas recopiés)").arg(card_.files.size() - 1),
       QStringLiteral("Carte déjà vue : 1 nouveaux plans · 1 déjà sauvegardés (pas recopiés)")},
      {"the clip's permissions changed (chmod)",
       [&] { return ::chmod(QFile::encodeName(clip).constData(), 0444) == 0; }, allSaved,
       QStringLiteral("Rien à copier."), bothSaved},
      {"the clip's date touched (touch)", [&] { return setDate(clip, date.addSecs(3600)); }, allSaved,
       QStringLiteral("Rien à copier."), bothSaved},
      {"the clip deleted", [&] { return QFile::remove(clip); }, allSaved, QStringLiteral("Rien à copier."), bothSaved},
  };

  auto* toggle = find<QToolButton>(panel, "detailsToggle");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    plugCard();
    ASSERT_TRUE(cardSettled());
    const auto* saved = find<SymbolLabel>(panel, "savedCopies");
    ASSERT_TRUE(shown(saved));
    ASSERT_EQ(saved->text(), allSaved);

    pastChangeTimeOf(clip);
    ASSERT_TRUE(row.apply());
    // The card stays on screen, nobody touches anything: its next review comes by itself.
    const CacheKey before = model().intake().lastReview().key;
    later_ += CardIntakeController::savedFresh.count();
    EXPECT_TRUE(cardSettled([&] { return model().intake().lastReview().key != before; }, 30000))
        << "no review since the change";

    EXPECT_EQ(shown(saved) ? std::optional<QString>(saved->text()) : std::nullopt, row.saved);
    EXPECT_EQ(importButton->isEnabled(), !row.saved.has_value()) << text(panel, "statusLine").toStdString();
    if (!shown(find(panel, "details"))) toggle->click();
    EXPECT_EQ(text(panel, "copyLine"), row.copyLine);
    const auto* banner = find(panel, "savedBanner");
    const auto* bannerText = banner ? banner->findChild<SymbolLabel*>() : nullptr;
    EXPECT_EQ(shown(banner) && bannerText ? bannerText->text() : QString(), row.banner);
    if (!row.saved) shoot(&screen.view, QStringLiteral("carte-reecrite"), 1100);

    fake_.unmount(card_.root);
    settle();
    QFile::remove(clip);
    ASSERT_TRUE(vantel::test::writeFile(clip, bytes) && setDate(clip, date));
  }
}

}  // namespace
