// The disk map screen over a seeded library and disk services whose values the test sets: what each block shows (a scan
// in its metadata phase, a stalled scan, a check with damaged files, projects to confirm, archives, a sleeping
// disk), what its buttons ask, and screenshots of each to be looked at.
#include "app/screens/diskmap/archives_panel.h"
#include "app/screens/diskmap/disk_map_blocks.h"
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/diskmap/disk_panel.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/accessible_names.h"
#include "app/screens/shell/theme.h"

#include <QAccessible>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QLocale>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace vantel::diskmap;

namespace {

class DiskMapViewTest : public DiskScreensTest {
 protected:
  void TearDown() override {
    view_.reset();
    DiskScreensTest::TearDown();
  }

  DiskMapView& show() {
    view_ = std::make_unique<DiskMapView>(parts(), services());
    view_->resize(1100, 1500);
    view_->show();
    settle();
    return *view_;
  }

  // A disk of the library, read once when `scanned`, with `files` files in project P-Mariage.
  void known(const QString& uuid, const QString& name, bool scanned, int files = 0, const QString& folder = QString()) {
    sql(QStringLiteral("INSERT INTO volume (uuid, name, lastScan) VALUES ('%1', '%2', %3)")
            .arg(uuid, name, scanned ? QStringLiteral("'2026-11-03 10:00:00.000'") : QStringLiteral("NULL")));
    sql(
        QStringLiteral("INSERT OR IGNORE INTO project (name, folderName, validated) VALUES "
                       "('Mariage', 'P-Mariage', 1)"));
    for (int i = 0; i < files; ++i)
      sql(QStringLiteral("INSERT INTO file (volumeUUID, relativePath, projectID, kind, size, modified) "
                         "VALUES ('%1', '%2P-Mariage/C%3.MP4', 1, 'video', 1500000000, "
                         "'2026-10-01 09:00:00.000')")
              .arg(uuid, folder)
              .arg(i, 4, 10, QLatin1Char('0')));
  }

  QString labelsOf(QWidget* w) {
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->isVisibleTo(w)) texts << l->text();
    return texts.join(u'\n');
  }

  std::unique_ptr<DiskMapView> view_;
};

}  // namespace

// The header counts every row, placeholders included, never reads one, and never shows a negative waiting count.
TEST_F(DiskMapViewTest, HeaderCountsAndDeclaredDisks) {
  known(QStringLiteral("u-a"), QStringLiteral("Alpha"), true);
  known(QStringLiteral("u-b"), QStringLiteral("Beta"), false);
  DiskMapView& view = show();
  auto* count = view.findChild<QLabel*>(QStringLiteral("diskCount"));
  auto* line = view.findChild<QLabel*>(QStringLiteral("diskCountLine"));
  EXPECT_EQ(count->text(), QStringLiteral("1 / 2 disques"));
  EXPECT_EQ(line->text(), QStringLiteral("lus · 1 à brancher"));
  EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("noDiskPanel"))->isVisible());

  // Declaring: "Ajouter" waits for a name, takes one of spaces, and the row comes as a placeholder.
  QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("declareButton")), Qt::LeftButton);
  ASSERT_TRUE(view.declareSheet());
  auto* add = view.declareSheet()->findChild<QPushButton*>(QStringLiteral("addDeclared"));
  auto* name = view.declareSheet()->findChild<QLineEdit*>(QStringLiteral("newDiskName"));
  EXPECT_FALSE(add->isEnabled());
  QTest::keyClicks(name, QStringLiteral("WD rouge"));
  EXPECT_TRUE(add->isEnabled());
  // "Annuler" keeps the typed name for the next opening.
  for (QPushButton* b : view.declareSheet()->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Annuler")) QTest::mouseClick(b, Qt::LeftButton);
  settle();
  ASSERT_FALSE(view.declareSheet());
  QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("declareButton")), Qt::LeftButton);
  ASSERT_TRUE(view.declareSheet());
  add = view.declareSheet()->findChild<QPushButton*>(QStringLiteral("addDeclared"));
  name = view.declareSheet()->findChild<QLineEdit*>(QStringLiteral("newDiskName"));
  EXPECT_EQ(name->text(), QStringLiteral("WD rouge"));
  QTest::keyClicks(name, QStringLiteral(" 2019"));
  QTest::mouseClick(add, Qt::LeftButton);
  settle();
  EXPECT_EQ(count->text(), QStringLiteral("1 / 3 disques"));
  EXPECT_EQ(line->text(), QStringLiteral("lus · 2 à brancher"));
  QWidget* placeholder = nullptr;
  for (QWidget* row : view.findChildren<QWidget*>())
    if (row->objectName().startsWith(QStringLiteral("diskRow-a-brancher-"))) placeholder = row;
  ASSERT_TRUE(placeholder);
  EXPECT_TRUE(labelsOf(placeholder).contains(QStringLiteral("Pas encore branché")));
  EXPECT_TRUE(labelsOf(placeholder).contains(QStringLiteral("À faire")));

  // Three scans on two disks left: nothing waits, the count does not go below 0.
  for (const char* u : {"s1", "s2", "s3"}) stand_.scans.insert(QLatin1String(u), DiskMap::Scan{});
  stand_.change();
  EXPECT_EQ(line->text(), QStringLiteral("lus · 3 en cours, 0 à brancher"));
  stand_.scans.clear();
  stand_.change();

  // Removing the placeholder asks nothing.
  QTest::mouseClick(placeholder->findChild<QPushButton*>(QStringLiteral("removeDeclared")), Qt::LeftButton);
  settle();
  EXPECT_EQ(count->text(), QStringLiteral("1 / 2 disques"));
}

