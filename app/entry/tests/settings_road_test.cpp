// The settings road: from a fresh HOME with two blank disks plugged in, the user opens the settings from the sidebar,
// gives one disk the work role and the other the backup role, turns on re-reading the card and sets the disks'
// sleep window, all with clicks and keys on the real widgets; the stored settings then differ in exactly those
// fields. Every page is shot to the screenshots folder (VANTEL_SHOTS_DIR, else <build>/shots).
#include "app/screens/diagnostics/crash_report_section.h"
#include "app/state/settings_writer.h"
#include "app/screens/diagnostics/reset_section.h"
#include "app/screens/diagnostics/tester_journal_section.h"
#include "app/entry/tests/window_clicks.h"
#include "app/entry/tests/user_road_fixture.h"
#include "app/entry/vantel_app.h"
#include "app/screens/projects/template_tree_editor.h"
#include "app/screens/settings/editing_page.h"
#include "app/root/app_model.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/settings/disks_page.h"
#include "app/screens/settings/general_page.h"
#include "app/screens/settings/import_page.h"
#include "app/screens/settings/role_block.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/settings/sleep_settings_view.h"
#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/setup_gate.h"
#include "app/screens/shell/main_window.h"
#include "platform/app_paths.h"
#include "platform/fake_volume_source.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>

namespace {

using namespace vantel::test;
using namespace vantel::road;

QJsonObject storedSettings() {
  AppSettings::waitForSaves();
  return QJsonDocument::fromJson(QSettings().value(QStringLiteral("settings")).toByteArray()).object();
}

// The members whose values differ between the two objects.
QStringList changedKeys(const QJsonObject& before, const QJsonObject& after) {
  QStringList keys;
  for (const QString& k : before.keys() + after.keys())
    if (!keys.contains(k) && before.value(k) != after.value(k)) keys << k;
  keys.sort();
  return keys;
}

void clickMenuEntry(QMenu* menu, const QString& text) {
  ASSERT_NE(menu, nullptr) << "no menu opened";
  ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 5000));
  for (QAction* a : menu->actions())
    if (a->text() == text) {
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
      return;
    }
  ADD_FAILURE() << "no menu entry " << text.toStdString();
}

void shootSettings(QWidget* window, const QString& name) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(window->grab().save(shotsDir() + QStringLiteral("/settings-") + name + QStringLiteral(".png")));
}

// Two blank disks under the test's mount root: ext4 images as root, else folders a fake volume source mounts.
class BlankDisks {
 public:
  BlankDisks(const QString& root, const QString& workUUID, const QString& backupUUID) {
    if (isRoot()) {
      a_ = std::make_unique<LoopImage>(root + QStringLiteral("/DISQUE-A"), QStringLiteral("DISQUE-A"), workUUID, 16);
      b_ = std::make_unique<LoopImage>(root + QStringLiteral("/DISQUE-B"), QStringLiteral("DISQUE-B"), backupUUID, 16);
      ok_ = a_->ok() && b_->ok();
      return;
    }
    VolumeSource::install(&fake_);
    for (const auto& [name, uuid] :
         {std::pair{QStringLiteral("DISQUE-A"), workUUID}, {QStringLiteral("DISQUE-B"), backupUUID}}) {
      VolumeInfo v;
      v.mountPoint = root + QLatin1Char('/') + name;
      QDir().mkpath(v.mountPoint);
      v.uuid = uuid;
      v.label = name;
      v.source = QStringLiteral("/dev/fake");
      fake_.mount(v, {8'000'000'000, 16'000'000'000});
    }
    ok_ = true;
  }
  ~BlankDisks() {
    if (!isRoot()) VolumeSource::install(nullptr);
  }
  bool ok() const { return ok_; }

 private:
  std::unique_ptr<LoopImage> a_, b_;
  FakeVolumeSource fake_;
  bool ok_ = false;
};

}  // namespace

