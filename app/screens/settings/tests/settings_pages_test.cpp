// The settings window and its pages on real parts, the disk services played by the test: which page shows, what the
// disk tiles offer and change, the import page's name pattern, the disks page's protection block, the shoot page. Every
// page is shot to the screenshots folder (VANTEL_SHOTS_DIR, else <build>/shots).
#include "app/screens/settings/advanced_options.h"
#include "app/state/settings_writer.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/settings/disks_page.h"
#include "app/screens/settings/general_page.h"
#include "app/screens/settings/import_page.h"
#include "app/screens/settings/memory_backup_view.h"
#include "app/screens/settings/role_block.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/settings/shoot_page.h"
#include "app/screens/settings/sleep_settings_view.h"
#include "app/settings/tests/settings_bench.h"
#include "app/screens/shell/accessible_names.h"
#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/setup_gate.h"
#include "app/screens/shell/theme.h"
#include "app/state/usage_profile.h"
#include "tests/support/pixels.h"
#include "tests/support/test_support.h"
#include "tests/support/x11_keys.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

namespace {

using vantel::test::waitUntil;

QString shotsDir() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  return dir;
}

void settle() {
  for (int i = 0; i < 6; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
  }
}

void shoot(QWidget* w, const QString& name) {
  settle();
  EXPECT_TRUE(w->grab().save(shotsDir() + QStringLiteral("/settings-") + name + QStringLiteral(".png")));
}

QStringList entries(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) out << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (grisé)"));
  return out;
}

QAction* entry(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

class SettingsPages : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    QSettings().clear();
    root_ = vantel::test::makeTempDir(QStringLiteral("media"));
    qputenv("VANTEL_MOUNT_ROOTS", root_.toUtf8());
  }
  void TearDown() override { qunsetenv("VANTEL_MOUNT_ROOTS"); }

  VolumeIdentity plug(const QString& uuid, const QString& name, qint64 free = 250'000'000'000) {
    VolumeIdentity v{uuid, name, true, root_ + QLatin1Char('/') + name};
    QDir().mkpath(*v.rootPath);
    bench_.free[uuid] = free;
    bench_.setMounted(bench_.mounted() + QList<VolumeIdentity>{v});
    return v;
  }

  QString root_;
  SettingsBench bench_;
  FakeFolderChooser chooser_;
};

TEST_F(SettingsPages, TheWindowShowsTheRememberedPageWhenListed) {
  {
    SettingsWindow window(bench_.parts(), chooser_);
    EXPECT_EQ(window.current(), SettingsSection::general) << "first launch";
    EXPECT_EQ(window.listed(),
              (QList<SettingsSection>{SettingsSection::general, SettingsSection::importer, SettingsSection::disques,
                                      SettingsSection::montage, SettingsSection::recherche}));
    EXPECT_NE(qobject_cast<GeneralPage*>(window.page()), nullptr);
  }
  SettingsWriter::set(QStringLiteral("settingsTab"), QStringLiteral("importer"));
  {
    SettingsWindow window(bench_.parts(), chooser_);
    EXPECT_EQ(window.current(), SettingsSection::importer);
  }
  // The shoot page during a shoot only; the stored word stays for when it is listed again.
  SettingsWriter::set(QStringLiteral("settingsTab"), QStringLiteral("tournage"));
  SettingsWindow window(bench_.parts(), chooser_);
  EXPECT_EQ(window.current(), SettingsSection::general);
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(QStringLiteral("settingsTab")).toString(), QStringLiteral("tournage"));
  bench_.setEvent(true);
  settle();
  EXPECT_EQ(window.listed().last(), SettingsSection::tournage);
  EXPECT_EQ(window.current(), SettingsSection::tournage);
  EXPECT_NE(window.page()->findChild<ShootPage*>(), nullptr);
  window.resize(820, 640);
  window.show();
  shoot(&window, QStringLiteral("shoot"));
  bench_.setEvent(false);
  settle();
  EXPECT_EQ(window.current(), SettingsSection::general);
  // Choosing a row stores its id and asks for the disks to be read again.
  const int refreshes = bench_.volumeRefreshes;
  window.sidebar()->setCurrentRow(1);
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(QStringLiteral("settingsTab")).toString(), QStringLiteral("import"));
  EXPECT_GT(bench_.volumeRefreshes, refreshes);
}

