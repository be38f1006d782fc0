// The "Sauvegardes" screen on disks registered as volumes: the three states of a project, the filters and the
// search, the picker, and a double backup that a user starts with clicks and that ends verified in the library.
// Screenshots go to <build>/backups-shots (VANTEL_SHOTS_DIR).
#include "app/screens/backups/backup_disk_picker.h"
#include "tests/support/test_support.h"
#include "app/screens/backups/backups_view.h"
#include "app/screens/backups/single_copy_projects.h"
#include "app/cards/user_notices.h"
#include "app/root/app_import_services.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/backups/tests/backups_fixture.h"
#include "app/screens/projects/project_panel.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/accessible_names.h"
#include "core/copy/xxh64.h"
#include "core/events/mirror_sync.h"
#include "core/events/project_sync.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>

namespace {

QString shots() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("backups-shots"));
  QDir().mkpath(dir);
  return dir;
}

void shoot(QWidget* w, const QString& name) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(shots() + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Clicks the menu entry once the menu is open (the tool button's menu runs its own event loop).
void clickMenuEntry(const QString& text, bool* clicked) {
  QTimer::singleShot(50, [text, clicked] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
        for (QAction* a : menu->actions())
          if (a->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            *clicked = true;
            return;
          }
  });
}

class BackupsViewTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(20);
    AppSettings s;
    s.roleSoloMigrated = s.teamShareMigrated = true;
    s.workDisks = {{QStringLiteral("W1"), QString()}};
    s.backupDisks = {{QStringLiteral("B1"), QString()}};
    s.archiveDisks = {{QStringLiteral("R1"), QString()}};
    s.backupProjects = {QStringLiteral("P-Coche")};
    s.save();
  }

  // The test's disks are folders of one drive: each stands for a drive of its own, as the disks it plays are.
  AppModel& start() {
    AppModel& m = ModelTest::start();
    m.db()->setPhysicalDisksSource([] { return QHash<QString, QString>{}; });
    return m;
  }

  // The view shown, with the keyboard when `active`, and waited for until the seeded library's four projects are
  // listed.
  void showAll(BackupsView& view, bool active = false) {
    view.resize(900, 560);
    view.show();
    if (active) {
      view.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    }
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return view.rowNames().size() == 4;
    }));
  }

  // Seeds the library: each project's files on the disks that hold them, and P-Film's one-disk import.
  void seed() {
    work_ = volumeFolder(QStringLiteral("TRAVAIL"), false);
    backup_ = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
    const QString archive = volumeFolder(QStringLiteral("ARCHIVE"), false);
    mount(work_, QStringLiteral("W1"), 2'000'000'000'000);
    mount(backup_, QStringLiteral("B1"), 4'000'000'000'000);
    mount(archive, QStringLiteral("R1"));
    const struct {
      QString project;
      QStringList disks;
    } projects[] = {
        {QStringLiteral("P-Film"), {QStringLiteral("W1")}},
        {QStringLiteral("P-Coche"), {QStringLiteral("W1")}},
        {QStringLiteral("P-Deux"), {QStringLiteral("W1"), QStringLiteral("B1")}},
        {QStringLiteral("P-Archive 2024"), {QStringLiteral("R1")}},
    };
    const QHash<QString, QString> roots{{QStringLiteral("W1"), work_},
                                        {QStringLiteral("B1"), backup_},
                                        {QStringLiteral("R1"), archive}};
    for (const auto& p : projects)
      for (const QString& disk : p.disks) {
        const QString projectRoot = roots[disk] + QLatin1Char('/') + p.project;
        const QByteArray bytes = QByteArray(3000, 'x') + p.project.toUtf8();
        vantel::test::writeFile(projectRoot + QStringLiteral("/2-RUSHS/A001.MP4"), bytes);
        model().db()->indexImported({disk, QFileInfo(roots[disk]).fileName(), true, roots[disk]}, p.project,
                                    {onDisk(disk, QStringLiteral("2-RUSHS/A001.MP4"), bytes, projectRoot)}, {}, {});
      }
    const QString film = work_ + QStringLiteral("/P-Film");
    const QByteArray clip = QByteArray(3000, 'x') + "P-Film";
    IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Film")), QStringLiteral("CAM"), {}, {}, 0, {}};
    const QList<CopyResult> results{onDisk(QStringLiteral("W1"), QStringLiteral("2-RUSHS/A001.MP4"), clip, film)};
    plan.copies.append(results[0].file);
    ingest_ = model().db()->recordIngest(plan, results, 1, IngestRecord::Status::single, std::nullopt,
                                         QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(),
                                         Destination{QStringLiteral("W1"), work_}, std::nullopt);
    model().bumpIndexVersion();
    model().projectsModel().refresh(false);  // the project folders written after the disks were mounted
    settle();
  }

  QString status(qint64 id) {
    return model().db()->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT status FROM ingest WHERE id = ?");
      q.bind(id);
      return q.step() ? q.text(0) : QString();
    });
  }

  QString work_, backup_;
  // The double backup of a project: the row's menu, then the disk's tile in the picker.
  void chooseDoubleBackup(BackupsView& view, const QString& project, const QString& disk) {
    bool clicked = false;
    clickMenuEntry(QStringLiteral("Faire la double sauvegarde"), &clicked);
    QTest::mouseClick(view.row(project)->findChild<QToolButton*>(QStringLiteral("actions")), Qt::LeftButton);
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      QApplication::processEvents();
      return clicked && view.picker();
    }));
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      QApplication::processEvents();
      return view.picker()->isVisible();
    }));
    settle();
    auto* tile = view.picker()->findChild<ChoiceTile*>(disk);
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
  }

  qint64 ingest_ = 0;
};

}  // namespace

