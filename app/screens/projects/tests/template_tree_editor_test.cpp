// The folder template editor driven through its rows' menus, its name dialog and its buttons: what is stored in
// the settings after each change, and what is refused with which text.
#include "app/root/app_model.h"
#include "app/screens/projects/template_tree_editor.h"
#include "core/ingest/project_template.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using namespace vantel::test;

// Every test gets its own model and editor over emptied settings, then acts as a user would:
// answer() prepares the reply to a name dialog, choose() triggers a menu entry, and stored() and
// problem() read the outcome.
class TemplateTreeEditorTest : public ::testing::Test {
 protected:
  // The settings and the support folder are emptied before the model is made, so nothing stored by
  // an earlier test is there when it starts.
  void SetUp() override {
    QSettings().clear();
    QDir(AppPaths::appSupport()).removeRecursively();
    model_ = std::make_unique<AppModel>();
    editor_ = std::make_unique<TemplateTreeEditor>(model_->settingsModel());
    editor_->resize(420, 700);
    // The editor has to be on screen: problem() relies on isVisible(), which is false for any
    // child of a hidden window.
    editor_->show();
  }

  // Returned by value, so a list kept before an action can be compared with the one stored after
  // it.
  QStringList stored() const { return model_->settings().projectFolders; }
  void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }

  // The menu item of a folder's row (or of its "Déplacer dans…" submenu).
  QAction* item(const QString& path, const QString& title, bool inMoveMenu = false) {
    // Menus are looked up by path on each call, after pending events have run, so a test holds no
    // pointer to a row from before a change.
    settle();
    QMenu* menu = editor_->menu(path);
    if (!menu) return nullptr;
    if (inMoveMenu) {
      // The loop walks the list taken from the row's menu at its start, so pointing menu at the
      // submenu inside it is harmless.
      for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Déplacer dans…")) menu = a->menu();
    }
    for (QAction* a : menu->actions())
      if (a->text() == title) return a;
    // Null when no entry has that title; the tests use this to prove that a destination is not
    // offered.
    return nullptr;
  }
  // For an entry that asks for a name, answer() must be called first. A failed ASSERT here returns
  // from this helper only, and the calling test goes on.
  void choose(const QString& path, const QString& title, bool inMoveMenu = false) {
    QAction* a = item(path, title, inMoveMenu);
    ASSERT_NE(a, nullptr) << path.toStdString() << " " << title.toStdString();
    a->trigger();
    settle();
  }
  // Answers the name dialog that the next action opens.
  void answer(const QString& typed, bool accept = true, QString* title = nullptr, QString* shown = nullptr) {
    // Waits for the dialog: the events processed before the action opens it must not answer it.
    auto* poll = new QTimer;
    poll->setInterval(5);
    // The lambda copies the title and shown pointers, so the strings they point to must outlive
    // the dialog.
    QObject::connect(poll, &QTimer::timeout, [=] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Stopped before the typing, so that no later tick can answer the same dialog twice.
      poll->stop();
      // Deleted later, not at once: this code runs inside the timer's own signal.
      poll->deleteLater();
      if (title) *title = dialog->windowTitle();
      auto* field = dialog->findChild<QLineEdit*>();
      // Read before anything is typed, so it is the text the dialog opened with, such as the
      // present name when renaming.
      if (shown) *shown = field->text();
      // With the whole text selected, the first key typed replaces it instead of adding to it.
      field->selectAll();
      QTest::keyClicks(field, typed);
      if (accept) {
        QTest::keyClick(field, Qt::Key_Return);
      } else {
        dialog->reject();
      }
    });
    poll->start();
  }
  // A hidden label counts as no problem, whatever text it may still hold.
  QString problem() const { return editor_->problem()->isVisible() ? editor_->problem()->text() : QString(); }

  std::unique_ptr<AppModel> model_;
  // Declared after the model, so destroyed before it: the editor is built on the model's settings.
  std::unique_ptr<TemplateTreeEditor> editor_;
};