// A scan in its metadata pass names the folder it reads; the quick pass is done; the bar shows the files probed.
TEST_F(DiskMapViewTest, ScanInItsMetadataPhase) {
  const VolumeIdentity disk = mounted(QStringLiteral("u-rush"), QStringLiteral("RUSH-2019"));
  known(QStringLiteral("u-rush"), QStringLiteral("RUSH-2019"), true, 3);
  stand_.space.insert(disk.uuid, {412'000'000'000, 2'000'000'000'000});
  DiskMap::Scan scan;
  scan.uuid = disk.uuid;
  scan.phase = QStringLiteral("Métadonnées");
  scan.quickDone = true;
  scan.filesSeen = 1204;
  scan.folder = QStringLiteral("2019/P-Mariage/2-RUSHS/A7S");
  scan.thumbsDone = 45;
  scan.thumbsTotal = 120;
  scan.finishAt = QDateTime(QDate(2026, 12, 27), QTime(14, 5));
  scan.lastProgress = stand_.now.addSecs(-12);
  stand_.scans.insert(disk.uuid, scan);
  DiskMapView& view = show();

  DiskPanel* panel = view.diskPanel(disk.uuid);
  ASSERT_TRUE(panel);
  const QString text = panel->scanProgress()->text();
  EXPECT_TRUE(text.contains(QStringLiteral("1. Passage rapide  ✓ terminé"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("2. Métadonnées  45 / 120 · fini vers 14 h 05"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("En cours · 2019/P-Mariage/2-RUSHS/A7S")));
  EXPECT_TRUE(
      text.contains(QStringLiteral("Lecture de la caméra, la durée, la date et la résolution de chaque fichier, "
                                   "pour la recherche. Pour le retirer")));
  // A scanning disk offers no scan button and no queue text.
  EXPECT_FALSE(panel->scanButton()->isVisibleTo(panel));
  EXPECT_FALSE(panel->queueText()->isVisibleTo(panel));
  EXPECT_TRUE(panel->nameLine()->text().startsWith(QStringLiteral("RUSH-2019 · ")));
  EXPECT_TRUE(panel->nameLine()->text().endsWith(QStringLiteral(" libres")));
  EXPECT_TRUE(labelsOf(panel).contains(QStringLiteral("projets trouvés")));
  shoot(&view, QStringLiteral("scan-metadata"));
}

// After 90 seconds without progress the line turns into the orange warning with the whole minutes and the file.
TEST_F(DiskMapViewTest, ScanStalledFor90Seconds) {
  const VolumeIdentity disk = mounted(QStringLiteral("u-stall"), QStringLiteral("LaCie-Stall"));
  DiskMap::Scan scan;
  scan.uuid = disk.uuid;
  scan.phase = QStringLiteral("Vignettes");
  scan.quickDone = true;
  scan.thumbsDone = 310;
  scan.thumbsTotal = 800;
  scan.current = QStringLiteral("C0042.MXF");
  scan.lastProgress = stand_.now.addSecs(-89);
  stand_.scans.insert(disk.uuid, scan);
  DiskMapView& view = show();
  DiskMapBlocks::ScanProgress* block = view.diskPanel(disk.uuid)->scanProgress();
  EXPECT_EQ(block->stallText()->text(), QStringLiteral("En cours · C0042.MXF"));
  EXPECT_FALSE(block->stallIcon()->isVisibleTo(block));

  // The clock moves; the line follows at its next tick.
  stand_.now = stand_.now.addSecs(1);
  block->tick();
  EXPECT_EQ(block->stallText()->text(),
            QStringLiteral("Rien n'a avancé depuis 1 min. Un gros fichier est peut-être long à lire (C0042.MXF). Si ça "
                           "dure, débranche et rebranche le disque : le scan reprendra où il s'est arrêté."));
  EXPECT_TRUE(block->stallIcon()->isVisibleTo(block));
  shoot(&view, QStringLiteral("scan-stalled"));
  stand_.now = stand_.now.addSecs(89);  // 179 s
  block->tick();
  EXPECT_TRUE(block->stallText()->text().startsWith(QStringLiteral("Rien n'a avancé depuis 2 min.")));
}

// A check that found 7 damaged and 5 unreadable files reports 12 in red and lists the 7, then the first 3 others.
TEST_F(DiskMapViewTest, CheckWithDamagedAndUnreadableFiles) {
  const VolumeIdentity disk = mounted(QStringLiteral("u-check"), QStringLiteral("WD-Archives-2018"));
  known(QStringLiteral("u-check"), QStringLiteral("WD-Archives-2018"), true, 4);
  DiskVerifier::Report report;
  report.total = 2400;
  report.checked = 2395;
  for (int i = 1; i <= 7; ++i) report.damaged << QStringLiteral("2018/P-Concert/2-RUSHS/A%1.MOV").arg(i);
  for (int i = 1; i <= 5; ++i) report.unreadable << QStringLiteral("2018/P-Concert/2-RUSHS/B%1.MOV").arg(i);
  report.missing << QStringLiteral("2018/P-Concert/2-RUSHS/C1.MOV");
  report.checked = 2388;
  report.goodCopies = {QStringLiteral("Sauvegarde rouge"), QStringLiteral("WD-Archives-2019")};
  stand_.checks.insert(disk.uuid, DiskMap::Check{2400, 2400, report});
  DiskMapView& view = show();
  DiskPanel* panel = view.diskPanel(disk.uuid);
  DiskMapBlocks::CheckReport* check = panel->checkReport();
  ASSERT_TRUE(check->result());
  // The disks that hold a sound copy, never the damaged disk itself.
  EXPECT_EQ(check->result()->text(),
            QStringLiteral("Vérification terminée : 12 fichier(s) abîmé(s). Récupère-les depuis "
                           "une autre copie (Sauvegarde rouge, WD-Archives-2019)."));
  const QStringList paths = check->paths();
  ASSERT_EQ(paths.size(), 10);
  EXPECT_EQ(paths.first(), QStringLiteral("✗ 2018/P-Concert/2-RUSHS/A1.MOV"));
  EXPECT_EQ(paths[6], QStringLiteral("✗ 2018/P-Concert/2-RUSHS/A7.MOV"));
  EXPECT_EQ(paths.last(), QStringLiteral("✗ 2018/P-Concert/2-RUSHS/B3.MOV"));
  EXPECT_EQ(check->findChildren<QLabel*>(QStringLiteral("damagedPath")).size(), 10);
  // A file gone from the disk is said beside the damage, by its path.
  EXPECT_TRUE(check->text().contains(QStringLiteral("1 fichier(s) absent(s) du disque")));
  EXPECT_TRUE(check->text().contains(QStringLiteral("? 2018/P-Concert/2-RUSHS/C1.MOV")));
  shoot(&view, QStringLiteral("check-damaged"));

  // The check is asked from the panel of a disk read once; not again while one runs.
  ASSERT_TRUE(panel->verifyButton()->isVisibleTo(panel));
  QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("verify u-check"));
  stand_.checks.insert(disk.uuid, DiskMap::Check{120, 2400, std::nullopt});
  stand_.change();
  EXPECT_FALSE(panel->verifyButton()->isEnabled());
  EXPECT_TRUE(check->text().contains(QStringLiteral("Vérification des fichiers : 120 / 2400")));
}

// Space on « Vérifier les fichiers » leaves the keyboard on the running check, not on « Éjecter » beside it where the
// next Space would eject the disk being checked; the result gives it back to the button.
TEST_F(DiskMapViewTest, TheKeyboardWaitsOnTheCheckItAskedForNotOnEject) {
  const VolumeIdentity disk = mounted(QStringLiteral("u-keys"), QStringLiteral("TRAVAIL"));
  known(QStringLiteral("u-keys"), QStringLiteral("TRAVAIL"), true, 4);
  DiskMapView& view = show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  DiskPanel* panel = view.diskPanel(disk.uuid);
  panel->verifyButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(panel->verifyButton(), Qt::Key_Space);
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("verify u-keys"));
  stand_.checks.insert(disk.uuid, DiskMap::Check{3, 25, std::nullopt});
  stand_.change();
  QApplication::processEvents();
  ASSERT_FALSE(panel->verifyButton()->isEnabled());
  EXPECT_NE(QApplication::focusWidget(), panel->ejectControl());
  EXPECT_EQ(QApplication::focusWidget(), panel->checkReport());
  EXPECT_EQ(panel->checkReport()->accessibleName(), QStringLiteral("Vérification des fichiers : 3 / 25"));
  DiskVerifier::Report report;
  report.checked = report.total = 25;
  stand_.checks.insert(disk.uuid, DiskMap::Check{25, 25, report});
  stand_.change();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), panel->verifyButton());
}