TEST_F(BackupsViewTest, TheThreeStatesTheFiltersAndADoubleBackupStartedWithClicks) {
  AppModel& m = start();
  seed();
  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  ASSERT_NO_FATAL_FAILURE(showAll(view));
  EXPECT_EQ(view.rowNames(), (QStringList{"P-Archive 2024", "P-Coche", "P-Deux", "P-Film"}));
  EXPECT_EQ(view.summaryLabel()->text(), QStringLiteral("1 sauvegardé · 2 sur un seul disque · 1 à sauvegarder"));
  EXPECT_EQ(view.destinationButton()->text(), QStringLiteral("Vers : SAUVEGARDE"));
  // The search field is heard by its own name, not by the count line before it.
  AccessibleNames::install();  // as the application does
  auto* search = view.findChild<QLineEdit*>(QStringLiteral("projectSearch"));
  ASSERT_NE(search, nullptr);
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(search);
  ASSERT_NE(heard, nullptr);
  EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Chercher un projet"));
  auto stateOf = [&](const QString& p) { return view.row(p)->findChild<QLabel*>(QStringLiteral("stateText"))->text(); };
  EXPECT_EQ(stateOf("P-Archive 2024"), QStringLiteral("archivé"));
  EXPECT_EQ(stateOf("P-Deux"), QStringLiteral("sauvegardé"));
  EXPECT_EQ(stateOf("P-Coche"), QStringLiteral("à sauvegarder"));
  EXPECT_EQ(stateOf("P-Film"), QStringLiteral("une seule copie"));
  EXPECT_EQ(
      view.row("P-Deux")->findChild<QLabel*>(QStringLiteral("diskLine"))->text().section(QStringLiteral(" · "), 0, 0),
      QStringLiteral("SAUVEGARDE + TRAVAIL"));
  EXPECT_EQ(view.row("P-Deux")->findChild<QCheckBox*>(QStringLiteral("switch")), nullptr);
  EXPECT_TRUE(view.backupNowButton()->isEnabled());
  shoot(&view, QStringLiteral("backups-all"));

  // The filters and the search.
  const struct {
    int filter;
    const char* query;
    QStringList rows;
    const char* shot;
  } filters[] = {
      {1, "", {"P-Coche"}, "backups-filter-to-back-up"},
      {2, "", {"P-Film"}, "backups-filter-single-copy"},
      {3, "", {"P-Archive 2024", "P-Deux"}, "backups-filter-backed-up"},
      {0, "p-d", {"P-Deux"}, "backups-search"},
  };
  for (const auto& f : filters) {
    SCOPED_TRACE(f.shot);
    QTest::mouseClick(view.filterButton(f.filter), Qt::LeftButton);
    view.searchField()->clear();
    QTest::keyClicks(view.searchField(), QString::fromUtf8(f.query));
    settle();
    EXPECT_EQ(view.rowNames(), f.rows);
    shoot(&view, QString::fromUtf8(f.shot));
  }
  view.searchField()->clear();
  QTest::mouseClick(view.filterButton(0), Qt::LeftButton);
  settle();

  // A switch turned on opens the picker first; "Fermer" leaves the project unchecked.
  auto* toggle = view.row("P-Film")->findChild<QCheckBox*>(QStringLiteral("switch"));
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    QApplication::processEvents();
    return view.picker() && view.picker()->isVisible();
  }));
  settle();
  ASSERT_EQ(view.picker()->tiles().size(), 2);  // no archive disk
  EXPECT_EQ(view.picker()->tiles()[0]->title(), QStringLiteral("SAUVEGARDE"));
  EXPECT_TRUE(view.picker()->tiles()[0]->subtitle().startsWith(QStringLiteral("Sauvegarde · ")));
  EXPECT_TRUE(view.picker()->tiles()[0]->subtitle().endsWith(QStringLiteral(" libres")));
  EXPECT_EQ(view.picker()->tiles()[1]->title(), QStringLiteral("TRAVAIL"));
  EXPECT_FALSE(view.picker()->tiles()[0]->on());
  shoot(view.picker(), QStringLiteral("backups-picker"));
  QTest::mouseClick(view.picker()->closeButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(m.settings().backupProjects.contains(QStringLiteral("P-Film")));
  EXPECT_FALSE(view.row("P-Film")->findChild<QCheckBox*>(QStringLiteral("switch"))->isChecked());

  // The double backup: the row's menu, then the disk in the picker; the copy runs and the import is complete.
  ASSERT_NO_FATAL_FAILURE(chooseDoubleBackup(view, QStringLiteral("P-Film"), QStringLiteral("disk:B1")));
  EXPECT_EQ(m.settings().projectBackupDisk, QStringLiteral("B1"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return status(ingest_) == QStringLiteral("complete");
  }));
  EXPECT_EQ(vantel::test::readFile(backup_ + QStringLiteral("/P-Film/2-RUSHS/A001.MP4")),
            QByteArray(3000, 'x') + "P-Film");
  EXPECT_FALSE(m.settings().backupProjects.contains(QStringLiteral("P-Film")));  // a double backup checks nothing
  shoot(&view, QStringLiteral("backups-after-double-backup"));
}

