// The settings kit: tiles, the chip, the Return key, folds, and Qt's own French button texts.
#include "app/screens/settings/advanced_options.h"
#include "app/state/settings_writer.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/settings/qt_folder_chooser.h"
#include "app/screens/settings/chip_toggle.h"
#include "app/screens/settings/return_key_action.h"
#include "app/screens/settings/tile_grid.h"
#include "platform/qt_translations.h"
#include "tests/support/file_dialog_keys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

using vantel::test::waitUntil;

TEST(ChoiceTile, DrawsTwoOrThreeItemsAndAtMostTwoTitleLines) {
  ChoiceTile plain(QStringLiteral("plus"), QStringLiteral("Ajouter un disque"), QString(), false, true);
  EXPECT_EQ(plain.itemCount(), 2) << "no empty third line without a subtitle";
  EXPECT_EQ(plain.heightForWidth(150), 80) << "a short tile keeps the minimum height";
  ChoiceTile sub(QStringLiteral("externaldrive.fill"), QStringLiteral("TRAVAIL"), QStringLiteral("2 Go libres"), true,
                 false);
  EXPECT_EQ(sub.itemCount(), 3);
  const QString longTitle =
      QStringLiteral("Un nom de disque très long qui ne tient pas sur deux lignes de cent cinquante points");
  ChoiceTile wrapped(QStringLiteral("externaldrive"), longTitle, QString(), false, false);
  ChoiceTile twoLines(QStringLiteral("externaldrive"), QStringLiteral("Un nom assez long pour deux lignes"), QString(),
                      false, false);
  // Cut after two lines: a longer title makes the tile no taller.
  EXPECT_EQ(wrapped.heightForWidth(100), twoLines.heightForWidth(100));

  // A click runs the action; the tile never changes its own state.
  int clicks = 0;
  QObject::connect(&sub, &ChoiceTile::clicked, [&] { ++clicks; });
  sub.resize(150, 90);
  sub.show();
  QTest::mouseClick(&sub, Qt::LeftButton, {}, QPoint(3, 3));  // the corner, inside the rounded shape's box
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(sub.on());
}

// A disk's mark beside its namesake is never cut off a long name: the name before it is. A title that fits, « · » or
// not, is drawn whole; a long one without a mark is cut at its end as before.
TEST(ChoiceTile, ALongDiskNameLosesItsEndBeforeItsMark) {
  const struct {
    const char* title;
    const char* lastLineEnd;  // how the last line drawn ends
    bool cut;
  } cases[] = {
      {"SAUVEGARDE DU GRAND TOURNAGE PRINCIPAL DE LA SAISON D'HIVER · 3f2a", "… · 3f2a", true},
      {"Un nom de disque très long qui ne tient pas sur deux lignes de cent cinquante points", "…", true},
      {"RUSHS · B", "RUSHS · B", false},
      {"SAUVEGARDE · 9b1c", "SAUVEGARDE · 9b1c", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const ChoiceTile tile(QStringLiteral("externaldrive"), QString::fromUtf8(c.title), QString(), false, false);
    const QStringList lines = tile.titleLines(150);
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_LE(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QString::fromUtf8(c.lastLineEnd))) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.join(u' ') != QString::fromUtf8(c.title), c.cut) << lines.join(u'|').toStdString();
  }
}

TEST(TileGrid, ColumnsFitTheWidth) {
  EXPECT_EQ(TileGrid::columns(100, 150), 1);
  EXPECT_EQ(TileGrid::columns(310, 150), 2);
  EXPECT_EQ(TileGrid::columns(309, 150), 1);
  EXPECT_EQ(TileGrid::columns(470, 150), 3);
}

TEST(ChipToggle, ClickedTwiceComesBack) {
  ChipToggle chip(QStringLiteral("RAW seulement"), false, QStringLiteral("aide"));
  chip.show();
  QTest::mouseClick(&chip, Qt::LeftButton);
  EXPECT_TRUE(chip.isChecked());
  QTest::mouseClick(&chip, Qt::LeftButton);
  EXPECT_FALSE(chip.isChecked());
  EXPECT_EQ(chip.toolTip(), QStringLiteral("aide"));
}