// A check that lost its disk half way is never shown as passed: it says what was and was not looked at.
TEST_F(DiskMapViewTest, IncompleteCheckIsNotGreen) {
  const VolumeIdentity disk = mounted(QStringLiteral("u-lost"), QStringLiteral("Seagate-Lost"));
  known(QStringLiteral("u-lost"), QStringLiteral("Seagate-Lost"), true, 2);
  DiskVerifier::Report report;
  report.state = DiskVerifier::Report::State::diskLost;
  report.total = 500;
  report.checked = 200;
  stand_.checks.insert(disk.uuid, DiskMap::Check{200, 500, report});
  DiskMapView& view = show();
  QLabel* result = view.diskPanel(disk.uuid)->checkReport()->result();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text(), QStringLiteral("Vérification incomplète : le disque a été débranché. 200 fichiers sur 500 "
                                           "vus, 300 pas vérifiés."));
  EXPECT_EQ(result->palette().color(QPalette::WindowText), Theme::orange());
  shoot(&view, QStringLiteral("check-incomplete"));
}

// Nine projects to confirm: eight rows, the button names the one more, and validates all nine.
TEST_F(DiskMapViewTest, NineUnconfirmedProjects) {
  for (int i = 1; i <= 9; ++i)
    sql(QStringLiteral("INSERT INTO project (name, folderName, validated) VALUES ('p%1', '%2', 0)")
            .arg(i)
            .arg(QStringLiteral("2019-0%1 Tournage client %1").arg(i)));
  DiskMapView& view = show();
  auto* panel = view.findChild<QWidget*>(QStringLiteral("projectsPanel"));
  EXPECT_EQ(panel->findChildren<QWidget*>(QStringLiteral("projectRow")).size(), 8);
  auto* all = panel->findChild<QPushButton*>(QStringLiteral("validateAll"));
  ASSERT_TRUE(all);
  EXPECT_EQ(all->text(), QStringLiteral("Tout valider (1 autres)"));
  shoot(&view, QStringLiteral("projects-nine"));
  QTest::mouseClick(all, Qt::LeftButton);
  settle();
  EXPECT_TRUE(view.loaded().guesses.isEmpty());
  EXPECT_TRUE(
      labelsOf(view.findChild<QWidget*>(QStringLiteral("projectsPanel"))).contains(QStringLiteral("Rien à valider.")));
}