TEST_F(BackupsViewTest, TheSettingsRowCountsSingleCopyProjectsAndLeadsToTheScreen) {
  AppModel& m = start();
  SingleCopyProjects row(m.projectsModel(), m.windowModel());
  const struct {
    QSet<QString> projects;
    const char* help;
  } cases[] = {
      {{}, "Tous tes projets sont sur au moins deux disques."},
      {{"P-A"}, "1 projet(s) sur un seul disque."},
      {{"P-A", "P-B"}, "2 projet(s) sur un seul disque."},
  };
  for (const auto& c : cases) {
    m.projectsModel().setSingleDiskProjects(c.projects);
    EXPECT_EQ(row.label()->help()->text(), QString::fromUtf8(c.help));
  }
  QTest::mouseClick(row.showButton(), Qt::LeftButton);
  EXPECT_EQ(m.windowModel().screen(), Screen::backups);
}

TEST_F(BackupsViewTest, TheProjectPanelShowsTheStorageOfTheSelectedProject) {
  AppModel& m = start();
  seed();
  AppImportServices services(m);
  ProjectPanel panel({m.settingsModel(), m.cardsModel(), m.projectsModel(), m.disksModel(), m.libraryModel(),
                      m.backupsModel(), m.archivesModel()},
                     services);
  panel.resize(360, 900);
  panel.show();
  m.cardsModel().setSelectedProject(QStringLiteral("P-Coche"));
  settle();
  ASSERT_TRUE(panel.storage()->isVisible());
  EXPECT_TRUE(panel.toBackUpBox()->isChecked());
  // The status is measured when the line shows: the backup disk has no folder of the project yet.
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return panel.backupStatusLine()->text() == QStringLiteral("Sur SAUVEGARDE · pas sauvegardé");
  })) << panel.backupStatusLine()->text().toStdString();
  EXPECT_FALSE(panel.doubleBackupButton()->isVisible());  // no one-disk import of it
  shoot(&panel, QStringLiteral("project-panel-storage"));

  // A project with a one-disk import offers its double backup; a click makes it.
  m.cardsModel().setSelectedProject(QStringLiteral("P-Film"));
  settle();
  EXPECT_FALSE(panel.toBackUpBox()->isChecked());
  EXPECT_FALSE(panel.backupStatusLine()->isVisible());
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return panel.doubleBackupButton()->isVisible();
  }));
  EXPECT_EQ(panel.doubleBackupButton()->text(), QStringLiteral("Faire la double sauvegarde de P-Film"));
  QTest::mouseClick(panel.doubleBackupButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return status(ingest_) == QStringLiteral("complete");
  }));
  // Counted again in the background once the import has its second copy.
  EXPECT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return !panel.doubleBackupButton()->isVisible();
  }));

  // Ticking it checks it and backs it up at once.
  QTest::mouseClick(panel.toBackUpBox(), Qt::LeftButton, {}, QPoint(8, panel.toBackUpBox()->height() / 2));
  EXPECT_TRUE(m.settings().backupProjects.contains(QStringLiteral("P-Film")));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return panel.backupStatusLine()->text() == QStringLiteral("Sur SAUVEGARDE · sauvegardé à jour");
  }));
}