// A disk tile's menu and the "Ajouter un disque" menu as a screen reader gets them, opened by the pointer, by the
// keyboard's menu key and by Shift+F10: popup menus named after what they act on, whose entries are menu items by
// name, the never-sleep entry checked.
TEST_F(SettingsPages, RoleMenusReachTheScreenReaderHoweverTheyOpen) {
  const VolumeIdentity work = plug(QStringLiteral("11111111-aaaa"), QStringLiteral("TRAVAIL"));
  plug(QStringLiteral("22222222-bbbb"), QStringLiteral("SAUVEGARDE"));
  bench_.changeSettings([&](AppSettings& s) {
    s.workDisks = {{work.uuid, QString()}};
    s.nightPolicy.neverSleep = {work.uuid};
  });
  bench_.touch();
  QWidget frame;
  frame.resize(640, 260);
  RoleBlock block(bench_.parts(), chooser_, DiskRoleTiles::Role::work, &frame);
  block.setGeometry(10, 10, 620, 240);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  settle();
  ASSERT_EQ(block.tiles().size(), 1);
  const auto read = [](QMenu* menu) {
    QStringList out;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(menu);
    if (!a) return QStringLiteral("(pas d'objet accessible)");
    out << (a->role() == QAccessible::PopupMenu ? QStringLiteral("menu ") : QStringLiteral("? ")) +
               a->text(QAccessible::Name);
    for (int i = 0; i < a->childCount(); ++i) {
      QAccessibleInterface* item = a->child(i);
      if (!item || item->role() == QAccessible::Separator || item->state().invisible) continue;
      out << (item->role() == QAccessible::MenuItem ? QString() : QStringLiteral("? ")) +
                 (item->state().checked ? QStringLiteral("✓ ") : QString()) + item->text(QAccessible::Name);
    }
    return out.join(u'|');
  };
  const QString tileMenu = QStringLiteral(
      "menu Disque TRAVAIL|Mettre en veille maintenant|Choisir le dossier des projets…|✓ Ne jamais mettre en "
      "veille|Retirer de la liste");
  const QString addMenu = QStringLiteral("menu Ajouter un disque de travail|SAUVEGARDE");
  // The menu key as a lone key press, and as X11 sends it: a context-menu event from the keyboard, then the press.
  enum class Way { pointer, menuKey, x11MenuKey, shiftF10 };
  const struct {
    QWidget* on;
    QString menu;
  } places[] = {{block.menuButton(0), tileMenu}, {block.tiles()[0], tileMenu}, {block.addTile(), addMenu}};
  for (const auto& place : places) {
    for (Way way : {Way::pointer, Way::menuKey, Way::x11MenuKey, Way::shiftF10}) {
      SCOPED_TRACE(place.on->objectName().toStdString() + " " + std::to_string(int(way)));
      if (way == Way::pointer && place.on == block.tiles()[0]) continue;  // a click on the tile itself opens nothing
      place.on->setFocus(Qt::TabFocusReason);
      if (way == Way::pointer)
        QTest::mouseClick(place.on, Qt::LeftButton);
      else if (way == Way::menuKey)
        QTest::keyClick(place.on, Qt::Key_Menu);
      else if (way == Way::x11MenuKey)
        vantel::test::pressMenuKey(place.on);
      else
        QTest::keyClick(place.on, Qt::Key_F10, Qt::ShiftModifier);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(read(menu).toStdString(), place.menu.toStdString());
      // Opened by keys, it starts on its first entry, which a screen reader reads.
      if (way != Way::pointer) {
        ASSERT_NE(menu->activeAction(), nullptr);
        EXPECT_EQ(menu->activeAction()->text(), place.menu.section(u'|', 1, 1));
      }
      menu->close();
      settle();
    }
  }
}

// A disk's name is whatever it was formatted with: a "&" in it is shown and heard, and no letter after it becomes a
// shortcut of its tile, of its menu or of the entry that adds it.
TEST_F(SettingsPages, ADiskNameWithAnAmpersandIsShownAsItIsAndMakesNoShortcut) {
  const VolumeIdentity work = plug(QStringLiteral("11111111-aaaa"), QStringLiteral("R&D"));
  const VolumeIdentity other = plug(QStringLiteral("22222222-bbbb"), QStringLiteral("Tom&Jerry && Co"));
  bench_.changeSettings([&](AppSettings& s) { s.workDisks = {{work.uuid, QString()}}; });
  bench_.touch();
  QWidget frame;
  frame.resize(640, 260);
  RoleBlock block(bench_.parts(), chooser_, DiskRoleTiles::Role::work, &frame);
  block.setGeometry(10, 10, 620, 240);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  settle();
  ASSERT_EQ(block.tiles().size(), 1);
  const auto heard = [](QObject* o) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<rien>");
  };
  ChoiceTile* tile = block.tiles()[0];
  EXPECT_EQ(tile->title(), QStringLiteral("R&D"));
  EXPECT_EQ(heard(tile), QStringLiteral("R&D"));
  EXPECT_TRUE(tile->shortcut().isEmpty()) << tile->shortcut().toString().toStdString();

  QTest::mouseClick(block.menuButton(0), Qt::LeftButton);
  QMenu* menu = block.openMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(heard(menu), QStringLiteral("Disque R&D"));
  EXPECT_TRUE(QKeySequence::mnemonic(menu->title()).isEmpty()) << menu->title().toStdString();
  menu->close();
  settle();

  QTest::keyClick(block.addTile(), Qt::Key_Menu);
  menu = block.openMenu();
  ASSERT_NE(menu, nullptr);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->childCount(), 1);
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Tom&Jerry && Co"));
  // The letter after the name's "&" adds nothing.
  QTest::keyClick(menu, Qt::Key_J);
  settle();
  EXPECT_EQ(bench_.record().workDisks.size(), 1);
  if (block.openMenu()) block.openMenu()->close();
  settle();
}