// A change asked on this screen that the library refuses (its disk gone, full or damaged) is said on the screen, with
// what was not recorded, and the lists stay as the library has them.
TEST_F(DiskMapViewTest, AChangeTheLibraryRefusesIsSaid) {
  sql(QStringLiteral("INSERT INTO volume (uuid, name) VALUES ('a-brancher-1', 'LaCie bleu')"));
  sql(QStringLiteral("INSERT INTO project (name, folderName, validated) VALUES ('x', 'mariage dupont', 0)"));
  const auto click = [](QWidget* in, const QString& text) {
    for (QPushButton* b : in->findChildren<QPushButton*>())
      if (b->text() == text) return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << text.toStdString();
  };
  const struct {
    const char* name;
    const char* refusal;  // a trigger that makes the write fail
    const char* what;     // what the message says was not recorded
    std::function<void(DiskMapView&)> ask;
  } cases[] = {
      {"a disk to plug in", "BEFORE INSERT ON volume", "disque à brancher",
       [](DiskMapView& view) {
         QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("declareButton")), Qt::LeftButton);
         ASSERT_TRUE(view.declareSheet());
         QTest::keyClicks(view.declareSheet()->findChild<QLineEdit*>(QStringLiteral("newDiskName")),
                          QStringLiteral("WD rouge"));
         QTest::mouseClick(view.declareSheet()->findChild<QPushButton*>(QStringLiteral("addDeclared")), Qt::LeftButton);
       }},
      {"a disk to plug in taken away", "BEFORE DELETE ON volume", "disque à brancher retiré",
       [](DiskMapView& view) {
         QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("removeDeclared")), Qt::LeftButton);
       }},
      {"a project's name", "BEFORE UPDATE ON project", "nom du projet",
       [&](DiskMapView& view) {
         click(view.findChild<QWidget*>(QStringLiteral("projectsPanel")), QStringLiteral("Corriger"));
         ASSERT_TRUE(view.correctionSheet());
         QTest::mouseClick(view.correctionSheet()->findChild<QPushButton*>(QStringLiteral("validateCorrection")),
                           Qt::LeftButton);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sql(QStringLiteral("CREATE TRIGGER refusal %1 BEGIN SELECT RAISE(ABORT, 'refus'); END").arg(c.refusal));
    model().windowModel().setLastError(std::nullopt);
    DiskMapView& view = show();
    c.ask(view);
    settle();
    const QString said = model().windowModel().lastError().value_or(QString());
    EXPECT_TRUE(said.startsWith(QStringLiteral("Mémoire de l'app : une information n'a pas pu être enregistrée (") +
                                QString::fromUtf8(c.what) + QStringLiteral(" : ")))
        << said.toStdString();
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("diskCount"))->text(), QStringLiteral("0 / 1 disques"));
    EXPECT_EQ(view.loaded().guesses.size(), 1);
    sql(QStringLiteral("DROP TRIGGER refusal"));
  }
}

// A library that cannot be read (its disk gone, a damaged page) leaves the lists empty: the screen says they may be
// incomplete rather than show no disk at all as if none were known, and stops saying so once the library reads again.
TEST_F(DiskMapViewTest, ListsTheLibraryCannotReadAreSaidIncomplete) {
  known(QStringLiteral("u-a"), QStringLiteral("Alpha"), true);
  DiskMapView& view = show();
  auto* failure = view.findChild<QLabel*>(QStringLiteral("libraryReadFailure"));
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->isVisible());

  sql(QStringLiteral("ALTER TABLE volume RENAME TO volumeAilleurs"));
  view.reload();
  settle();
  EXPECT_TRUE(failure->isVisible());
  EXPECT_TRUE(failure->text().startsWith(
      QStringLiteral("La liste de tes disques n'a pas pu être lue dans la mémoire de l'app (")))
      << failure->text().toStdString();

  sql(QStringLiteral("ALTER TABLE volumeAilleurs RENAME TO volume"));
  view.reload();
  settle();
  EXPECT_FALSE(failure->isVisible());
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("diskCount"))->text(), QStringLiteral("1 / 1 disques"));
}