TEST(ReturnKeyAction, RunsOnPlainReturnOutsideTextFieldsWhileShown) {
  QWidget screen;
  auto* column = new QVBoxLayout(&screen);
  auto* button = new QPushButton(QStringLiteral("x"), &screen);
  auto* field = new QLineEdit(&screen);
  column->addWidget(button);
  column->addWidget(field);
  bool enabled = true;
  int runs = 0;
  ReturnKeyAction* action = ReturnKeyAction::attach(
      &screen, [&] { return enabled; }, [&] { ++runs; });
  EXPECT_FALSE(action->isListening()) << "not shown yet";
  screen.show();
  ASSERT_TRUE(waitUntil([&] { return screen.isVisible(); }, 2000));
  EXPECT_TRUE(action->isListening());
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Return);
  QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(runs, 2);
  QTest::keyClick(button, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(runs, 2) << "a modifier leaves Return alone";
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(runs, 2) << "a text field keeps its Return";
  button->setFocus();
  enabled = false;
  QTest::keyClick(button, Qt::Key_Return);
  EXPECT_EQ(runs, 2);
  enabled = true;
  screen.hide();
  EXPECT_FALSE(action->isListening()) << "a closed screen leaves no listener";
}

TEST(AdvancedOptions, FoldedFirstThenAsTheUserLeftIt) {
  SettingsWriter::remove(QStringLiteral("optionsAvancees.import"));
  {
    AdvancedOptions fold(QStringLiteral("optionsAvancees.import"));
    fold.content()->addWidget(new QLabel(QStringLiteral("contenu")));
    fold.show();
    EXPECT_FALSE(fold.isOpen());
    EXPECT_FALSE(fold.content()->parentWidget()->isVisible());
    QTest::mouseClick(fold.button(), Qt::LeftButton);
    EXPECT_TRUE(fold.content()->parentWidget()->isVisible());
  }
  AdvancedOptions again(QStringLiteral("optionsAvancees.import"));
  EXPECT_TRUE(again.isOpen()) << "the fold is a user preference that outlives the page";
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_TRUE(QSettings().value(QStringLiteral("optionsAvancees.import")).toBool());
}

TEST(QtTranslations, StandardButtonsSpeakFrench) {
  ASSERT_TRUE(QtTranslations::installFrench()) << "qt6-translations-l10n is not installed";
  EXPECT_TRUE(QtTranslations::installFrench()) << "a second call keeps the one translator";
  QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
  EXPECT_EQ(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("Ouvrir"));
}

// The settings' folder chooser by keys alone: a folder typed until its completion's list shows and taken by Return
// on that list is the one chosen, and the window it was asked from has the keyboard again: a Tab typed to it moves it.
TEST(QtFolderChooser, AFolderTakenByReturnOnItsCompletionGivesTheKeyboardBackToTheWindow) {
  const QString folder = vantel::test::makeTempDir(QStringLiteral("disque")) + QStringLiteral("/Modele");
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/1-PROJET")));
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* choose = new QPushButton(QStringLiteral("Choisir…"), &window);
  column->addWidget(choose);
  column->addWidget(new QPushButton(QStringLiteral("OK"), &window));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  choose->setFocus(Qt::TabFocusReason);
  QtFolderChooser chooser(&window);
  std::optional<QString> chosen;
  EXPECT_TRUE(vantel::test::endFileDialogByKeys(&window, folder, Qt::Key_Return, [&] {
    chosen = chooser.chooseFolder(QStringLiteral("Modèle de projet"), QString(), false);
  })) << "the path's completion never showed";
  EXPECT_EQ(chosen, std::optional<QString>(folder));
  EXPECT_EQ(QApplication::activeWindow(), &window);
  QWidget* before = QApplication::focusWidget();
  QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
  QWidget* after = QApplication::focusWidget();
  EXPECT_TRUE(after && after != before) << "a Tab typed to the window moved nothing";
}