// Two disks of one name, plugged or known to the library: the tiles and the add menu name each with the beginning of
// its UUID, and the one picked is the one given the role; a disk alone of its name stays bare.
TEST_F(SettingsPages, DisksOfOneNameReadApartInTheTilesAndTheAddMenu) {
  const VolumeIdentity work = plug(QStringLiteral("11111111-aaaa"), QStringLiteral("TRAVAIL"));
  plug(QStringLiteral("3f2a0000-bbbb"), QStringLiteral("SAUVEGARDE"));
  const VolumeIdentity second = plug(QStringLiteral("9b1c0000-cccc"), QStringLiteral("SAUVEGARDE1"));
  plug(QStringLiteral("55550000-eeee"), QStringLiteral("ROUGE"));
  // The second SAUVEGARDE is mounted on a folder of another name, as the system does for a second disk of one label.
  bench_.setMounted([&] {
    QList<VolumeIdentity> all = bench_.mounted();
    for (VolumeIdentity& v : all)
      if (v.uuid == second.uuid) v.name = QStringLiteral("SAUVEGARDE");
    return all;
  }());
  const QString away = QStringLiteral("7e7e0000-dddd");  // the work disk's old namesake, unplugged
  bench_.known = {VolumeRecord{away, QStringLiteral("TRAVAIL"), {}, {}, {}, std::nullopt}};
  bench_.changeSettings([&](AppSettings& s) { s.workDisks = {{work.uuid, QString()}, {away, QString()}}; });
  bench_.touch();

  QWidget frame;
  frame.resize(640, 260);
  RoleBlock block(bench_.parts(), chooser_, DiskRoleTiles::Role::work, &frame);
  block.setGeometry(10, 10, 620, 240);
  frame.show();
  settle();
  ASSERT_EQ(block.tiles().size(), 2);
  EXPECT_EQ(block.tiles()[0]->title(), QStringLiteral("TRAVAIL · 1111"));
  EXPECT_EQ(block.tiles()[1]->title(), QStringLiteral("TRAVAIL · 7e7e"));

  QTest::mouseClick(block.addTile(), Qt::LeftButton);
  ASSERT_NE(block.openMenu(), nullptr);
  EXPECT_EQ(entries(block.openMenu()), (QStringList{"SAUVEGARDE · 3f2a", "SAUVEGARDE · 9b1c", "ROUGE"}));
  QAction* picked = entry(block.openMenu(), QStringLiteral("SAUVEGARDE · 9b1c"));
  ASSERT_NE(picked, nullptr);
  picked->trigger();
  settle();
  ASSERT_EQ(bench_.record().workDisks.size(), 3);
  EXPECT_EQ(bench_.record().workDisks[2].uuid, second.uuid);
  if (block.openMenu()) block.openMenu()->close();
  settle();
}