// Another disk named SAUVEGARDE plugged in beside the projects' backup disk: the project panel's line says on which
// of the two the project is backed up.
TEST_F(BackupsViewTest, TheProjectPanelsBackupLineSaysWhichOfTwoDisksOfOneName) {
  AppModel& m = start();
  seed();
  mountLabelled(volumeFolder(QStringLiteral("SAUVEGARDE-2"), false), QStringLiteral("B2"), QStringLiteral("SAUVEGARDE"),
                QStringLiteral("/dev/sdy1"));
  settle();
  AppImportServices services(m);
  ProjectPanel panel({m.settingsModel(), m.cardsModel(), m.projectsModel(), m.disksModel(), m.libraryModel(),
                      m.backupsModel(), m.archivesModel()},
                     services);
  panel.resize(360, 900);
  panel.show();
  m.cardsModel().setSelectedProject(QStringLiteral("P-Coche"));
  // Whatever its state, measured or being backed up, the line names the disk.
  EXPECT_TRUE(vantel::test::waitUntil([&] {
    settle();
    const QString line = panel.backupStatusLine()->text();
    return line.startsWith(QStringLiteral("Sur SAUVEGARDE · B1 · ")) && !line.endsWith(QStringLiteral("…"));
  })) << panel.backupStatusLine()->text().toStdString();
}

