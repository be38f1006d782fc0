// The shoot settings' sub-pages and the editing page's new-project section, on real parts:
// which sub-page and line show for a remembered word, the model folder's status line, the template as text.
#include "app/screens/settings/advanced_options.h"
#include "app/state/settings_writer.h"
#include "app/screens/settings/editing_page.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/settings/shoot_container.h"
#include "app/settings/shoot_pages.h"
#include "app/settings/tests/settings_bench.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/project_template.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

namespace {

using vantel::test::waitUntil;
using Page = ShootPages::Page;

// Creates the folder as well as naming it, because QPixmap::save does not make missing folders and
// would just return false.
QString shotsDir() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  return dir;
}

// Handling one event can post others, such as layout requests after a show, so several passes run.
// The count is fixed: this does not wait for timers or other threads, and results that come later
// need waitUntil.
void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

// Settles first so the picture holds the final layout. A picture that cannot be written fails the
// test.
void shoot(QWidget* w, const QString& name) {
  settle();
  EXPECT_TRUE(w->grab().save(shotsDir() + QStringLiteral("/settings-") + name + QStringLiteral(".png")));
}

// The settings are cleared before each test, so a sub-page or fold remembered by one test cannot
// decide what the next one opens on. The bench and the chooser are members and the pages are
// locals of the test bodies, so the pages are destroyed first.
class SettingsSubPages : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    QSettings().clear();
  }
  SettingsBench bench_;
  FakeFolderChooser chooser_;
};

// Each page must survive the trip to its word and back. The refused words are near misses: another
// case, a trailing space, nothing at all.
TEST(ShootPages, OnlyTheFiveExactWordsNameASubPage) {
  for (Page p : ShootPages::all()) EXPECT_EQ(ShootPages::fromId(ShootPages::id(p)), p);
  for (const char* word : {"Equipe", "", "ceMac ", "reseau", "CEMAC"})
    EXPECT_EQ(ShootPages::fromId(QString::fromUtf8(word)), std::nullopt) << word;
  EXPECT_EQ(ShootPages::title(Page::equipe), QStringLiteral("Caméras et opérateurs"));
}

TEST_F(SettingsSubPages, TheRememberedSubPageShowsWithItsLine) {
  const auto crew = [](QWidget* parent) {
    auto* w = new QLabel(QStringLiteral("équipe"), parent);
    w->setObjectName(QStringLiteral("crewContent"));
    return w;
  };
  // An empty `stored` means the key is absent, which differs from a stored empty string. An empty
  // `marked` means no segment is checked.
  struct Case {
    std::optional<QString> stored;
    Page shown;
    std::optional<Page> marked;
  };
  // An absent key opens on ceMac with its segment checked. A stored word that names no listed page
  // also falls back to ceMac, but leaves every segment unchecked: "postes" gives shown = ceMac and
  // marked = none.
  const QList<Case> cases{
      {std::nullopt, Page::ceMac, Page::ceMac},
      {QStringLiteral("equipe"), Page::equipe, Page::equipe},
      {QStringLiteral("Equipe"), Page::ceMac, std::nullopt},  // another case names nothing
      {QString(), Page::ceMac, std::nullopt},
      {QStringLiteral("postes"), Page::ceMac, std::nullopt},  // a sub-page this build does not have
  };
  for (const Case& c : cases) {
    SettingsWriter::remove(QStringLiteral("tournagePage"));
    // The container is built without waiting for this write to reach the file, so it has to see
    // the value asked last.
    if (c.stored) SettingsWriter::set(QStringLiteral("tournagePage"), *c.stored);
    ShootContainer page(bench_.parts(), {{Page::equipe, crew}});
    const std::string label = c.stored.value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_EQ(page.listed(), (QList<Page>{Page::ceMac, Page::equipe})) << label;
    EXPECT_EQ(page.shown(), c.shown) << label;
    EXPECT_EQ(page.line()->text(), ShootPages::line(c.shown)) << label;
    EXPECT_EQ(page.defaults() != nullptr, c.shown == Page::ceMac) << label;
    // An empty optional equals no page, so a case without a mark requires every segment to be
    // unchecked.
    for (Page p : page.listed()) EXPECT_EQ(page.segment(p)->isChecked(), c.marked == p) << label;
  }
  // Picking a segment stores its word and shows it; a new container opens on it again.
  ShootContainer page(bench_.parts(), {{Page::equipe, crew}});
  page.resize(640, 420);
  page.show();
  shoot(&page, QStringLiteral("shoot-ce-mac"));
  QTest::mouseClick(page.segment(Page::equipe), Qt::LeftButton);
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(QStringLiteral("tournagePage")).toString(), QStringLiteral("equipe"));
  EXPECT_NE(page.findChild<QLabel*>(QStringLiteral("crewContent")), nullptr);
  // The defaults exist only while ceMac is shown, so a pointer kept from before the click must not
  // be used after it.
  EXPECT_EQ(page.defaults(), nullptr);
  ShootContainer again(bench_.parts(), {{Page::equipe, crew}});
  EXPECT_EQ(again.shown(), Page::equipe);
  QTest::mouseClick(page.segment(Page::ceMac), Qt::LeftButton);
  EXPECT_NE(page.defaults(), nullptr);
  EXPECT_EQ(page.line()->text(), ShootPages::line(Page::ceMac));
  EXPECT_TRUE(page.line()->text().contains(QStringLiteral("cet ordinateur")));
}