TEST_F(SettingsPages, RoleTilesOfferWhatTheDiskStateAllows) {
  const VolumeIdentity work = plug(QStringLiteral("11111111-aaaa"), QStringLiteral("TRAVAIL"));
  plug(QStringLiteral("22222222-bbbb"), QStringLiteral("SAUVEGARDE"));
  const QString away = QStringLiteral("33333333-cccc");
  const QString asleep = QStringLiteral("44444444-dddd");
  bench_.asleep.insert(asleep);
  bench_.changeSettings([&](AppSettings& s) {
    s.workDisks = {{work.uuid, QString()}, {away, QString()}, {asleep, QStringLiteral("Projets")}};
  });
  bench_.known = {VolumeRecord{asleep, QStringLiteral("NUIT"), {}, {}, {}, std::nullopt}};
  bench_.health[work.uuid] = DiskHealth::Status::failing;
  bench_.sleepLog = {QStringLiteral("12.03 23:10  TRAVAIL mis en veille"),
                     QStringLiteral("12.03 07:02  TRAVAIL réveillé")};
  bench_.touch();

  QWidget frame;
  frame.resize(640, 260);
  RoleBlock block(bench_.parts(), chooser_, DiskRoleTiles::Role::work, &frame);
  block.setGeometry(10, 10, 620, 240);
  frame.show();
  ASSERT_EQ(block.tiles().size(), 3);
  EXPECT_EQ(block.tiles()[0]->title(), QStringLiteral("TRAVAIL"));
  EXPECT_TRUE(block.tiles()[0]->subtitle().startsWith(QStringLiteral("⚠️ panne annoncée (SMART) · ")));
  EXPECT_EQ(block.tiles()[1]->title(), QStringLiteral("Disque 33333333…"));
  EXPECT_EQ(block.tiles()[1]->icon(), QStringLiteral("externaldrive"));
  EXPECT_EQ(block.tiles()[2]->title(), QStringLiteral("NUIT"));
  EXPECT_EQ(block.tiles()[2]->icon(), QStringLiteral("moon.zzz.fill"));
  EXPECT_EQ(block.tiles()[2]->subtitle(), QStringLiteral("en veille · Projets"));
  shoot(&frame, QStringLiteral("role-tiles"));

  // A connected disk.
  QTest::mouseClick(block.menuButton(0), Qt::LeftButton);
  EXPECT_EQ(entries(block.openMenu()), (QStringList{"Mettre en veille maintenant", "Choisir le dossier des projets…",
                                                    "Ne jamais mettre en veille", "Retirer de la liste"}));
  bench_.refusal = QStringLiteral("Une copie ou une lecture est en cours.");
  entry(block.openMenu(), QStringLiteral("Mettre en veille maintenant"))->trigger();
  EXPECT_EQ(bench_.reported, QStringList{QStringLiteral("Une copie ou une lecture est en cours.")});
  block.openMenu()->close();
  // A disk away: the folder choice is greyed.
  QTest::mouseClick(block.menuButton(1), Qt::LeftButton);
  EXPECT_EQ(entries(block.openMenu()), (QStringList{"Choisir le dossier des projets… (grisé)",
                                                    "Ne jamais mettre en veille", "Retirer de la liste"}));
  block.openMenu()->close();
  // A disk asleep: wake, not sleep; its folder can go back to the root.
  QTest::mouseClick(block.menuButton(2), Qt::LeftButton);
  EXPECT_EQ(entries(block.openMenu()),
            (QStringList{"Réveiller", "Choisir le dossier des projets… (grisé)", "Projets à la racine du disque",
                         "Ne jamais mettre en veille", "Retirer de la liste"}));
  entry(block.openMenu(), QStringLiteral("Réveiller"))->trigger();
  EXPECT_EQ(bench_.woken, QStringList{asleep});
  entry(block.openMenu(), QStringLiteral("Projets à la racine du disque"))->trigger();
  EXPECT_EQ(bench_.record().workDisks[2].folder, QString());
  block.openMenu()->close();

  // Never sleep, twice on: once in the list.
  settle();
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(block.menuButton(0), Qt::LeftButton);
    QAction* never = entry(block.openMenu(), QStringLiteral("Ne jamais mettre en veille"));
    if (!never->isChecked()) never->trigger();
    block.openMenu()->close();
    settle();
  }
  EXPECT_EQ(bench_.record().nightPolicy.neverSleep, QStringList{work.uuid});
  EXPECT_TRUE(block.tiles()[0]->subtitle().contains(QStringLiteral(" · jamais en veille")));

  // The projects folder: a folder on the disk becomes relative; one on another disk changes nothing.
  chooser_.answers = {*work.rootPath + QStringLiteral("/Clients/2026"), root_ + QStringLiteral("/SAUVEGARDE/x")};
  block.pickFolder(work.uuid, *work.rootPath);
  EXPECT_EQ(bench_.record().workDisks[0].folder, QStringLiteral("Clients/2026"));
  EXPECT_EQ(chooser_.startedIn.last(), *work.rootPath);
  EXPECT_EQ(chooser_.messages.last(), QStringLiteral("Choisis le dossier qui contient tes projets sur ce disque"));
  block.pickFolder(work.uuid, *work.rootPath);
  EXPECT_EQ(bench_.record().workDisks[0].folder, QStringLiteral("Clients/2026"));

  // Only a disk with no role is offered; with none left the menu says so.
  QTest::mouseClick(block.addTile(), Qt::LeftButton);
  EXPECT_EQ(entries(block.openMenu()), QStringList{"SAUVEGARDE"});
  entry(block.openMenu(), QStringLiteral("SAUVEGARDE"))->trigger();
  settle();
  QTest::mouseClick(block.addTile(), Qt::LeftButton);
  EXPECT_EQ(entries(block.openMenu()), QStringList{"Aucun autre disque branché (grisé)"});
  block.openMenu()->close();

  // Taking a disk off the list leaves the others and touches nothing else.
  QTest::mouseClick(block.menuButton(1), Qt::LeftButton);
  entry(block.openMenu(), QStringLiteral("Retirer de la liste"))->trigger();
  settle();
  EXPECT_EQ(block.tiles().size(), 3);
  EXPECT_EQ(bench_.record().workDisks.size(), 3);
}