// The archives: one card per archive disk, plugged in or not; year folders first, hidden ones left out; a group
// opens onto its project folders; a sleeping disk is woken from its card; a plugged-in one is read from it.
TEST_F(DiskMapViewTest, ArchivesPanelAndSleepingDisk) {
  const VolumeIdentity archive = mounted(QStringLiteral("u-arch"), QStringLiteral("ARCHIVE-A"));
  known(QStringLiteral("u-arch"), QStringLiteral("ARCHIVE-A"), true);
  for (const QString& top : {QStringLiteral("2023"), QStringLiteral("2024"), QStringLiteral("Été 2024"),
                             QStringLiteral("Automne 2023"), QStringLiteral("_temp"), QStringLiteral(".Trashes")})
    sql(QStringLiteral("INSERT INTO file (volumeUUID, relativePath, kind, size, modified) VALUES "
                       "('u-arch', '%1/P-Projet %1/a.mov', 'video', 2000000000, '2026-01-01 00:00:00.000'),"
                       "('u-arch', '%1/P-Autre/b.mov', 'video', 1000000000, '2026-01-01 00:00:00.000')")
            .arg(top));
  known(QStringLiteral("u-sleep"), QStringLiteral("ARCHIVE-B"), true);
  stand_.space.insert(archive.uuid, {1'200'000'000'000, 4'000'000'000'000});
  settings([](AppSettings& s) {
    s.archiveDisks = {{QStringLiteral("u-arch"), QString()}, {QStringLiteral("u-sleep"), QString()}};
  });
  stand_.sleeping = {QStringLiteral("u-sleep")};
  stand_.teamArchives = {{QStringLiteral("7f3a9c21-team-disk"), QString()}};
  stand_.holders.insert(QStringLiteral("7f3a9c21-team-disk"), QStringLiteral("Marc (MacBook)"));
  DiskMapView& view = show();

  // A mounted archive disk gets no connected panel but its row has a filled dot.
  EXPECT_FALSE(view.diskPanel(archive.uuid));
  ArchivesPanel* panel = view.archivesPanel();
  ASSERT_TRUE(panel->isVisible());
  const QList<ArchivesPanel::Card> cards = panel->cards();
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(cards[0].card.status.left(10), QStringLiteral("Branché · "));
  EXPECT_EQ(cards[0].card.endText, QStringLiteral("Chercher les nouveaux fichiers"));
  QStringList order;
  for (const AppDatabase::Folder& f : cards[0].groups) order << f.name;
  EXPECT_EQ(order, (QStringList{"2024", "2023", "Été 2024", "Automne 2023"}));
  EXPECT_EQ(cards[1].card.status, QStringLiteral("En veille"));
  EXPECT_TRUE(cards[1].card.wake);
  EXPECT_EQ(cards[1].emptyLine, QStringLiteral("Aucun dossier à la racine du disque."));
  EXPECT_EQ(cards[2].card.name, QStringLiteral("Disque 7f3a9c21…"));
  EXPECT_EQ(cards[2].card.status, QStringLiteral("Débranché"));
  EXPECT_EQ(cards[2].emptyLine, QStringLiteral("Pas encore lu."));
  EXPECT_EQ(cards[2].card.end, DiskMapTexts::ArchiveCard::End::none);

  QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("archiveGroup-2024")), Qt::LeftButton);
  settle();
  QStringList projects;
  for (const AppDatabase::Folder& f : panel->openRows(QStringLiteral("u-arch"), QStringLiteral("2024")))
    projects << f.name;
  EXPECT_EQ(projects, (QStringList{"P-Autre", "P-Projet 2024"}));
  EXPECT_EQ(panel->findChildren<QWidget*>(QStringLiteral("archiveFolder")).size(), 2);

  // The sleeping disk's row in the list of known disks.
  auto* row = view.findChild<QWidget*>(QStringLiteral("diskRow-u-sleep"));
  ASSERT_TRUE(row);
  EXPECT_TRUE(labelsOf(row).contains(QStringLiteral("En veille · scan du ")));
  shoot(&view, QStringLiteral("archives-sleeping"));

  QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("wakeButton")), Qt::LeftButton);
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("wake u-sleep"));
  QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("archiveScan")), Qt::LeftButton);
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("scan u-arch"));
  DiskMap::Scan reading;
  reading.uuid = archive.uuid;
  reading.phase = QStringLiteral("Passage rapide");
  reading.filesSeen = 87;
  stand_.scans.insert(archive.uuid, reading);
  stand_.change();
  EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("archiveReading"))->text(),
            QStringLiteral("Lecture… 87 fichiers"));
}

// The scan button saves the typed name first; with three scans running it reads "Lire ensuite"; a queued disk
// shows the queue text instead.
TEST_F(DiskMapViewTest, ScanButtonSavesTheNameAndQueues) {
  const VolumeIdentity disk = mounted(QStringLiteral("u-new"), QStringLiteral("Untitled"));
  DiskMapView& view = show();
  DiskPanel* panel = view.diskPanel(disk.uuid);
  EXPECT_EQ(panel->scanButton()->text(), QStringLiteral("Lire ce disque"));
  EXPECT_EQ(panel->labelField()->placeholderText(), QStringLiteral("Untitled"));
  QTest::keyClicks(panel->labelField(), QStringLiteral("Rushes Mariage 2017"));
  QTest::mouseClick(panel->scanButton(), Qt::LeftButton);
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("scan u-new"));
  settle();
  ASSERT_EQ(view.loaded().known.size(), 1);
  EXPECT_EQ(view.loaded().known.first().label, QStringLiteral("Rushes Mariage 2017"));

  for (const char* u : {"s1", "s2", "s3"}) stand_.scans.insert(QLatin1String(u), DiskMap::Scan{});
  stand_.change();
  EXPECT_EQ(panel->scanButton()->text(), QStringLiteral("Lire ensuite"));
  stand_.queued = {disk};
  stand_.change();
  EXPECT_TRUE(panel->queueText()->isVisibleTo(panel));
  EXPECT_FALSE(panel->scanButton()->isVisibleTo(panel));
}

