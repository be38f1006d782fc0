// The user's road by keys alone (root only: the disks and the card are ext4 images loop-mounted under a mount root of
// the test's own): a fresh start, the disks given their roles from the sidebar, a new project made and an existing one
// chosen, a card imported to its verdict, and its report asked for, first where nothing can open a folder, then with
// the desktop's opener watched. No mouse event is sent. Screenshots go to <build>/shots (VANTEL_SHOTS_DIR).
#include "app/screens/diagnostics/release_notes_sheet.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/entry/shell_windows.h"
#include "app/entry/tests/keyboard_access.h"
#include "app/entry/tests/user_road_fixture.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/projects/new_project_sheet.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "tests/support/x11_keys.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QUrl>

#include <iostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace vantel::test;
using namespace vantel::road;
using namespace vantel::access;

// Stands in for the desktop's opener: an xdg-open that writes what it was given into `given` and succeeds.
QString openerFolder(const QString& given) {
  const QString bin = makeTempDir(QStringLiteral("opener"));
  const QString opener = bin + QStringLiteral("/xdg-open");
  writeFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + given.toUtf8() + "'\n");
  QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return bin;
}

void settle() {
  for (int i = 0; i < 3; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
  }
}

// The keys pressed along the road, a typed name counting as one.
int keysPressed = 0;

// The key pressed where the focus is (the window while nothing has it); the menu key as X11 delivers it.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  ++keysPressed;
  QWidget* at = QApplication::activePopupWidget();
  if (!at) at = QApplication::focusWidget();
  if (!at) at = window;
  if (key == Qt::Key_Menu && modifiers == Qt::NoModifier)
    vantel::test::pressMenuKey(at);
  else
    QTest::keyClick(at, key, modifiers);
  QApplication::processEvents();
}

void type(const QString& text) {
  ++keysPressed;
  QTest::keyClicks(QApplication::focusWidget(), text);
  QApplication::processEvents();
}

// Tab until the focus is on a control that `wanted` accepts; false after a whole round and more.
bool tabTo(QWidget* window, const std::function<bool(QWidget*)>& wanted, int most = 150) {
  for (int i = 0; i < most; ++i) {
    if (QApplication::focusWidget() && wanted(QApplication::focusWidget())) return true;
    press(window, Qt::Key_Tab);
    settle();
  }
  return QApplication::focusWidget() && wanted(QApplication::focusWidget());
}

// A sheet closed: the window manager gives the window the focus back (the offscreen platform does not by itself).
bool backTo(QWidget* window) {
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

bool named(QWidget* w, const QString& objectName) { return w->objectName() == objectName; }

bool buttonText(QWidget* w, const QString& text) {
  auto* b = qobject_cast<QAbstractButton*>(w);
  return b && b->text() == text;
}

// In the open menu, Down until `entry` is highlighted, then Return.
bool chooseInMenu(QWidget* window, const QString& entry) {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return false;
  for (int i = 0; i < menu->actions().size() + 1; ++i) {
    if (menu->activeAction() && menu->activeAction()->text() == entry) {
      press(window, Qt::Key_Return);
      return true;
    }
    press(window, Qt::Key_Down);
  }
  return false;
}

}  // namespace