TEST_F(SettingsPages, ImportPageNamePatternAndRawCameras) {
  SettingsWriter::set(QStringLiteral("optionsAvancees.import"), true);
  bench_.changeSettings([&](AppSettings& s) {
    s.rawOnlyCameras = {{QStringLiteral("canon"), true},
                        {QStringLiteral("Sony"), true},
                        {QStringLiteral("Ricoh"), false}};
  });
  QWidget frame;
  frame.resize(640, 1100);
  ImportPage page(bench_.parts(), &frame);
  page.resize(620, 1100);
  frame.show();
  settle();
  EXPECT_FALSE(page.namePattern()->isVisible()) << "renaming off: no picker";
  page.findChild<QCheckBox*>(QStringLiteral("renameCopies"))->click();
  settle();
  ASSERT_TRUE(page.namePattern()->isVisible());
  EXPECT_EQ(page.namePattern()->currentText(), QStringLiteral("Date, caméra, numéro (2026-07-10_R5C_0001)"));
  EXPECT_FALSE(page.customPattern()->isVisible());
  // "Personnalisé…" keeps the stored pattern in the field; a field equal to a preset stays custom.
  page.namePattern()->setCurrentIndex(page.namePattern()->findText(QStringLiteral("Personnalisé…")));
  settle();
  ASSERT_TRUE(page.customPattern()->isVisible());
  EXPECT_EQ(page.customPattern()->text(), QStringLiteral("{date}_{camera}_{num}"));
  page.customPattern()->setFocus();
  page.customPattern()->selectAll();
  QTest::keyClicks(page.customPattern(), QStringLiteral("{projet}_{date}_{num}"));
  settle();
  EXPECT_EQ(bench_.record().renamePattern, QStringLiteral("{projet}_{date}_{num}"));
  EXPECT_TRUE(page.customPattern()->isVisible());
  EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("rawOnlyCount"))->text(), QStringLiteral("2 appareils"));
  shoot(&frame, QStringLiteral("import-renaming"));

  // A stored pattern of no preset, custom mode not chosen: editing it to a preset's switches the picker back.
  ImportPage fresh(bench_.parts());
  bench_.changeSettings([](AppSettings& s) { s.renamePattern = QStringLiteral("{date}-{num}"); });
  settle();
  EXPECT_EQ(fresh.namePattern()->currentText(), QStringLiteral("Personnalisé…"));
  bench_.changeSettings([](AppSettings& s) { s.renamePattern = QStringLiteral("{date}_{camera}_{nom}"); });
  settle();
  EXPECT_EQ(fresh.namePattern()->currentText(),
            QStringLiteral("Date, caméra, nom d'origine (2026-07-10_R5C_A001C002)"));

  // The RAW-only sheet lists the cameras in code-point order and changes only their values.
  QTest::mouseClick(page.rawCamerasButton(), Qt::LeftButton);
  auto* sheet = frame.window()->findChild<Shell::AssistantSheet*>(QStringLiteral("rawCamerasSheet"));
  ASSERT_NE(sheet, nullptr);
  QStringList names;
  for (SettingLabel* l : sheet->findChildren<SettingLabel*>()) names << l->title()->text();
  EXPECT_EQ(names, (QStringList{"Ricoh", "Sony", "canon"}));
  sheet->findChildren<QCheckBox*>().first()->click();
  EXPECT_TRUE(bench_.record().rawOnlyCameras.value(QStringLiteral("Ricoh")));
  EXPECT_EQ(bench_.record().rawOnlyCameras.size(), 3);
  sheet->close();
}