TEST_F(SettingsSubPages, EditingPageModelFolderStatusAndTemplateAsText) {
  const QString existing = vantel::test::makeTempDir(QStringLiteral("modele"));
  // Counts the calls to the factory, to show that the page builds its folder editor exactly once.
  int editors = 0;
  EditingPage page(bench_.parts(), chooser_, [&](QWidget* parent) {
    ++editors;
    return new QLabel(QStringLiteral("arbre"), parent);
  });
  page.resize(640, 900);
  page.show();
  EXPECT_EQ(editors, 1);
  QTest::mouseClick(page.fold()->button(), Qt::LeftButton);
  settle();
  // The status line follows the stored model folder.
  EXPECT_EQ(page.templateStatus()->text(),
            QStringLiteral(
                "Modèle intégré : les dossiers de la liste ci-dessous sont créés dans chaque nouveau projet."));
  page.templatePath()->setFocus();
  QTest::keyClicks(page.templatePath(), existing + QStringLiteral("/absent"));
  // Typing alone stores the path; neither Return nor leaving the field is needed.
  EXPECT_EQ(bench_.record().templatePath, existing + QStringLiteral("/absent"));
  // The status may change after the typing has returned, so it is polled rather than read once.
  ASSERT_TRUE(waitUntil([&] {
    return page.templateStatus()->text() ==
           QStringLiteral("Modèle introuvable : seuls les dossiers standard seront créés.");
  }));
  // The prepared answer stands in for the user's choice in the folder dialog, and must be set
  // before the click that asks for it.
  chooser_.answers = {existing};
  QTest::mouseClick(page.chooseButton(), Qt::LeftButton);
  EXPECT_EQ(bench_.record().templatePath, existing);
  ASSERT_TRUE(waitUntil([&] { return page.templateStatus()->text().isEmpty(); }));
  // With an existing folder there is nothing to say, so the whole row goes, not only its text.
  EXPECT_FALSE(SettingsPage::rowOf(page.templateStatus())->isVisible());
  QTest::mouseClick(page.copyTemplateFiles(), Qt::LeftButton);
  EXPECT_TRUE(bench_.record().copyTemplateFiles);

  // The text shows the list when opened; what is typed is stored cleaned; the standard button fills it.
  bench_.changeSettings([](AppSettings& s) { s.projectFolders = {QStringLiteral("A"), QStringLiteral("A/b")}; });
  QTest::mouseClick(page.textDisclosure(), Qt::LeftButton);
  settle();
  EXPECT_EQ(page.foldersText()->toPlainText(), QStringLiteral("A\nA/b"));
  // Opening the text must not rewrite the stored list.
  EXPECT_EQ(bench_.record().projectFolders, (QStringList{QStringLiteral("A"), QStringLiteral("A/b")}));
  page.foldersText()->moveCursor(QTextCursor::End);
  // Return comes before each line because the text ends right after "A/b". Of the four lines only
  // the first is kept: "  /C/d/ " loses its spaces and outer slashes and becomes "C/d", while the
  // empty line, the name starting with a dot and the path with ".." are left out.
  for (const QString& line :
       {QStringLiteral("  /C/d/ "), QString(), QStringLiteral(".cache"), QStringLiteral("E/../F")}) {
    QTest::keyClick(page.foldersText(), Qt::Key_Return);
    QTest::keyClicks(page.foldersText(), line);
  }
  EXPECT_EQ(bench_.record().projectFolders,
            (QStringList{QStringLiteral("A"), QStringLiteral("A/b"), QStringLiteral("C/d")}));
  page.foldersText()->selectAll();
  QTest::keyClick(page.foldersText(), Qt::Key_Delete);
  // An emptied text is stored as an empty list; the standard folders come back only through the
  // button.
  EXPECT_TRUE(bench_.record().projectFolders.isEmpty());
  QTest::mouseClick(page.textStandardButton(), Qt::LeftButton);
  EXPECT_EQ(bench_.record().projectFolders, ProjectTemplate::standard().folders);
  shoot(&page, QStringLiteral("editing"));
}

TEST_F(SettingsSubPages, TheWindowListsTheEditingPageWithTheLentTree) {
  SettingsWriter::set(QStringLiteral("settingsTab"), QStringLiteral("montage"));
  SettingsWindow window(bench_.parts(), chooser_);
  // The factory is handed over after the window was made with the editing page remembered, and its
  // tree must still end up in that page.
  window.setTemplateEditor([](QWidget* parent) {
    auto* w = new QLabel(QStringLiteral("arbre"), parent);
    w->setObjectName(QStringLiteral("lentTree"));
    return w;
  });
  EXPECT_TRUE(window.listed().contains(SettingsSection::montage));
  EXPECT_EQ(window.current(), SettingsSection::montage);
  // Stops the test here if the page is missing or of another type, since the next check
  // dereferences it.
  ASSERT_NE(qobject_cast<EditingPage*>(window.page()), nullptr);
  EXPECT_NE(window.page()->findChild<QLabel*>(QStringLiteral("lentTree")), nullptr);
}

}  // namespace
