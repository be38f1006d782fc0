// The sidebar's disk list over a host whose values the test sets: groups by role, the other disks, the hint, each
// row's badges, and what a click, a group header and the context menu do.
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/shell/theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace vantel::diskmap;

namespace {

class SidebarDiskListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();
    Theme::applyToApplication();
    host_.db_ = Library::open(vantel::test::makeTempDir(QStringLiteral("lib")) + QStringLiteral("/vantel.sqlite"));
    sql(*host_.db_, QStringLiteral("INSERT INTO volume (uuid, name, label, lastScan) VALUES "
                                   "('W', 'WORK', NULL, '2026-11-01 10:00:00.000'),"
                                   "('B', 'SAUV-2020', 'Sauvegarde rouge', '2026-10-01 10:00:00.000'),"
                                   "('A', 'ARCH-01', 'Archives 2018', NULL)"));
    const VolumeIdentity work = mounted(QStringLiteral("W"), QStringLiteral("WORK"));
    const VolumeIdentity other = mounted(QStringLiteral("O"), QStringLiteral("Untitled"));
    host_.volumes_ = {work, other};
    host_.space_.insert(QStringLiteral("W"), {80'000'000'000, 2'000'000'000'000});  // 96 % full
    host_.space_.insert(QStringLiteral("O"), {700'000'000'000, 1'000'000'000'000});
    host_.settings_.workDisks = {{QStringLiteral("W"), QString()}, {QStringLiteral("W2"), QString()}};
    host_.settings_.backupDisks = {{QStringLiteral("B"), QString()}};
    host_.settings_.archiveDisks = {{QStringLiteral("A"), QString()}};
    host_.sleeping_ = {QStringLiteral("B")};
  }

  SidebarDiskList& show() {
    sidebar_ = std::make_unique<Sidebar>();
    list_ = new SidebarDiskList(host_);
    sidebar_->setDiskList(list_);
    sidebar_->resize(236, 760);
    sidebar_->show();
    settle();
    return *list_;
  }

  QStringList menuTexts(int row) {
    QStringList texts;
    QMenu* menu = list_->menuFor(row);
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text();
    delete menu;
    return texts;
  }

  void trigger(int row, const QString& text) {
    QMenu* menu = list_->menuFor(row);
    for (QAction* a : menu->actions())
      if (a->text() == text) a->trigger();
    delete menu;
  }

  FakeHost host_;
  std::unique_ptr<Sidebar> sidebar_;
  SidebarDiskList* list_ = nullptr;
};

}  // namespace

TEST_F(SidebarDiskListTest, GroupsRowsAndBadges) {
  SidebarDiskList& list = show();
  const SidebarDisks::List& shown = list.shown();
  ASSERT_EQ(shown.groups.size(), 4);
  EXPECT_EQ(shown.groups[0].header, QStringLiteral("Travail (2)"));
  EXPECT_EQ(shown.groups[3].header, QStringLiteral("Autres disques (1)"));
  EXPECT_TRUE(shown.groups[3].folded);  // until asked
  const SidebarDisks::Row& work = shown.groups[0].rows[0];
  EXPECT_EQ(work.name, QStringLiteral("WORK"));
  EXPECT_TRUE(work.full);
  EXPECT_EQ(work.detail, QStringLiteral("80 Go"));
  const SidebarDisks::Row& missing = shown.groups[0].rows[1];
  EXPECT_EQ(missing.name, QStringLiteral("Travail"));  // never seen: the title
  EXPECT_EQ(missing.detail, QStringLiteral("débranché"));
  const SidebarDisks::Row& backup = shown.groups[1].rows[0];
  EXPECT_EQ(backup.name, QStringLiteral("Sauvegarde rouge"));
  EXPECT_EQ(backup.symbol, QStringLiteral("moon.zzz.fill"));
  EXPECT_FALSE(shown.hint);  // backup and archive disks both given

  // Unfolding the other disks shows the disk without a role.
  QTest::mouseClick(list.groupHeaders().last(), Qt::LeftButton);
  EXPECT_TRUE(QSettings().value(QStringLiteral("showOtherDisks")).toBool());
  ASSERT_EQ(list.shown().groups[3].rows.size(), 1);
  EXPECT_EQ(list.shown().groups[3].rows[0].title, QStringLiteral("Pas de rôle"));
  settle();
  EXPECT_TRUE(sidebar_->grab().toImage().save(shotsDir() + QStringLiteral("/diskmap-sidebar-disks.png")));

  // Folding "Sauvegarde" stores it; its rows go.
  QTest::mouseClick(list.groupHeaders()[1], Qt::LeftButton);
  EXPECT_EQ(QSettings().value(QStringLiteral("groupesDisquesReplies")).toString(), QStringLiteral("Sauvegarde"));
  EXPECT_TRUE(list.shown().groups[1].rows.isEmpty());
}

TEST_F(SidebarDiskListTest, ClicksAndContextMenu) {
  SidebarDiskList& list = show();
  // A disk read once opens its files; one never read opens "Mes disques".
  QTest::mouseClick(list.rowButtons()[0], Qt::LeftButton);
  EXPECT_EQ(host_.calls.last(), QStringLiteral("open library W"));
  QTest::mouseClick(list.rowButtons()[1], Qt::LeftButton);
  EXPECT_EQ(host_.calls.last(), QStringLiteral("open mapping"));

  EXPECT_EQ(menuTexts(0), (QStringList{"Mettre en veille maintenant", "Éjecter", "Disque de travail",
                                       "Disque de sauvegarde", "Disque d'archive", "Pas de rôle",
                                       "Ceci est une carte (proposer l'import)", "Ceci est un disque"}));
  EXPECT_EQ(menuTexts(2).first(), QStringLiteral("Réveiller"));
  trigger(2, QStringLiteral("Réveiller"));
  EXPECT_EQ(host_.calls.last(), QStringLiteral("wake B"));
  // A refused sleep is told.
  host_.sleepRefusal = QStringLiteral("Une copie ou une lecture est en cours.");
  trigger(0, QStringLiteral("Mettre en veille maintenant"));
  EXPECT_EQ(host_.calls.last(), QStringLiteral("report Une copie ou une lecture est en cours."));
  trigger(0, QStringLiteral("Disque d'archive"));
  EXPECT_EQ(host_.calls.last(), QStringLiteral("role W archive"));

  // In a shoot: the two disks only, no role entries, and a click goes to the shoot's plans.
  host_.event_ = std::make_pair(QStringLiteral("W"), std::optional<QString>());
  host_.change();
  ASSERT_TRUE(list.shown().event);
  ASSERT_EQ(list.shown().eventRows.size(), 2);
  EXPECT_EQ(list.shown().eventRows[1].name, QStringLiteral("Sauvegarde (Miroir)"));
  EXPECT_TRUE(menuTexts(1).isEmpty());
  EXPECT_FALSE(menuTexts(0).contains(QStringLiteral("Disque de travail")));
  QTest::mouseClick(list.rowButtons()[0], Qt::LeftButton);
  EXPECT_EQ(host_.calls.last(), QStringLiteral("open plans"));
}

TEST_F(SidebarDiskListTest, HintWithoutBackupAndArchiveDisks) {
  host_.settings_.backupDisks.clear();
  host_.settings_.archiveDisks.clear();
  SidebarDiskList& list = show();
  EXPECT_EQ(list.shown().hint, QStringLiteral("Sans disque de sauvegarde ni d'archive"));
  EXPECT_EQ(list.shown().hintHelp, QStringLiteral("Pas encore de disque de sauvegarde ni d'archive : ouvre « Autres "
                                                  "disques », puis clic droit sur un disque pour lui donner un rôle."));
  host_.settings_.archiveDisks = {{QStringLiteral("A"), QString()}};
  host_.change();
  EXPECT_EQ(list.shown().hint, QStringLiteral("Sans disque de sauvegarde"));
}