TEST_F(SettingsPages, DisksPageProtectionBlock) {
  SettingsWriter::set(QStringLiteral("optionsAvancees.disques"), true);
  plug(QStringLiteral("55555555-eeee"), QStringLiteral("SSD"));
  bench_.changeSettings([&](AppSettings& s) { s.projectBackupDisk = QStringLiteral("abcdef0123456789"); });
  bench_.changeSettings([&](AppSettings& s) { s.spaceAlertGB = 4000; });
  bench_.smartctl = false;
  bench_.touch();
  QWidget frame;
  frame.resize(680, 1500);
  DisksPage page(bench_.parts(), chooser_, {}, &frame);
  page.resize(660, 1500);
  frame.show();
  settle();
  QStringList choices;
  for (int i = 0; i < page.projectBackup()->count(); ++i) choices << page.projectBackup()->itemText(i);
  EXPECT_EQ(choices, (QStringList{"— Aucun —", "SSD", "Disque débranché (abcdef01…)"}));
  EXPECT_EQ(page.projectBackup()->currentText(), QStringLiteral("Disque débranché (abcdef01…)"));
  page.projectBackup()->setCurrentIndex(0);
  EXPECT_EQ(bench_.record().projectBackupDisk, std::nullopt);
  // The stepper stops at its ends and moves by 10.
  page.spaceAlert()->stepUp();
  EXPECT_EQ(bench_.record().spaceAlertGB, 4000);
  page.spaceAlert()->stepDown();
  settle();
  EXPECT_EQ(bench_.record().spaceAlertGB, 3990);
  EXPECT_EQ(page.spaceAlert()->parentWidget()->findChild<SettingLabel*>()->title()->text(),
            QStringLiteral("Alerte d'espace · 3990 Go"));
  // Health on: every status is read again; the help names the missing smartctl.
  bench_.health[QStringLiteral("55555555-eeee")] = DiskHealth::Status::failing;
  page.diskHealth()->click();
  settle();
  EXPECT_TRUE(bench_.record().diskHealthOn);
  EXPECT_EQ(bench_.healthChecks, 1);
  EXPECT_TRUE(bench_.health.isEmpty());
  EXPECT_TRUE(SettingsPage::rowOf(page.diskHealth())
                  ->findChild<SettingLabel*>()
                  ->help()
                  ->text()
                  .contains(QStringLiteral("smartctl n'est pas installé")));
  shoot(&frame, QStringLiteral("disks-protection"));

  // The copies of the memory: a folder chosen twice is listed once; "Retirer" takes it off.
  QTest::mouseClick(page.memoryGate()->tile(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page.memoryGate()->sheet() != nullptr; }, 2000));
  auto* view = page.memoryGate()->sheet()->findChild<MemoryBackupView*>();
  ASSERT_NE(view, nullptr);
  chooser_.answers = {QStringLiteral("/srv/copies"), QStringLiteral("/srv/copies")};
  QTest::mouseClick(view->addButton(), Qt::LeftButton);
  QTest::mouseClick(view->addButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(bench_.record().indexBackupFolders, QStringList{QStringLiteral("/srv/copies")});
  // The picker says what the folder is for, not the dialog's own « Chercher dans le dossier ».
  EXPECT_EQ(chooser_.messages.last(), QStringLiteral("Choisis le dossier où copier la mémoire de l'app"));
  EXPECT_TRUE(page.memoryGate()->configured());
  EXPECT_EQ(page.memoryGate()->summaryLabel()->text(), QStringLiteral("Copiée chaque jour dans 1 dossier(s)."));
  page.memoryGate()->sheet()->resize(560, 420);
  shoot(page.memoryGate()->sheet(), QStringLiteral("disks-memory-folders"));
  ASSERT_EQ(view->removeButtons().size(), 1);
  QTest::mouseClick(view->removeButtons().first(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(bench_.record().indexBackupFolders.isEmpty());
  EXPECT_FALSE(page.memoryGate()->configured());
  page.memoryGate()->sheet()->close();
}

TEST_F(SettingsPages, SleepSettingsHideWhatTheyDoNotUse) {
  bench_.changeSettings([&](AppSettings& s) { s.nightPolicy.enabled = true; });
  bench_.sleepLog = {QStringLiteral("12.03 23:10  TRAVAIL mis en veille")};
  bench_.touch();
  SleepSettingsView view(bench_.parts());
  view.resize(520, 600);
  view.show();
  settle();
  EXPECT_TRUE(view.end()->isVisible());
  EXPECT_TRUE(view.logLines()->isVisible());
  view.start()->setCurrentIndex(0);  // "Non"
  settle();
  EXPECT_EQ(bench_.record().nightPolicy.startMinute, std::nullopt);
  EXPECT_EQ(bench_.record().nightPolicy.endMinute, 420) << "the end is kept";
  EXPECT_FALSE(view.end()->isVisible());
  view.enabled()->click();
  settle();
  EXPECT_FALSE(view.idle()->isVisible());
  EXPECT_EQ(bench_.record().nightPolicy.idleMinutes, 30) << "the stored values stay when it is off";
}

TEST_F(SettingsPages, GeneralPageStoresOnlyWhatIsChanged) {
  bench_.changeSettings([&](AppSettings& s) { s.usageProfile = UsageProfile::solo; });
  GeneralPage page(bench_.parts());
  page.show();
  settle();
  QStringList labels;
  for (int i = 0; i < page.profile()->count(); ++i) labels << page.profile()->itemText(i);
  EXPECT_EQ(labels, (QStringList{"Pas encore choisi", "Je travaille seul", "Je travaille en équipe",
                                 "Je filme des événements"}));
  EXPECT_EQ(page.profile()->currentText(), QStringLiteral("Je travaille seul"));
  page.profile()->setCurrentIndex(0);
  EXPECT_EQ(bench_.record().usageProfile, UsageProfile::unset);
  const AppSettings before = bench_.record();
  page.findChild<QCheckBox*>(QStringLiteral("notifyTeam"))->click();
  AppSettings expected = before;
  expected.notifyTeam = false;
  EXPECT_EQ(bench_.record(), expected) << "one notification switch changes its own field only";
  // Opening at log-in follows the autostart entry, not the record.
  EXPECT_FALSE(page.startAtLogin()->isChecked());
  page.startAtLogin()->click();
  settle();
  EXPECT_TRUE(page.startAtLogin()->isChecked());
  EXPECT_EQ(bench_.record(), expected);
  page.startAtLogin()->click();
  settle();
  EXPECT_FALSE(page.startAtLogin()->isChecked());
  EXPECT_TRUE(bench_.reported.isEmpty());
}

TEST_F(SettingsPages, ShootPageShowsResolveOnlyWhenInstalled) {
  ShootPage page(bench_.parts());
  page.show();
  settle();
  EXPECT_FALSE(page.resolveAutoAdd()->isVisible());
  EXPECT_EQ(page.oneDiskFirst()->currentText(), QStringLiteral("Deux disques en même temps"));
  bench_.editing.resolve = true;
  bench_.touch();
  settle();
  EXPECT_TRUE(page.resolveAutoAdd()->isVisible());
  EXPECT_TRUE(page.resolveAutoAdd()->isChecked());
}

}  // namespace

TEST_F(SettingsPages, TabGoesFromTheSidebarDownThePageSectionsAddedLaterIncluded) {
  SettingsWindow window(bench_.parts(), chooser_);
  // Maintenance sections are made after the page's own blocks, yet stand between them.
  window.setMaintenanceSections({[](QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* row = new QHBoxLayout(section);
    row->addWidget(new QPushButton(QStringLiteral("Exporter le journal…"), section));
    row->addWidget(new QPushButton(QStringLiteral("Effacer le journal"), section));
    return section;
  }});
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_NE(qobject_cast<GeneralPage*>(window.page()), nullptr);
  window.sidebar()->setFocus(Qt::TabFocusReason);
  auto name = [](const QWidget* w) -> QString {
    if (!w) return QStringLiteral("(aucun)");
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
  };
  QStringList seen{name(window.focusWidget())};
  for (int i = 0; i < 9; ++i) {
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    seen << name(window.focusWidget());
  }
  EXPECT_EQ(seen, (QStringList{"Pages des réglages", "Mon profil", "Ouvrir Vantel au démarrage",
                               "Ouvrir à l'arrivée d'une carte", "Exporter le journal…", "Effacer le journal",
                               "Avancement des copies", "Nouvelles de l'équipe", "Fin des tâches longues",
                               "Pages des réglages"}));
}

// Every page title shows whole in the page list, at the window's smallest size.
TEST_F(SettingsPages, ThePageListShowsEveryTitleWhole) {
  SettingsWindow window(bench_.parts(), chooser_);
  window.setTeamPage([] { return static_cast<SettingsPage*>(nullptr); });
  window.resize(window.minimumSize());
  window.show();
  QApplication::processEvents();
  QListWidget* list = window.sidebar();
  ASSERT_GT(list->count(), 0);
  const QFontMetrics metrics(list->font());
  for (int i = 0; i < list->count(); ++i) {
    const QRect item = list->visualItemRect(list->item(i));
    // The title's room: the item less its padding, the icon and the gap after it.
    EXPECT_GE(std::min(item.right(), list->viewport()->width() - 8) - item.left() - 6 - 6 - 16 - 6,
              metrics.horizontalAdvance(list->item(i)->text()))
        << list->item(i)->text().toStdString();
  }
}

// Escape and Ctrl+W close the window from its page list and from a control of the page; a control that uses Escape
// keeps it. A screen reader hears a window named « Réglages », not a bare container.
TEST_F(SettingsPages, EscapeAndControlWCloseTheWindow) {
  SettingsWindow window(bench_.parts(), chooser_);
  AccessibleNames::install();
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(heard, nullptr);
  EXPECT_EQ(heard->role(), QAccessible::Window);
  EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Réglages"));
  for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
    for (int from = 0; from < 3; ++from) {
      SCOPED_TRACE(QKeySequence(keys).toString().toStdString() + " from " + std::to_string(from));
      window.show();
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      QWidget* focused = window.sidebar();
      if (from == 1) focused = window.page()->findChild<QCheckBox*>();
      // A text field takes most keys; Ctrl+W still closes the window from it.
      if (from == 2) {
        if (keys.key() != Qt::Key_W) continue;
        // The first field of a page, its advanced options opened as a user opens them.
        QListWidget* list = window.sidebar();
        focused = nullptr;
        for (int row = 0; row < list->count() && !focused; ++row) {
          QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
          for (AdvancedOptions* fold : window.page()->findChildren<AdvancedOptions*>())
            if (fold->button()->isVisible()) QTest::mouseClick(fold->button(), Qt::LeftButton);
          for (QLineEdit* field : window.page()->findChildren<QLineEdit*>())
            if (!focused && field->isVisible() && field->isEnabled() && !field->isReadOnly() &&
                !qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
              focused = field;
        }
      }
      ASSERT_NE(focused, nullptr);
      focused->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == focused; }, 10'000));
      QTest::keyClick(focused, keys.key(), keys.keyboardModifiers());
      EXPECT_FALSE(window.isVisible());
    }
  }
}