TEST_F(TemplateTreeEditorTest, TheStandardTemplateAsATreeOfTwentyTwoRows) {
  EXPECT_EQ(editor_->rowCount(), 22);
  // The left margin shows the depth: 0 for a top folder, 18 for a folder one level down.
  for (const auto& [path, indent] : std::initializer_list<std::pair<const char*, int>>{
           {"1-PROJET", 0}, {"3-SONS", 0}, {"3-SONS/MUSIQUE", 18}, {"7-PHOTOS", 0}, {"7-PHOTOS/RENDUES", 18}}) {
    QWidget* row = editor_->row(QString::fromUtf8(path));
    ASSERT_NE(row, nullptr) << path;
    EXPECT_EQ(row->layout()->contentsMargins().left(), indent) << path;
  }
  EXPECT_EQ(editor_->row(QStringLiteral("3-SONS/MUSIQUE"))->findChild<QLabel*>(QStringLiteral("folderName"))->text(),
            QStringLiteral("MUSIQUE"));
  settle();
  const QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(editor_->grab().save(dir + QStringLiteral("/projects-template-tree.png")));
  // Showing the tree stores nothing; the first change stores the whole tree.
  EXPECT_EQ(stored().size(), 17);
  // This folder is already first, so the order stays the same, yet the stored list grows from 17
  // entries to one for each of the 22 rows.
  choose(QStringLiteral("1-PROJET"), QStringLiteral("Monter"));
  EXPECT_EQ(stored().size(), 22);
  EXPECT_EQ(stored().first(), QStringLiteral("1-PROJET"));
  EXPECT_EQ(stored().last(), QStringLiteral("7-PHOTOS/RENDUES"));
}