TEST(KeyboardRoad, ACardImportedToItsVerdictAndItsReportOpenedWithTheKeysAlone) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the card and the disks";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);
  LoopImage workDisk(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), newUUID(), 48);
  LoopImage backupDisk(mountRoot + QStringLiteral("/SAUVEGARDE"), QStringLiteral("SAUVEGARDE"), newUUID(), 48);
  ASSERT_TRUE(workDisk.ok() && backupDisk.ok()) << "the disk images could not be mounted";
  // An existing project, on both disks.
  for (const LoopImage* d : {&workDisk, &backupDisk}) QDir(d->mountPoint()).mkpath(QStringLiteral("P-Forel/2-RUSHS"));
  std::unique_ptr<LoopImage> card;  // unmounted after the application has gone

  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1280, 900);
  window.show();
  ASSERT_TRUE(backTo(&window));

  // A fresh start of a build shows the welcome sheet: Escape puts it away.
  app->checkReleaseNotes();
  if (ReleaseNotesSheet* welcome = app->releaseNotesSheet();
      welcome && waitUntil([&] { return welcome->isVisible(); }, 5000)) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(welcome));
    shoot(&window, QStringLiteral("keys-welcome"));
    press(&window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->releaseNotesSheet() || !app->releaseNotesSheet()->isVisible(); }));
    ASSERT_TRUE(backTo(&window));
  }

  // The roles: "Autres disques" unfolded by Space, then each disk's menu by the menu key.
  auto* disks = window.findChild<SidebarDiskList*>();
  ASSERT_NE(disks, nullptr);
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        for (QWidget* h : disks->groupHeaders())
          if (h->objectName() == QStringLiteral("diskGroup-Autres disques") && h->isVisible()) return true;
        return false;
      },
      60000))
      << "the two disks are not offered in the sidebar";
  if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
  ASSERT_TRUE(tabTo(&window, [](QWidget* w) { return named(w, QStringLiteral("diskGroup-Autres disques")); }));
  const int beforeRoles = keysPressed;
  press(&window, Qt::Key_Space);
  for (const auto& choice : {std::pair{QStringLiteral("TRAVAIL"), QStringLiteral("Disque de travail")},
                             {QStringLiteral("SAUVEGARDE"), QStringLiteral("Disque de sauvegarde")}}) {
    // Named references, not a structured binding: the lambda below captures the name, which clang refuses.
    const QString& disk = choice.first;
    const QString& role = choice.second;
    settle();
    ASSERT_TRUE(
        tabTo(&window, [&](QWidget* w) { return named(w, QStringLiteral("diskRowButton")) && buttonText(w, disk); }))
        << disk.toStdString() << " is not reached by Tab";
    press(&window, Qt::Key_Menu);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }))
        << "no menu for " << disk.toStdString();
    ASSERT_TRUE(chooseInMenu(&window, role)) << role.toStdString() << " is not in the menu";
    ASSERT_TRUE(waitUntil([&] { return !QApplication::activePopupWidget(); }));
  }
  ASSERT_TRUE(waitUntil(
      [&] {
        return model.disksModel().work() && model.disksModel().work()->name == QStringLiteral("TRAVAIL") &&
               model.disksModel().backup() && model.disksModel().backup()->name == QStringLiteral("SAUVEGARDE");
      },
      60000))
      << "the roles were not given";
  const int roleKeys = keysPressed - beforeRoles;
  std::cout << "keys for the two roles, from the disks' group: " << roleKeys << std::endl;
  EXPECT_LE(roleKeys, 12);
  shoot(&window, QStringLiteral("keys-roles"));

  // A card goes in.
  CardOptions options;
  options.clips = 2;
  options.photos = 1;
  options.volumeName = QStringLiteral("EOS_R5");
  card = std::make_unique<LoopImage>(mountRoot + QStringLiteral("/EOS_R5"), QStringLiteral("EOS_R5"));
  ASSERT_TRUE(card->ok());
  const FixtureCard files = makeCard(CardFamily::canonDcim, mountRoot, options);
  ASSERT_TRUE(waitUntil(
      [&] { return model.cardsModel().card() && model.cardsModel().card()->volumePath == card->mountPoint(); }, 60000))
      << "the card is not shown";
  ASSERT_TRUE(waitUntil([&] { return !model.cardsModel().card()->probing; }, 60000))
      << "the card's files were not read";
  settle();

  // A new project: Ctrl+N, its name, Return.
  press(&window, Qt::Key_N, Qt::ControlModifier);
  NewProjectSheet* sheet = app->shell().newProjectSheet();
  ASSERT_TRUE(sheet && waitUntil([&] { return sheet->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  ASSERT_EQ(QApplication::focusWidget(), sheet->nameField()) << "the sheet does not start in its name field";
  type(QStringLiteral("retour"));
  press(&window, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return model.cardsModel().selectedProject() == QStringLiteral("P-Retour"); }, 60000))
      << "the new project is not chosen";
  EXPECT_TRUE(QFileInfo(workDisk.mountPoint() + QStringLiteral("/P-Retour/2-RUSHS")).isDir());
  ASSERT_TRUE(backTo(&window));
  settle();

  // The existing one instead: "Changer" by Space, "forel" typed, Down to its row, Return.
  auto* view = qobject_cast<ImportView*>(window.rootView()->currentView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(unnamedControls(&window).join(u'\n').toStdString(), "") << "with a card shown";
  ASSERT_TRUE(tabTo(&window, [](QWidget* w) { return named(w, QStringLiteral("changeProject")); }));
  press(&window, Qt::Key_Space);
  ASSERT_TRUE(QApplication::focusWidget() && named(QApplication::focusWidget(), QStringLiteral("projectSearch")));
  type(QStringLiteral("forel"));
  press(&window, Qt::Key_Down);
  ASSERT_TRUE(QApplication::focusWidget() && named(QApplication::focusWidget(), QStringLiteral("projectRow")));
  press(&window, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return model.cardsModel().selectedProject() == QStringLiteral("P-Forel"); }));
  settle();
  shoot(&window, QStringLiteral("keys-card"));

  // The import, from its button reached by Tab.
  CardPanel* cardPanel = view->cardPanel();
  auto* importButton = cardPanel->findChild<QPushButton*>(QStringLiteral("importButton"));
  ASSERT_NE(importButton, nullptr);
  ASSERT_TRUE(waitUntil([&] { return importButton->isVisible() && importButton->isEnabled(); }, 60000))
      << "the import button stays off";
  // From nothing focused, Tab reads the sidebar and then the card: "Importer" comes early, each stop once.
  if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
  QList<QWidget*> before;
  while (QApplication::focusWidget() != importButton && before.size() <= 40) {
    press(&window, Qt::Key_Tab);
    settle();
    EXPECT_FALSE(before.contains(QApplication::focusWidget())) << describe(QApplication::focusWidget()).toStdString();
    before << QApplication::focusWidget();
  }
  ASSERT_EQ(QApplication::focusWidget(), importButton) << "Tab never reaches « Importer »";
  EXPECT_LE(before.size(), 20) << "« Importer » comes after " << before.size() << " stops";
  EXPECT_EQ(before.value(0), window.rootView()->sidebar()->itemButtons().value(0));
  press(&window, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return !model.importsModel().jobs().isEmpty(); }))
      << "Space on « Importer » started nothing";
  const QUuid id = model.importsModel().jobs()[0].id;
  // The job has nothing to press before its verdict: the keyboard waits where the next card is brought (or is
  // already on the verdict of a quick copy), not elsewhere in the window.
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        QWidget* focus = QApplication::focusWidget();
        JobPanel* started = panelFor(view, id);
        return focus &&
               (focus->objectName() == QStringLiteral("chooseFolder") || (started && started->isAncestorOf(focus)));
      },
      20000))
      << "after « Importer » the keyboard is on " << describe(QApplication::focusWidget()).toStdString();
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const ImportJob& j : model.importsModel().jobs())
          if (j.id == id) return j.finished();
        return false;
      },
      180000))
      << "the import never finished";
  settle();
  const ImportJob* job = nullptr;
  for (const ImportJob& j : model.importsModel().jobs())
    if (j.id == id) job = &j;
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->step, ImportJob::Step::done) << job->message.value_or(QString()).toStdString();
  for (const FixtureFile& f : files.files)
    EXPECT_FALSE(filesUnder(workDisk.mountPoint() + QStringLiteral("/P-Forel"))
                     .values(QFileInfo(f.relativePath).fileName())
                     .isEmpty())
        << f.relativePath.toStdString() << " is not on the work disk";

  // The verdict, shown in the job's panel.
  JobPanel* jobPanel = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (jobPanel = panelFor(view, id)) != nullptr; }));
  settle();
  auto* status = jobPanel->findChild<QLabel*>(QStringLiteral("status"));
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("Formatable"))) << status->text().toStdString();
  auto* hint = jobPanel->findChild<QLabel*>(QStringLiteral("formatHint"));
  ASSERT_TRUE(hint && hint->isVisibleTo(&window)) << "no verdict on formatting the card";
  EXPECT_EQ(hint->text(), QStringLiteral("Formatable · 2 copies vérifiées"));
  // The verdict takes the keyboard to the report, the job's next thing to act on.
  EXPECT_EQ(QApplication::focusWidget(), jobPanel->findChild<QPushButton*>(QStringLiteral("showReport")))
      << "after the verdict the keyboard is on " << describe(QApplication::focusWidget()).toStdString();
  EXPECT_EQ(unnamedControls(&window).join(u'\n').toStdString(), "") << "with a finished import";
  shoot(&window, QStringLiteral("keys-verdict"));

  // The report, where nothing can open a folder (no file manager on a bus, no opener, no xdg-open): said in French.
  ASSERT_TRUE(job->reportPath.has_value()) << "the import wrote no report";
  const QString reportFolder = QFileInfo(*job->reportPath).absolutePath();
  auto* report = jobPanel->findChild<QPushButton*>(QStringLiteral("showReport"));
  ASSERT_TRUE(report && report->isVisibleTo(&window));
  ASSERT_TRUE(tabTo(&window, [&](QWidget* w) { return w == report; })) << "Tab never reaches the report's button";
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", makeTempDir(QStringLiteral("nothing")).toUtf8());
  press(&window, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return window.messageAlert() && window.messageAlert()->isVisible(); }, 10000))
      << "asking for the report did nothing";
  qputenv("PATH", path);
  EXPECT_EQ(window.messageAlert()->text(),
            QStringLiteral("Impossible d'ouvrir « ") + reportFolder +
                QStringLiteral(
                    " » : aucun gestionnaire de fichiers ni aucune application ne répond. Ouvre-le à la main."));
  shoot(&window, QStringLiteral("keys-report-nothing-opens"));
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.messageAlert()));
  EXPECT_EQ(QApplication::focusWidget(), window.messageAlert()->button(QMessageBox::Ok))
      << "the alert's keyboard is on " << describe(QApplication::focusWidget()).toStdString();
  press(&window, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !window.messageAlert(); }));
  ASSERT_TRUE(backTo(&window));
  EXPECT_EQ(QApplication::focusWidget(), report)
      << "after the alert the keyboard is on " << describe(QApplication::focusWidget()).toStdString();
  std::cout << "keys for the whole card road: " << keysPressed << " (a typed name counts as one)" << std::endl;
  // No more than the road took when last measured: a focus lost on the way costs keys to find it again.
  EXPECT_LE(keysPressed, 54);

  // With an opener that answers: the report's folder opens.
  const QString given = makeTempDir(QStringLiteral("given")) + QStringLiteral("/given");
  qputenv("PATH", (openerFolder(given) + QStringLiteral(":/usr/bin:/bin")).toUtf8());
  ASSERT_TRUE(tabTo(&window, [&](QWidget* w) { return w == report; }));
  press(&window, Qt::Key_Space);
  const bool opened = waitUntil([&] { return QFile::exists(given); }, 10000);
  qputenv("PATH", path);
  ASSERT_TRUE(opened) << "the report's folder did not open";
  EXPECT_EQ(QString::fromUtf8(readFile(given)), reportFolder);
  settle();
  EXPECT_FALSE(window.messageAlert()) << "an opener that answered is told as a failure";

  app.reset();
}