// The disks page's tiles the keyboard reaches by Tab show it is there: a plugged disk's tile (already outlined in the
// accent) and each role's dashed « Ajouter un disque », where Space opens the menu.
TEST_F(SettingsPages, TheKeyboardShowsOnTheDiskTiles) {
  const VolumeIdentity work = plug(QStringLiteral("11111111-aaaa"), QStringLiteral("TRAVAIL"));
  plug(QStringLiteral("22222222-bbbb"), QStringLiteral("SAUVEGARDE"));
  bench_.changeSettings([&](AppSettings& s) { s.workDisks = {{work.uuid, QString()}}; });
  bench_.touch();
  QWidget frame;
  frame.resize(680, 1500);
  DisksPage page(bench_.parts(), chooser_, {}, &frame);
  page.resize(660, 1500);
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  settle();
  QList<ChoiceTile*> adds;
  for (ChoiceTile* t : page.findChildren<ChoiceTile*>(QStringLiteral("addDiskTile")))
    if (t->isVisibleTo(&frame)) adds << t;
  ASSERT_GE(adds.size(), 2);
  ChoiceTile* disk = page.findChild<ChoiceTile*>(QStringLiteral("diskTile"));
  ASSERT_TRUE(disk && disk->on());
  const struct {
    const char* name;
    ChoiceTile* tile;
  } cases[] = {{"TRAVAIL", disk}, {"Ajouter un disque (travail)", adds[0]}, {"Ajouter un disque (2e rôle)", adds[1]}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    settle();
    const QImage without = c.tile->grab().toImage();
    // From the page's start, by Tab only.
    QTest::keyClick(&frame, Qt::Key_Tab);
    for (int i = 0; i < 80 && !c.tile->hasFocus() && QApplication::focusWidget(); ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(c.tile->hasFocus());
    settle();
    const QImage with = c.tile->grab().toImage();
    const int changed = vantel::test::pixelsChanged(with, without);
    // At least the length of its two long sides.
    EXPECT_GE(changed, 2 * c.tile->width()) << c.tile->width() << "×" << c.tile->height();
    c.tile->grab().save(shotsDir() + QStringLiteral("/focus-tile-%1.png").arg(&c - cases));
  }
}

// The three roles' « Ajouter un disque » tiles and each disk tile's « ··· » are heard by the role or the disk they act
// on: the page shows the same text or icon on each.
TEST_F(SettingsPages, EachRolesAddTileAndEachDisksMenuAreHeardByWhatTheyActOn) {
  const VolumeIdentity work = plug(QStringLiteral("11111111-aaaa"), QStringLiteral("TRAVAIL"));
  const VolumeIdentity backup = plug(QStringLiteral("22222222-bbbb"), QStringLiteral("SAUVEGARDE"));
  bench_.changeSettings([&](AppSettings& s) {
    s.workDisks = {{work.uuid, QString()}};
    s.backupDisks = {{backup.uuid, QString()}};
  });
  bench_.touch();
  QWidget frame;
  frame.resize(640, 800);
  const auto heard = [](QWidget* w) {
    QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return a ? a->text(QAccessible::Name) : QStringLiteral("<rien>");
  };
  const struct {
    DiskRoleTiles::Role role;
    const char* add;
    const char* menu;
  } roles[] = {{DiskRoleTiles::Role::work, "Ajouter un disque de travail", "Plus d'actions : TRAVAIL"},
               {DiskRoleTiles::Role::backup, "Ajouter un disque de sauvegarde", "Plus d'actions : SAUVEGARDE"},
               {DiskRoleTiles::Role::archive, "Ajouter un disque d'archive", nullptr}};
  for (const auto& r : roles) {
    SCOPED_TRACE(r.add);
    RoleBlock block(bench_.parts(), chooser_, r.role, &frame);
    block.setGeometry(10, 10, 620, 240);
    frame.show();
    settle();
    EXPECT_EQ(heard(block.addTile()), QString::fromUtf8(r.add));
    if (r.menu) {
      EXPECT_EQ(heard(block.menuButton(0)), QString::fromUtf8(r.menu));
    }
  }
}