TEST_F(TemplateTreeEditorTest, AddingPlacesTheFolderAndRefusesBadOrTakenNames) {
  QString title;
  answer(QStringLiteral("  MIX "), true, &title);
  choose(QStringLiteral("3-SONS"), QStringLiteral("Ajouter un sous-dossier…"));
  EXPECT_EQ(title, QStringLiteral("Nouveau dossier"));
  const QStringList s = stored();
  ASSERT_TRUE(s.contains(QStringLiteral("3-SONS/MIX")));
  // The spaces around the typed name are gone, and the new folder comes after the last of its
  // siblings.
  EXPECT_EQ(s[s.indexOf(QStringLiteral("3-SONS/MIX")) - 1], QStringLiteral("3-SONS/VOIX OFF"));

  answer(QStringLiteral("ARCHIVES"));
  QTest::mouseClick(editor_->addButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(stored().last(), QStringLiteral("ARCHIVES"));
  // The 22 rows of the standard template, plus MIX and ARCHIVES.
  EXPECT_EQ(editor_->rowCount(), 24);

  const QString bad = QStringLiteral("Nom impossible : pas vide, sans « / » ni « : », sans point au début.");
  const QString taken = QStringLiteral("Un dossier porte déjà ce nom à cet endroit.");
  const QString hundredOne(101, QLatin1Char('x'));
  // "musique" clashes with MUSIQUE, so case is ignored when names are compared. Three spaces count
  // as an empty name, and 101 characters are one too many.
  const QList<std::pair<QString, QString>> refused{{QStringLiteral("musique"), taken}, {QStringLiteral("a/b"), bad},
                                                   {QStringLiteral("a:b"), bad},       {QStringLiteral(".cache"), bad},
                                                   {QStringLiteral("   "), bad},       {hundredOne, bad}};
  for (const auto& [typed, text] : refused) {
    const QStringList before = stored();
    answer(typed);
    choose(QStringLiteral("3-SONS"), QStringLiteral("Ajouter un sous-dossier…"));
    EXPECT_EQ(problem(), text) << typed.toStdString();
    EXPECT_EQ(stored(), before) << typed.toStdString();
  }
  // A cancelled dialog leaves the last refusal; the next accepted change clears it.
  answer(QStringLiteral("RIEN"), false);
  choose(QStringLiteral("3-SONS"), QStringLiteral("Ajouter un sous-dossier…"));
  EXPECT_FALSE(stored().contains(QStringLiteral("3-SONS/RIEN")));
  EXPECT_EQ(problem(), bad);
  // 100 characters is the longest name accepted, against the 101 refused above.
  answer(QString(100, QLatin1Char('y')));
  choose(QStringLiteral("3-SONS"), QStringLiteral("Ajouter un sous-dossier…"));
  EXPECT_EQ(problem(), QString());
}

TEST_F(TemplateTreeEditorTest, RenamingCarriesTheSubFoldersInPlace) {
  QString title, shown;
  answer(QStringLiteral("3-AUDIO"), true, &title, &shown);
  choose(QStringLiteral("3-SONS"), QStringLiteral("Renommer…"));
  EXPECT_EQ(title, QStringLiteral("Renommer le dossier"));
  EXPECT_EQ(shown, QStringLiteral("3-SONS"));
  const QStringList s = stored();
  // Four entries in a row: the renamed folder followed by its three sub-folders, each with the new
  // beginning in its path.
  EXPECT_EQ(s.mid(s.indexOf(QStringLiteral("3-AUDIO")), 4),
            (QStringList{QStringLiteral("3-AUDIO"), QStringLiteral("3-AUDIO/MUSIQUE"),
                         QStringLiteral("3-AUDIO/SOUND DESIGN"), QStringLiteral("3-AUDIO/VOIX OFF")}));
  EXPECT_EQ(s.indexOf(QStringLiteral("3-AUDIO")), 3);
  // A change of case alone is accepted: a folder does not clash with its own old name. Below,
  // "1-projet" is refused because another folder, 1-PROJET, has it.
  answer(QStringLiteral("2-rushs"));
  choose(QStringLiteral("2-RUSHS"), QStringLiteral("Renommer…"));
  EXPECT_TRUE(stored().contains(QStringLiteral("2-rushs")));
  answer(QStringLiteral("1-projet"));
  choose(QStringLiteral("2-rushs"), QStringLiteral("Renommer…"));
  EXPECT_EQ(problem(), QStringLiteral("Un dossier porte déjà ce nom à cet endroit."));
  EXPECT_TRUE(stored().contains(QStringLiteral("2-rushs")));
}

TEST_F(TemplateTreeEditorTest, ReorderMoveAndRemoveWholeBlocks) {
  choose(QStringLiteral("3-SONS"), QStringLiteral("Descendre"));
  QStringList s = stored();
  // The two blocks change places whole: 4-GRAPHISMES starts at 3 and fills seven entries up to 9,
  // then 3-SONS starts at 10 and its last sub-folder is at 13.
  EXPECT_EQ(s.indexOf(QStringLiteral("4-GRAPHISMES")), 3);
  EXPECT_EQ(s.indexOf(QStringLiteral("3-SONS")), 10);
  EXPECT_EQ(s.indexOf(QStringLiteral("3-SONS/VOIX OFF")), 13);
  const QStringList unchanged = stored();
  choose(QStringLiteral("1-PROJET/TIMELINES"), QStringLiteral("Monter"));  // the first of its siblings
  EXPECT_EQ(stored(), unchanged);

  // "Déplacer dans…" offers neither the folder nor its content.
  EXPECT_EQ(item(QStringLiteral("3-SONS"), QStringLiteral("3-SONS/MUSIQUE"), true), nullptr);
  EXPECT_EQ(item(QStringLiteral("3-SONS"), QStringLiteral("3-SONS"), true), nullptr);
  // Finding this entry shows that the submenu is there, so the two nulls above do mean entries
  // left out.
  EXPECT_NE(item(QStringLiteral("3-SONS"), QStringLiteral("5-EXPORTS"), true), nullptr);
  choose(QStringLiteral("3-SONS/MUSIQUE"), QStringLiteral("5-EXPORTS"), true);
  s = stored();
  // A moved folder keeps its name under the new parent and goes after that parent's last
  // sub-folder.
  EXPECT_EQ(s[s.indexOf(QStringLiteral("5-EXPORTS/MUSIQUE")) - 1], QStringLiteral("5-EXPORTS/INTERMEDIAIRES"));
  // A refusal, then "À la racine" of a top folder: nothing moves and the refusal goes.
  answer(QStringLiteral("a:b"));
  choose(QStringLiteral("5-EXPORTS"), QStringLiteral("Ajouter un sous-dossier…"));
  ASSERT_FALSE(problem().isEmpty());
  const QStringList before = stored();
  choose(QStringLiteral("1-PROJET"), QStringLiteral("À la racine"), true);
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(problem(), QString());
  // Moved to the root, the folder loses its parent's part of the path and becomes the last entry
  // of the list.
  choose(QStringLiteral("7-PHOTOS/RENDUES"), QStringLiteral("À la racine"), true);
  EXPECT_EQ(stored().last(), QStringLiteral("RENDUES"));

  choose(QStringLiteral("4-GRAPHISMES"), QStringLiteral("Retirer du modèle"));
  // The prefix covers the folder and everything under it, so no sub-folder is left behind without
  // its parent.
  for (const QString& p : stored()) EXPECT_FALSE(p.startsWith(QStringLiteral("4-GRAPHISMES"))) << p.toStdString();
  EXPECT_EQ(editor_->row(QStringLiteral("4-GRAPHISMES/FX")), nullptr);
}

TEST_F(TemplateTreeEditorTest, AnEmptyTemplateShowsOnlyTheButtonsAndProjectsGetTheStandardOne) {
  // The first path is read again after each removal, as one removal can take a whole block. The
  // limit of 30 ends the loop with a failure below if the list never empties.
  for (int guard = 0; guard < 30 && !TemplateTree(stored()).paths.isEmpty(); ++guard)
    choose(TemplateTree(stored()).paths.first(), QStringLiteral("Retirer du modèle"));
  settle();
  EXPECT_EQ(editor_->rowCount(), 0);
  EXPECT_TRUE(stored().isEmpty());
  // The stored list stays empty; the standard folders come in only when a project template is made
  // from it.
  EXPECT_EQ(ProjectTemplate::of(stored()).folders, ProjectTemplate::standard().folders);
  EXPECT_TRUE(editor_->addButton()->isVisible());
  QTest::mouseClick(editor_->standardButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(stored(), ProjectTemplate::standard().folders);
  EXPECT_EQ(editor_->rowCount(), 22);
}

// By keys alone, each row's "···" is heard with its folder: twenty-two buttons of one name are no choice at all.
TEST_F(TemplateTreeEditorTest, EachRowsMenuButtonIsReachedByTabAndHeardWithItsFolder) {
  editor_->activateWindow();
  // Tab moves the focus between widgets only in an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor_.get()));
  settle();
  QStringList heard;
  // Up to 80 presses, since Tab may also stop on widgets that are not row menus; those are
  // skipped.
  for (int i = 0; i < 80 && heard.size() < 22; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor_.get(), Qt::Key_Tab);
    auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
    if (!button || button->objectName() != QStringLiteral("folderMenu")) continue;
    const QString name = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    // A name heard twice means that the focus has come round or that two buttons share a name.
    // Either way the count stays under 22 and the check below fails.
    if (heard.contains(name)) break;
    heard << name;
  }
  ASSERT_EQ(heard.size(), 22) << heard.join(QStringLiteral(" | ")).toStdString();
  const struct {
    int row;
    const char* name;
  } cases[] = {
      {0, "Plus d'actions : 1-PROJET"},
      {4, "Plus d'actions : 3-SONS/MUSIQUE"},
      {21, "Plus d'actions : 7-PHOTOS/RENDUES"},
  };
  // The buttons are reached in row order, so the place in the list is the row's number:
  // 3-SONS/MUSIQUE is the fifth row, index 4.
  for (const auto& c : cases) EXPECT_EQ(heard.value(c.row).toStdString(), c.name) << c.row;

  // Space on the focused button opens that folder's menu.
  auto* button = qobject_cast<QToolButton*>(QApplication::focusWidget());
  // The loop stopped on the twenty-second name, so the focus is still on the last row's button.
  ASSERT_NE(button, nullptr);
  bool opened = false;
  // Set up before the key is sent: an open menu can run its own event loop, and this timer then
  // fires inside it, notes which popup is open and closes it so that the test can go on.
  QTimer::singleShot(0, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    opened = popup != nullptr && popup == button->menu();
    if (popup) popup->close();
  });
  QTest::keyClick(button, Qt::Key_Space);
  settle();
  EXPECT_TRUE(opened);
}

}  // namespace