// A second copy that does not verify on the backup disk is logged, and said on the project's row and in the
// problem line; the heartbeat does not copy it to that disk again, the disk plugged in again does.
TEST_F(BackupsViewTest, ASecondCopyThatDoesNotVerifyIsSaidOnItsRowAndNotRetriedInSilence) {
  AppModel& m = start();
  seed();
  // A backup disk that reads back otherwise than it was written, until it is mended.
  std::atomic<bool> failing = true;
  m.backupsModel().setSecondCopy(
      [&failing](const IngestPlan& plan, const Destination& to, const QString& project, const std::stop_token& stop) {
        QList<CopyResult> results = MirrorSync::copyPlan(plan, to, project, {}, stop);
        if (failing)
          for (CopyResult& r : results) {
            r.verified[to.volumeUUID] = false;
            r.notes << QStringLiteral("relu différent de la source");
          }
        return results;
      });
  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  ASSERT_NO_FATAL_FAILURE(showAll(view));

  ASSERT_NO_FATAL_FAILURE(chooseDoubleBackup(view, QStringLiteral("P-Film"), QStringLiteral("disk:B1")));
  const auto problemOnRow = [&]() -> QString {
    QLabel* l =
        view.row("P-Film") ? view.row("P-Film")->findChild<QLabel*>(QStringLiteral("secondCopyProblem")) : nullptr;
    return l ? l->text() : QString();
  };
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        settle();
        return !problemOnRow().isEmpty();
      },
      30000))
      << logTexts().join(u'\n').toStdString() << status(ingest_).toStdString()
      << m.backupsModel().backupProblem().value_or("-").toStdString()
      << m.windowModel().lastError().value_or("-").toStdString();
  EXPECT_EQ(problemOnRow(), QStringLiteral("2e copie non vérifiée sur SAUVEGARDE : 1 fichier(s), rien n'est marqué "
                                           "sauvegardé. Rebranche ce disque pour réessayer."));
  EXPECT_EQ(m.backupsModel().backupProblem(),
            QStringLiteral("2e copie arrêtée pour P-Film : 1 fichier(s) non vérifié(s) sur SAUVEGARDE. Rien n'est "
                           "marqué sauvegardé : elle sera retentée."));
  EXPECT_EQ(status(ingest_), QStringLiteral("backupPending"));
  const auto tries = [&] {
    return logTexts()
        .filter(QStringLiteral("2e copie de P-Film vers SAUVEGARDE : 1 fichier(s) non vérifié(s) "
                               "(2-RUSHS/A001.MP4)"))
        .size();
  };
  EXPECT_EQ(tries(), 1) << logTexts().join(u'\n').toStdString();

  // The heartbeat's pass leaves it as it is, still said.
  const int passes = m.backupsModel().passesDone();
  m.backupsModel().completePendingBackups();
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.backupsModel().passesDone() > passes && !m.backupsModel().backupRunning();
  }));
  EXPECT_EQ(tries(), 1);
  EXPECT_FALSE(problemOnRow().isEmpty());
  EXPECT_TRUE(m.backupsModel().backupProblem().has_value());

  // Mended and plugged in again: copied, verified, and nothing said any more.
  failing = false;
  fake_.unmount(backup_);
  settle();
  mount(backup_, QStringLiteral("B1"), 4'000'000'000'000);
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        settle();
        return status(ingest_) == QStringLiteral("complete");
      },
      30000))
      << logTexts().join(u'\n').toStdString();
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return problemOnRow().isEmpty();
  }));
  EXPECT_EQ(m.backupsModel().backupProblem(), std::nullopt);
}

// A row is heard by its project, its switch and its menu by what they do; the keyboard that turns the switch on
// through the disk picker is on that project's switch again once the rows are made anew.
TEST_F(BackupsViewTest, ARowIsHeardByItsProjectAndTheKeyboardComesBackToItsSwitchFromThePicker) {
  AppModel& m = start();
  seed();
  AccessibleNames::install();  // as the application does
  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  ASSERT_NO_FATAL_FAILURE(showAll(view, true));
  QWidget* row = view.row(QStringLiteral("P-Film"));
  auto heard = [](QObject* o) {
    QAccessibleInterface* i = o ? QAccessible::queryAccessibleInterface(o) : nullptr;
    return i ? i->text(QAccessible::Name) : QStringLiteral("<rien>");
  };
  const struct {
    QObject* control;
    const char* name;
  } names[] = {
      {row, "P-Film"},
      {row->findChild<QCheckBox*>(QStringLiteral("switch")), "À sauvegarder"},
      {row->findChild<QToolButton*>(QStringLiteral("actions")), "Plus d'actions"},
      {view.actionsMenu(QStringLiteral("P-Film")), "Plus d'actions : P-Film"},
      {view.destinationButton()->menu(), "Sur quel disque sauvegarder ?"},
  };
  for (const auto& c : names) EXPECT_EQ(heard(c.control), QString::fromUtf8(c.name));

  const QPointer<QCheckBox> toggle = row->findChild<QCheckBox*>(QStringLiteral("switch"));
  toggle->setFocus(Qt::TabFocusReason);
  QTest::keyClick(toggle, Qt::Key_Space);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    QApplication::processEvents();
    return view.picker() && view.picker()->isVisible();
  }));
  settle();
  auto* tile = view.picker()->findChild<ChoiceTile*>(QStringLiteral("disk:B1"));
  ASSERT_NE(tile, nullptr);
  tile->setFocus(Qt::TabFocusReason);
  QTest::keyClick(tile, Qt::Key_Space);
  // The project is checked, then copied at once: the keyboard stays in its row, on the menu once the switch has gone
  // with the copy.
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    QApplication::processEvents();
    return !view.picker();
  }));
  view.activateWindow();  // as the window manager gives it back once the sheet has gone
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  EXPECT_TRUE(vantel::test::waitUntil([&] {
    settle();
    QWidget* r = view.row(QStringLiteral("P-Film"));
    return !toggle && r && r->findChild<QLabel*>(QStringLiteral("stateText"))->text() == QStringLiteral("sauvegardé") &&
           QApplication::focusWidget() == r->findChild<QToolButton*>(QStringLiteral("actions"));
  })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nowhere");
  EXPECT_TRUE(m.settings().backupProjects.contains(QStringLiteral("P-Film")));
}