// "Corriger" opens the sheet with the proposed name; the name typed there is stored as typed.
TEST_F(DiskMapViewTest, CorrectionSheetStoresTheTypedName) {
  sql(QStringLiteral("INSERT INTO project (name, folderName, validated) VALUES ('x', 'mariage dupont', 0)"));
  DiskMapView& view = show();
  auto* panel = view.findChild<QWidget*>(QStringLiteral("projectsPanel"));
  QPushButton* correct = nullptr;
  for (QPushButton* b : panel->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Corriger")) correct = b;
  ASSERT_TRUE(correct);
  QTest::mouseClick(correct, Qt::LeftButton);
  ASSERT_TRUE(view.correctionSheet());
  auto* field = view.correctionSheet()->findChild<QLineEdit*>(QStringLiteral("correctionName"));
  EXPECT_EQ(field->text(), DiskMapTexts::proposedName(view.loaded().guesses.first()));
  field->clear();
  QTest::keyClicks(field, QStringLiteral("Mariage Dupont 2019 "));
  QTest::mouseClick(view.correctionSheet()->findChild<QPushButton*>(QStringLiteral("validateCorrection")),
                    Qt::LeftButton);
  settle();
  EXPECT_TRUE(view.loaded().guesses.isEmpty());
  const QList<ProjectRecord> projects = db().projects();
  ASSERT_EQ(projects.size(), 1);
  EXPECT_EQ(projects.first().name, QStringLiteral("Mariage Dupont 2019 "));
}

// Six copies in two folders: the four newest are listed, whatever folder holds them, and a copy made is listed once
// it ends; the restore's picker opens where the newest copy is; a folder without a copy of the memory is refused for
// a restore; from the choice of a copy until it is staged the button says the restore is under way and takes no
// second one; a staged restore says the application closes.
TEST_F(DiskMapViewTest, CopiesOfTheMemory) {
  const QString a = vantel::test::makeTempDir(QStringLiteral("copiesA"));
  const QString b = vantel::test::makeTempDir(QStringLiteral("copiesB"));
  for (const QString& n :
       {QStringLiteral("2026-12-01_1000"), QStringLiteral("2026-12-05_1000"), QStringLiteral("2026-12-03_1000")})
    QDir().mkpath(a + QStringLiteral("/Vantel-Index_") + n);
  for (const QString& n :
       {QStringLiteral("2026-12-02_1000"), QStringLiteral("2026-12-06_1000"), QStringLiteral("2026-12-04_1000")})
    QDir().mkpath(b + QStringLiteral("/Vantel-Index_") + n);
  QDir().mkpath(b + QStringLiteral("/Autre-dossier"));
  settings([&](AppSettings& s) { s.indexBackupFolders = {a, b}; });
  DiskMapView& view = show();
  auto* panel = view.findChild<QWidget*>(QStringLiteral("indexPanel"));
  QStringList stamps;
  for (QWidget* row : panel->findChildren<QWidget*>(QStringLiteral("copyRow")))
    stamps << row->findChildren<QLabel*>().last()->text();
  EXPECT_EQ(stamps, (QStringList{"2026-12-06_1000", "2026-12-05_1000", "2026-12-04_1000", "2026-12-03_1000"}));
  EXPECT_FALSE(panel->findChild<QLabel*>(QStringLiteral("noCopyFolder")));
  QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("backupNow")), Qt::LeftButton);
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("backupIndex"));
  stand_.copyingIndex = true;
  stand_.change();
  settle();
  QDir().mkpath(a + QStringLiteral("/Vantel-Index_2026-12-07_1000"));
  stand_.copyingIndex = false;
  stand_.change();
  settle();
  EXPECT_EQ(view.loaded().backups.value(0), a + QStringLiteral("/Vantel-Index_2026-12-07_1000"));

  const auto restoreButton = [&] { return panel->findChild<QPushButton*>(QStringLiteral("restoreCopy")); };
  const auto restoreShown = [&] {
    return QStringLiteral("%1 %2").arg(restoreButton()->text(), restoreButton()->isEnabled() ? "actif" : "grisé");
  };
  QTest::mouseClick(restoreButton(), Qt::LeftButton);
  auto* chooser = view.findChild<QFileDialog*>();
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->directory().absolutePath(), QDir(a).absolutePath());
  emit chooser->fileSelected(b + QStringLiteral("/Autre-dossier"));
  EXPECT_EQ(restoreShown(), QStringLiteral("Restauration en cours… grisé"));
  settle();
  EXPECT_EQ(model().windowModel().lastError(),
            QStringLiteral("Ce dossier n'est pas une copie de la mémoire de l'app (vantel.sqlite absent)."));
  EXPECT_EQ(restoreShown(), QStringLiteral("Restaurer… actif"));
  vantel::test::writeFile(a + QStringLiteral("/Vantel-Index_2026-12-05_1000/vantel.sqlite"), "db");
  emit chooser->fileSelected(a + QStringLiteral("/Vantel-Index_2026-12-05_1000"));
  EXPECT_EQ(restoreShown(), QStringLiteral("Restauration en cours… grisé"));
  settle();
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("restore ") + a + QStringLiteral("/Vantel-Index_2026-12-05_1000"));
  chooser->close();
  settle();
  EXPECT_EQ(restoreShown(), QStringLiteral("Restauration en cours… grisé"));
  QTest::mouseClick(restoreButton(), Qt::LeftButton);
  settle();
  for (QFileDialog* d : view.findChildren<QFileDialog*>())
    EXPECT_FALSE(d->isVisible()) << "no second restore while one is staged";
  stand_.restoringIndex = false;
  stand_.change();

  stand_.restoreStaged();
  auto* alert = view.findChild<QMessageBox*>(QStringLiteral("restoredAlert"));
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->text(), QStringLiteral("Vantel va se fermer. Relance-la pour utiliser la mémoire restaurée."));
  EXPECT_NE(stand_.calls.last(), QStringLiteral("quit")) << "the application closes once the alert is read";
  QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
  settle();
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("quit"));
  EXPECT_EQ(stand_.calls.count(QStringLiteral("quit")), 1);
}

