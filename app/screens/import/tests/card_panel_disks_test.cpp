// A card imported before, plugged in again: what the card panel says of it follows what the disks hold now, not
// only what the library remembers. A card said saved while a disk lacks its copies gets formatted.
#include "app/screens/import/card_panel.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/import/tests/shown_import.h"
#include "app/screens/import/tests/two_disk_card_fixture.h"
#include "core/ingest/tests/card_fixtures.h"
#include "tests/support/test_support.h"

#include <QDirIterator>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

using two_disk_card::waitFor;

class CardPanelDisksTest : public two_disk_card::TwoDiskCardTest {
 protected:
  // The copy of a card file on a disk, found by its name under the project.
  QString copyOn(const QString& diskRoot, const QString& cardPath) const {
    const QString name = QFileInfo(cardPath).fileName();
    QDirIterator it(diskRoot + QStringLiteral("/P-Forel"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      if (const QString p = it.next(); QFileInfo(p).fileName() == name) return p;
    return QString();
  }
};

TEST_F(CardPanelDisksTest, ACardSeenBeforeIsSaidSavedOnlyWhileBothDisksHoldItsCopies) {
  const VolumeIdentity work = mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  const QString backupRoot = other_.path() + QStringLiteral("/Sauvegarde");
  plugBackup(backupRoot, QStringLiteral("B-1"));
  ShownImport screen(model(), parts());
  CardPanel* panel = screen.view.cardPanel();
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));

  makeTwoClipCard();
  QStringList clips;
  for (const vantel::test::FixtureFile& f : card_.files)
    if (f.kind == MediaKind::video) clips << f.relativePath;
  ASSERT_EQ(clips.size(), 2);

  // The first import, from the panel, onto both disks.
  plugCard();
  ASSERT_TRUE(cardSettled());
  ASSERT_TRUE(model().cardsModel().twoDisks());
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
  for (const QString& clip : clips)
    for (const QString& root : {*work.rootPath, backupRoot})
      ASSERT_FALSE(copyOn(root, clip).isEmpty()) << clip.toStdString() << " on " << root.toStdString();

  // Every file of the card but the clip whose copy is missing, its sidecars too, stays saved.
  ASSERT_GE(card_.files.size(), 3);
  const QString oneClipMissing =
      QStringLiteral("1 vidéo à copier · %1 déjà sauvegardés (pas recopiés)").arg(card_.files.size() - 1);
  const QString firstClip = clips[0];
  const QString secondClip = clips[1];
  const QString allSaved = QStringLiteral("Carte entièrement sauvegardée sur 2 disques : formatable ✓");
  const QString oneCopy =
      QStringLiteral("Déjà vérifiée sur ce disque, mais une seule copie : ne formate pas avant la seconde.");
  const QString replacedRoot = other_.path() + QStringLiteral("/autre/Sauvegarde");
  struct Row {
    const char* disks;
    // Changes the disks; gives back what puts them back as they were.
    std::function<std::function<void()>()> change;
    QString copyLine;
    bool importable;
    std::optional<QString> saved;  // the saved-copies line, when it shows
  };
  const auto removed = [&](const QString& root, const QString& clip, qint64 keep) {
    return [&, root, clip, keep]() -> std::function<void()> {
      const QString path = copyOn(root, clip);
      const QByteArray bytes = vantel::test::readFile(path);
      if (keep < 0)
        QFile::remove(path);
      else
        QFile(path).resize(keep);
      return [path, bytes] { vantel::test::writeFile(path, bytes); };
    };
  };
  const Row rows[] = {
      {"both disks hold every copy", [] { return [] {}; }, QStringLiteral("Rien à copier."), false, allSaved},
      {"a clip's copy deleted from the backup disk", removed(backupRoot, firstClip, -1), oneClipMissing, true,
       std::nullopt},
      {"a clip's copy cut short on the work disk", removed(*work.rootPath, secondClip, 100), oneClipMissing, true,
       std::nullopt},
      {"the backup disk's project folder emptied",
       [&]() -> std::function<void()> {
         const QString held = other_.path() + QStringLiteral("/held");
         QDir().rename(backupRoot + QStringLiteral("/P-Forel"), held);
         QDir().mkpath(backupRoot + QStringLiteral("/P-Forel"));
         return [&, held] {
           QDir(backupRoot + QStringLiteral("/P-Forel")).removeRecursively();
           QDir().rename(held, backupRoot + QStringLiteral("/P-Forel"));
         };
       },
       QStringLiteral("2 vidéos à copier"), true, std::nullopt},
      {"another disk of the same name given the backup role in its place",
       [&]() -> std::function<void()> {
         fake_.unmount(backupRoot);
         plugBackup(replacedRoot, QStringLiteral("B-2"));
         return [&] {
           fake_.unmount(replacedRoot);
           model().changeSettings([](AppSettings& s) {
             s.backupDisks.removeIf([](const DiskRole& r) { return r.uuid == QStringLiteral("B-2"); });
           });
           plugBackup(backupRoot, QStringLiteral("B-1"));
         };
       },
       QStringLiteral("2 vidéos à copier"), true, std::nullopt},
      // The panel falls back to one disk by itself: the work disk holds it all, and says it is one copy.
      {"the backup disk unplugged",
       [&]() -> std::function<void()> {
         fake_.unmount(backupRoot);
         settle();
         return [&] { plugBackup(backupRoot, QStringLiteral("B-1")); };
       },
       QStringLiteral("Rien à copier."), false, oneCopy},
  };

  auto* toggle = find<QToolButton>(panel, "detailsToggle");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.disks);
    const std::function<void()> undo = row.change();
    plugCard();
    ASSERT_TRUE(cardSettled());
    if (!shown(find(panel, "details"))) toggle->click();
    ASSERT_TRUE(shown(find(panel, "details")));

    EXPECT_EQ(text(panel, "copyLine"), row.copyLine);
    EXPECT_EQ(importButton->isEnabled(), row.importable) << text(panel, "statusLine").toStdString();
    const auto* saved = find<SymbolLabel>(panel, "savedCopies");
    EXPECT_EQ(shown(saved) ? std::optional<QString>(saved->text()) : std::nullopt, row.saved);
    // Nothing on the panel calls the card saved while a copy is missing: neither its status nor an offer to eject it.
    if (row.importable) {
      EXPECT_FALSE(shown(find(panel, "statusLine")) && text(panel, "statusLine").startsWith(QStringLiteral("Rien")))
          << text(panel, "statusLine").toStdString();
      EXPECT_FALSE(shown(find(panel, "ejectCard")));
    }

    fake_.unmount(card_.root);
    settle();
    undo();
    settle();
  }
}

}  // namespace
