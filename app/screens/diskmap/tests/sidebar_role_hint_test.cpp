// The sidebar's hint about missing disk roles, as the label on screen reads: French elision kept in every case, and
// the whole hint shown.
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/screens/shell/theme.h"

#include <QLabel>

using namespace vantel::diskmap;

namespace {

class SidebarRoleHintTest : public DiskScreensTest {
 protected:
  void SetUp() override {
    DiskScreensTest::SetUp();
    settings([](AppSettings& s) { s.workDisks = {{QStringLiteral("W"), QString()}}; });
    mounted(QStringLiteral("W"), QStringLiteral("WORK"));
  }

  // The hint's text and its help, as the sidebar shows them; nothing when no hint is shown. The texts of the hint
  // that do not show whole go to `cut`.
  std::optional<std::pair<QString, QString>> hintOnScreen(QStringList* cut = nullptr) {
    Sidebar sidebar;
    auto* list = new SidebarDiskList(parts(), services());
    sidebar.setDiskList(list);
    sidebar.resize(236, 760);
    sidebar.show();
    settle();
    const QWidget* hint = list->findChild<QWidget*>(QStringLiteral("missingRoleHint"));
    if (!hint || !hint->isVisibleTo(&sidebar)) return std::nullopt;
    QString text;
    for (const QLabel* l : hint->findChildren<QLabel*>())
      if (!l->text().isEmpty()) text = l->text();
    if (cut) *cut = cutTexts(&sidebar);
    return std::make_pair(text, hint->toolTip());
  }
};

}  // namespace

TEST_F(SidebarRoleHintTest, MissingRolesAreNamedWithTheirElision) {
  const QString help =
      QStringLiteral(" : ouvre « Autres disques », puis clic droit sur un disque pour lui donner un rôle.");
  const struct {
    bool backup;
    bool archive;
    const char* hint;
  } cases[] = {
      {false, false, "Sans disque de sauvegarde ni d'archive"},
      {false, true, "Sans disque de sauvegarde"},
      {true, false, "Sans disque d'archive"},
  };
  for (const auto& c : cases) {
    settings([&](AppSettings& s) {
      s.backupDisks.clear();
      s.archiveDisks.clear();
      if (c.backup) s.backupDisks = {{QStringLiteral("B"), QString()}};
      if (c.archive) s.archiveDisks = {{QStringLiteral("A"), QString()}};
    });
    QStringList cut;
    const auto shown = hintOnScreen(&cut);
    ASSERT_TRUE(shown) << c.hint;
    // Whole in the sidebar's width, on more than one line when it must.
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    const QString hint = QString::fromUtf8(c.hint);
    EXPECT_EQ(shown->first, hint);
    EXPECT_EQ(shown->second, QStringLiteral("Pas encore de ") + hint.mid(QStringLiteral("Sans ").size()) + help);
  }
  settings([](AppSettings& s) {
    s.backupDisks = {{QStringLiteral("B"), QString()}};
    s.archiveDisks = {{QStringLiteral("A"), QString()}};
  });
  EXPECT_FALSE(hintOnScreen());
}