// With no copy listed, the restore's picker opens in the home folder, not where the application was started from.
TEST_F(DiskMapViewTest, TheRestorePickerWithoutACopyOpensAtHome) {
  DiskMapView& view = show();
  auto* panel = view.findChild<QWidget*>(QStringLiteral("indexPanel"));
  ASSERT_TRUE(panel->findChild<QLabel*>(QStringLiteral("noCopyFolder")));
  QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("restoreCopy")), Qt::LeftButton);
  auto* chooser = view.findChild<QFileDialog*>();
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->directory().absolutePath(), QDir::home().absolutePath());
  chooser->close();
}

// A folder typed in the restore's picker and refused: the keyboard is back on « Restaurer… », not on the control
// after it, which Qt gave it to while the button was greyed.
TEST_F(DiskMapViewTest, ARefusedRestoreFolderGivesTheKeyboardBackToTheButton) {
  const QString wrong = vantel::test::makeTempDir(QStringLiteral("notACopy"));
  DiskMapView& view = show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  auto* restore = view.findChild<QWidget*>(QStringLiteral("indexPanel"))->findChild<QPushButton*>("restoreCopy");
  ASSERT_TRUE(restore);
  restore->setFocus(Qt::TabFocusReason);
  QTest::keyClick(restore, Qt::Key_Space);
  QPointer<QFileDialog> chooser = view.findChild<QFileDialog*>();  // deleted once closed
  ASSERT_TRUE(chooser);
  ASSERT_TRUE(QTest::qWaitForWindowActive(chooser));
  auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(name);
  name->setText(wrong);  // not typed: the completer's popup would take the Return
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return (!chooser || !chooser->isVisible()) && restore->isEnabled();
  }));
  EXPECT_EQ(model().windowModel().lastError(),
            QStringLiteral("Ce dossier n'est pas une copie de la mémoire de l'app (vantel.sqlite absent)."));
  view.activateWindow();  // as the window manager does once the picker is gone
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  QWidget* f = QApplication::focusWidget();
  EXPECT_EQ(f, restore) << "the keyboard is on " << (f ? f->objectName().toStdString() : "nothing");
}