// A disk chosen by keys in « Sur quel disque sauvegarder ? », whichever control opened it: once the sheet has gone
// the keyboard is back in the screen's window, on a control that shows, with no click to find it again.
TEST_F(BackupsViewTest, ADiskChosenByKeysInThePickerGivesTheKeyboardBackToTheScreen) {
  AppModel& m = start();
  seed();
  ProjectSync::settle = std::chrono::milliseconds(300);  // a copy that lasts a moment, as a real one does
  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  ASSERT_NO_FATAL_FAILURE(showAll(view, true));
  const struct {
    const char* name;
    std::function<QWidget*()> opener;
  } cases[] = {
      {"« Sauvegarder maintenant »", [&]() -> QWidget* { return view.backupNowButton(); }},
      {"a row's switch",
       [&]() -> QWidget* {
         return view.row(QStringLiteral("P-Film"))->findChild<QCheckBox*>(QStringLiteral("switch"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.changeSettings([](AppSettings& s) { s.projectBackupDisk.reset(); });
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return !m.backupsModel().projectSyncRunning() && view.isActiveWindow();
    }));
    QWidget* opener = c.opener();
    ASSERT_TRUE(opener && opener->isEnabled());
    opener->setFocus(Qt::TabFocusReason);
    QTest::keyClick(opener, Qt::Key_Space);
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      QApplication::processEvents();
      return view.picker() && view.picker()->isActiveWindow();
    }));
    settle();  // its tiles made again once the disks' free space is read
    auto* tile = view.picker()->findChild<ChoiceTile*>(QStringLiteral("disk:B1"));
    ASSERT_NE(tile, nullptr);
    for (int i = 0; i < 8 && !tile->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(tile->hasFocus());
    QTest::keyClick(tile, Qt::Key_Space);
    EXPECT_TRUE(vantel::test::waitUntil(
        [&] {
          settle();
          QWidget* f = QApplication::focusWidget();
          return !view.picker() && f && view.isAncestorOf(f) && f->isVisible();
        },
        5000))
        << "the keyboard is "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nowhere");
  }
}

TEST_F(BackupsViewTest, TheOpenDestinationMenuShowsEachDisksSpaceOnceItIsRead) {
  AppModel& m = start();
  seed();
  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  ASSERT_NO_FATAL_FAILURE(showAll(view));
  // The first opening: nothing has read the disks' space yet. The menu runs its own loop, so it is read from a timer.
  QStringList seen;
  QTimer poll;
  int ticks = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QMenu* menu = view.destinationButton()->menu();
    if (!menu->isVisible()) return;
    seen.clear();
    for (QAction* a : menu->actions())
      if (a->objectName().startsWith(QStringLiteral("dest:"))) seen.append(a->text());
    if ((!seen.isEmpty() && !seen.join(QString()).contains(QLatin1Char('?'))) || ++ticks > 60) menu->close();
  });
  poll.start(50);
  QTest::mouseClick(view.destinationButton(), Qt::LeftButton);
  poll.stop();
  ASSERT_EQ(seen.size(), 3) << seen.join(QStringLiteral(" | ")).toStdString();
  for (const QString& text : seen) {
    EXPECT_FALSE(text.contains(QLatin1Char('?'))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" libres"))) << text.toStdString();
  }
}