TEST(SettingsRoad, RolesAnImportOptionAndTheSleepWindowSetWithTheMouseAreExactlyWhatIsSaved) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);
  const QString workUUID = newUUID();
  const QString backupUUID = newUUID();
  BlankDisks disks(mountRoot, workUUID, backupUUID);
  ASSERT_TRUE(disks.ok()) << "the blank disks could not be mounted";

  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1280, 900);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return model.volumes().size() >= 2; })) << "the two disks were not seen";
  // Whatever start-up stored is the starting point; a fresh record when it stored nothing.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  const QJsonObject before =
      QSettings().contains(QStringLiteral("settings")) ? storedSettings() : model.settings().toJson();

  // "Réglages" in the main window's sidebar.
  QToolButton* open = nullptr;
  for (QToolButton* b : window.findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("Réglages")) open = b;
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isVisible()) << "the sidebar hides its settings button";
  QTest::mouseClick(open, Qt::LeftButton);
  SettingsWindow* settings = app->settingsWindow();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }, 5000));
  EXPECT_EQ(settings->current(), SettingsSection::general) << "a first launch opens on the general page";
  QStringList rows;
  for (int i = 0; i < settings->sidebar()->count(); ++i) rows << settings->sidebar()->item(i)->text();
  EXPECT_EQ(rows, (QStringList{"Général", "Import", "Disques", "Montage", "Recherche", "Bibliothèque partagée"}));
  settings->resize(820, 900);
  shootSettings(settings, QStringLiteral("general"));
  // The maintenance sections stand between the general block and the notifications, in their order.
  {
    QWidget* reset = settings->page()->findChild<ResetSection*>();
    QWidget* journal = settings->page()->findChild<TesterJournalSection*>();
    QWidget* crashes = settings->page()->findChild<CrashReportSection*>();
    ASSERT_TRUE(reset && journal && crashes);
    auto y = [&](QWidget* w) { return w->mapTo(settings->page(), QPoint(0, 0)).y(); };
    EXPECT_LT(y(qobject_cast<GeneralPage*>(settings->page())->startAtLogin()), y(reset));
    EXPECT_LT(y(reset), y(journal));
    EXPECT_LT(y(journal), y(crashes));
  }
  // The rest of the page: the Log preview, the crash reports and the notifications.
  auto* area = settings->findChild<QScrollArea*>(QStringLiteral("settingsPage"));
  ASSERT_NE(area, nullptr);
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  shootSettings(settings, QStringLiteral("general-end"));
  area->verticalScrollBar()->setValue(0);

  // The disks page: DISQUE-A to work, DISQUE-B to backup.
  clickRow(settings->sidebar(), QStringLiteral("Disques"));
  auto* page = qobject_cast<DisksPage*>(settings->page());
  ASSERT_NE(page, nullptr);
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(QStringLiteral("settingsTab")).toString(), QStringLiteral("disques"));
  ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }, 5000));
  shootSettings(settings, QStringLiteral("disks-empty"));
  QTest::mouseClick(page->roleBlock(0)->addTile(), Qt::LeftButton);
  clickMenuEntry(page->roleBlock(0)->openMenu(), QStringLiteral("DISQUE-A"));
  ASSERT_TRUE(waitUntil([&] { return page->roleBlock(0)->tiles().size() == 1; }, 5000));
  EXPECT_EQ(page->roleBlock(0)->tiles()[0]->title(), QStringLiteral("DISQUE-A"));
  // A disk with a role is offered to no other role.
  QTest::mouseClick(page->roleBlock(1)->addTile(), Qt::LeftButton);
  QMenu* backupMenu = page->roleBlock(1)->openMenu();
  ASSERT_NE(backupMenu, nullptr);
  QStringList offered;
  for (QAction* a : backupMenu->actions()) offered << a->text();
  EXPECT_FALSE(offered.contains(QStringLiteral("DISQUE-A")));
  clickMenuEntry(backupMenu, QStringLiteral("DISQUE-B"));
  ASSERT_TRUE(waitUntil([&] { return page->roleBlock(1)->tiles().size() == 1; }, 5000));
  EXPECT_TRUE(page->roleBlock(1)->tiles()[0]->subtitle().endsWith(QStringLiteral(" libres")))
      << page->roleBlock(1)->tiles()[0]->subtitle().toStdString();
  // A connected disk can be put to sleep by hand, through the application's disk services.
  QTest::mouseClick(page->roleBlock(0)->menuButton(0), Qt::LeftButton);
  QMenu* tileMenu = page->roleBlock(0)->openMenu();
  ASSERT_NE(tileMenu, nullptr);
  QStringList tileEntries;
  for (QAction* a : tileMenu->actions())
    if (!a->isSeparator()) tileEntries << a->text();
  EXPECT_EQ(tileEntries, (QStringList{"Mettre en veille maintenant", "Choisir le dossier des projets…",
                                      "Ne jamais mettre en veille", "Retirer de la liste"}));
  tileMenu->close();

  // The sleep window: switched on, then the night from 23 h, in the gate's sheet.
  QTest::mouseClick(page->sleepGate()->tile(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->sleepGate()->sheet() && page->sleepGate()->sheet()->isVisible(); }, 5000));
  Shell::AssistantSheet* sheet = page->sleepGate()->sheet();
  auto* sleep = sheet->findChild<SleepSettingsView*>();
  ASSERT_NE(sleep, nullptr);
  EXPECT_FALSE(sleep->idle()->isVisible()) << "with the feature off, only its switch shows";
  QTest::mouseClick(sleep->enabled(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return sleep->start()->isVisible(); }, 5000));
  EXPECT_EQ(sleep->start()->currentText(), QStringLiteral("dès 22 h"));
  sleep->start()->setFocus();
  QTest::keyClick(sleep->start(), Qt::Key_Down);
  ASSERT_TRUE(waitUntil([&] { return model.settings().nightPolicy.startMinute == 23 * 60; }, 5000));
  sheet->resize(560, 560);
  shootSettings(sheet, QStringLiteral("disks-sleep-sheet"));
  QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !page->sleepGate()->sheet(); }, 5000));
  ASSERT_TRUE(waitUntil([&] { return page->sleepGate()->configured(); }, 5000));
  EXPECT_EQ(page->sleepGate()->summaryLabel()->text(), QStringLiteral("Activée, après 30 min, et la nuit dès 23 h."));
  QTest::mouseClick(page->fold()->button(), Qt::LeftButton);
  shootSettings(settings, QStringLiteral("disks"));
  QTest::mouseClick(page->memoryGate()->tile(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->memoryGate()->sheet() && page->memoryGate()->sheet()->isVisible(); }, 5000));
  page->memoryGate()->sheet()->resize(560, 420);
  shootSettings(page->memoryGate()->sheet(), QStringLiteral("disks-memory-sheet"));
  QTest::mouseClick(page->memoryGate()->sheet()->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !page->memoryGate()->sheet(); }, 5000));

  // The import page: re-read the card before saying it may be formatted.
  clickRow(settings->sidebar(), QStringLiteral("Import"));
  auto* import = qobject_cast<ImportPage*>(settings->page());
  ASSERT_NE(import, nullptr);
  ASSERT_TRUE(waitUntil([&] { return import->rereadCard()->isVisible(); }, 5000));
  QTest::mouseClick(import->rereadCard(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return model.settings().rereadCard; }, 5000));
  QTest::mouseClick(import->fold()->button(), Qt::LeftButton);
  shootSettings(settings, QStringLiteral("import"));

  // What is saved: those changes and nothing else.
  const QJsonObject after = storedSettings();
  EXPECT_EQ(changedKeys(before, after), (QStringList{"backupDisks", "nightPolicy", "rereadCard", "workDisks"}));
  EXPECT_EQ(after.value(QStringLiteral("workDisks")), (QJsonArray{QJsonObject{{"uuid", workUUID}, {"folder", ""}}}));
  EXPECT_EQ(after.value(QStringLiteral("backupDisks")),
            (QJsonArray{QJsonObject{{"uuid", backupUUID}, {"folder", ""}}}));
  EXPECT_EQ(after.value(QStringLiteral("rereadCard")), QJsonValue(true));
  QJsonObject night = before.value(QStringLiteral("nightPolicy")).toObject();
  night[QStringLiteral("enabled")] = true;
  night[QStringLiteral("startMinute")] = 23 * 60;
  EXPECT_EQ(after.value(QStringLiteral("nightPolicy")).toObject(), night);

  // The folds are screen preferences: they stay open when the window opens again.
  settings->close();
  window.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 5000));
  QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }, 5000));
  EXPECT_EQ(settings->current(), SettingsSection::importer) << "the window opens on the page chosen last";
  EXPECT_TRUE(qobject_cast<ImportPage*>(settings->page())->fold()->isOpen());
  EXPECT_EQ(storedSettings(), after);

  // The editing page holds the folder template's tree: a folder taken out of it is gone from the template stored.
  clickRow(settings->sidebar(), QStringLiteral("Montage"));
  auto* editing = qobject_cast<EditingPage*>(settings->page());
  ASSERT_NE(editing, nullptr);
  QTest::mouseClick(editing->fold()->button(), Qt::LeftButton);
  auto* tree = editing->findChild<TemplateTreeEditor*>();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->rowCount(), 22);
  QMenu* folderMenu = tree->menu(QStringLiteral("4-GRAPHISMES"));
  ASSERT_NE(folderMenu, nullptr);
  for (QAction* a : folderMenu->actions())
    if (a->text() == QStringLiteral("Retirer du modèle")) a->trigger();
  ASSERT_TRUE(waitUntil([&] { return tree->rowCount() == 15; }, 5000));
  const QJsonArray folders = storedSettings().value(QStringLiteral("projectFolders")).toArray();
  EXPECT_EQ(folders.size(), 15);
  for (const QJsonValue f : folders)
    EXPECT_FALSE(f.toString().startsWith(QLatin1String("4-GRAPHISMES"))) << f.toString().toStdString();
  shootSettings(settings, QStringLiteral("editing"));
}