// Every control and sheet reached by keys is heard by a French name; the keyboard stays on the archive group it opens
// and closes, and comes back to the read button once its disk has been read.
TEST_F(DiskMapViewTest, TheKeyboardStaysWhereItWorkedAndEveryControlIsHeardByName) {
  AccessibleNames::install();  // as the application does
  const VolumeIdentity disk = mounted(QStringLiteral("u-new"), QStringLiteral("Untitled"));
  mounted(QStringLiteral("u-arch"), QStringLiteral("ARCHIVE-A"));
  known(QStringLiteral("u-arch"), QStringLiteral("ARCHIVE-A"), true);
  sql(
      QStringLiteral("INSERT INTO file (volumeUUID, relativePath, kind, size, modified) VALUES "
                     "('u-arch', '2024/P-Projet/a.mov', 'video', 2000000000, '2026-01-01 00:00:00.000')"));
  sql(QStringLiteral("INSERT INTO project (name, folderName, validated) VALUES ('x', 'mariage dupont', 0)"));
  sql(QStringLiteral("INSERT INTO project (name, folderName, validated) VALUES ('y', 'film martin', 0)"));
  db().declareVolume(QStringLiteral("WD rouge 2019"));
  settings([](AppSettings& s) { s.archiveDisks = {{QStringLiteral("u-arch"), QString()}}; });
  DiskMapView& view = show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  const auto heard = [](QObject* o) {
    QAccessibleInterface* i = o ? QAccessible::queryAccessibleInterface(o) : nullptr;
    return i ? i->text(QAccessible::Name) : QStringLiteral("<rien>");
  };
  const auto group = [&] { return view.archivesPanel()->findChild<QToolButton*>(QStringLiteral("archiveGroup-2024")); };
  const auto removeButton = [&]() -> QPushButton* {
    for (QWidget* row : view.findChildren<QWidget*>())
      if (row->objectName().startsWith(QStringLiteral("diskRow-a-brancher-")))
        return row->findChild<QPushButton*>(QStringLiteral("removeDeclared"));
    return nullptr;
  };
  const struct {
    QObject* control;
    const char* name;
  } names[] = {
      {group(), "2024"},
      {removeButton(), "Retirer WD rouge 2019"},
      {view.diskPanel(disk.uuid)->scanButton(), "Lire ce disque : Untitled"},
      {view.diskPanel(disk.uuid)->labelField(), "Nom dans l'app : Untitled"},
      {view.diskPanel(disk.uuid)->verifyButton(), "Vérifier les fichiers : Untitled"},
  };
  for (const auto& c : names) EXPECT_EQ(heard(c.control), QString::fromUtf8(c.name));

  // The sheets are heard by their titles.
  QPushButton* correct = nullptr;
  for (QPushButton* b : view.findChild<QWidget*>(QStringLiteral("projectsPanel"))->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Corriger") && !correct) correct = b;
  const struct {
    QAbstractButton* opener;
    std::function<QDialog*()> sheet;
    QString title;
  } sheets[] = {
      {view.findChild<QPushButton*>(QStringLiteral("declareButton")), [&] { return view.declareSheet(); },
       QStringLiteral("Disque à brancher")},
      {correct, [&] { return view.correctionSheet(); },
       QStringLiteral("Nom du projet pour « ") + view.loaded().guesses.first().folderName + QStringLiteral(" »")},
  };
  for (const auto& s : sheets) {
    SCOPED_TRACE(s.title.toStdString());
    ASSERT_NE(s.opener, nullptr);
    s.opener->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s.opener, Qt::Key_Space);
    ASSERT_TRUE(s.sheet());
    EXPECT_EQ(heard(s.sheet()), s.title);
    s.sheet()->reject();
    settle();
  }

  view.activateWindow();  // as the window manager gives it back once a sheet has gone
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

  // An archive group opened and closed by keys keeps them, and is heard pressed while open.
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open);
    group()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(group(), Qt::Key_Space);
    EXPECT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return group() && group()->isChecked() == open && QApplication::focusWidget() == group();
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() + " / " +
                                              QApplication::focusWidget()->metaObject()->className()
                                        : "nowhere")
        << " checked " << (group() ? group()->isChecked() : -1);
    EXPECT_EQ(view.archivesPanel()->findChildren<QWidget*>(QStringLiteral("archiveFolder")).size(), open ? 1 : 0);
  }

  // « Lire ce disque » hides while its disk is read; the keyboard comes back to it when it shows again.
  QPushButton* scan = view.diskPanel(disk.uuid)->scanButton();
  scan->setFocus(Qt::TabFocusReason);
  QTest::keyClick(scan, Qt::Key_Space);
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("scan u-new"));
  stand_.scans.insert(disk.uuid, DiskMap::Scan{});
  stand_.change();
  settle();
  EXPECT_FALSE(scan->isVisibleTo(&view));
  known(QStringLiteral("u-new"), QStringLiteral("Untitled"), true);
  stand_.scans.clear();
  model().bumpIndexVersion();
  stand_.change();
  EXPECT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return scan->isVisible() && scan->text() == QStringLiteral("Chercher les nouveaux fichiers");
  }));
  EXPECT_EQ(QApplication::focusWidget(), scan);

  // A project validated by keys leaves them on the next one's « Valider »; a declared disk removed, in its list.
  const auto validates = [&] {
    return view.findChild<QWidget*>(QStringLiteral("projectsPanel"))
        ->findChildren<QPushButton*>(QStringLiteral("validateProject"));
  };
  ASSERT_EQ(validates().size(), 2);
  validates().first()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(validates().first(), Qt::Key_Space);
  EXPECT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return validates().size() == 1 && QApplication::focusWidget() == validates().first();
  }));
  QPushButton* remove = removeButton();
  ASSERT_NE(remove, nullptr);
  remove->setFocus(Qt::TabFocusReason);
  QTest::keyClick(remove, Qt::Key_Space);
  EXPECT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return QApplication::focusWidget() == view.findChild<QPushButton*>(QStringLiteral("declareButton"));
  })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nowhere");
}

// A disk at a second path (mounted again with --bind, or its clone with the same UUID) is one disk: one panel each,
// each placed once in the column, and the screen goes away cleanly.
TEST_F(DiskMapViewTest, ADiskMountedAtTwoPathsHasOnePanel) {
  const VolumeIdentity work = mounted(QStringLiteral("u-t"), QStringLiteral("TRAVAIL"));
  const VolumeIdentity backup = mounted(QStringLiteral("u-s"), QStringLiteral("SAUVEGARDE"));
  mount(volumeFolder(QStringLiteral("TRAVAIL-bis"), false), work.uuid, 4'000'000'000'000);
  DiskMapView& view = show();
  stand_.change();
  settle();
  const QList<DiskPanel*> panels = view.findChildren<DiskPanel*>();
  ASSERT_EQ(panels.size(), 2);
  EXPECT_TRUE(view.diskPanel(work.uuid) && view.diskPanel(backup.uuid));
  QLayout* column = panels.first()->parentWidget()->layout();
  int placed = 0;
  for (int i = 0; i < column->count(); ++i)
    if (qobject_cast<DiskPanel*>(column->itemAt(i)->widget())) ++placed;
  EXPECT_EQ(placed, 2);
  EXPECT_EQ(column->count(), 2);
  view_.reset();
}
