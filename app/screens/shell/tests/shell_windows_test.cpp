// The shell's windows, driven through their widgets: the help window's search, the licences' boxes, the step
// sheet's footer and the setup gate, the guided tour, the menu bar. Screenshots go to <build>/shots (VANTEL_SHOTS_DIR).
#include "app/screens/shell/assistant_sheet.h"
#include "app/state/settings_writer.h"
#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/help_window.h"
#include "app/screens/shell/licences_window.h"
#include "app/screens/shell/main_menu.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/shell/setup_gate.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/welcome_tour.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

using Shell::AssistantSheet;
using Shell::SetupGate;

namespace {

// Lets pending layouts and paints run, then writes the widget as shell-<name>.png: "help-all"
// gives shell-help-all.png. A picture that can't be written fails the test without stopping it.
void shoot(QWidget* w, const QString& name) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/shell-") + name + QStringLiteral(".png")));
}

}  // namespace

TEST(HelpWindow, SearchNarrowsTheGlossaryAndTopicsWithoutRegardToCaseOrAccents) {
  Theme::applyToApplication();  // the dark look of every window
  int tours = 0, notes = 0;
  // The two callbacks go by position, the tour first and the notes second; the separate counters
  // would show them swapped.
  HelpWindow window({[&] { ++tours; }, [&] { ++notes; }});
  window.resize(640, 900);
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Aide de Vantel Studio"));
  EXPECT_EQ(window.glossaryTitles().size(), HelpTexts::entries().size());
  // The glossary is counted against its own source and follows it, but the topics are a fixed
  // number: adding or removing one means changing it here.
  EXPECT_EQ(window.topicTitles().size(), 21);
  shoot(&window, QStringLiteral("help-all"));

  QLineEdit* search = window.searchField();
  // The text is typed key by key, as a user would, and keyClicks adds to what the field holds, so
  // each new search starts by clearing it.
  QTest::keyClicks(search, QStringLiteral("FORMATER"));
  EXPECT_TRUE(window.topicTitles().contains(QStringLiteral("Quand puis-je formater ma carte ?")));
  EXPECT_TRUE(window.nothingFound().isEmpty());
  shoot(&window, QStringLiteral("help-search-case"));

  search->clear();
  // The title expected here does not contain the word "équipe", so the match has to come from
  // another part of the topic than its title.
  QTest::keyClicks(search, QStringLiteral("equipe"));
  EXPECT_TRUE(window.topicTitles().contains(QStringLiteral("Comment installer la Bibliothèque partagée ?")));
  shoot(&window, QStringLiteral("help-search-accents"));

  // The reports are found by their word.
  search->clear();
  QTest::keyClicks(search, QStringLiteral("rapport"));
  EXPECT_TRUE(window.topicTitles().contains(QStringLiteral("Où est le rapport d'une carte ?")));
  EXPECT_TRUE(window.nothingFound().isEmpty());

  search->clear();
  QTest::keyClicks(search, QStringLiteral("xylophone"));
  EXPECT_TRUE(window.glossaryTitles().isEmpty());
  EXPECT_TRUE(window.topicTitles().isEmpty());
  // The message quotes the search as typed, and comes when both lists are empty.
  EXPECT_EQ(window.nothingFound(), QStringLiteral("Rien trouvé pour « xylophone »."));
  shoot(&window, QStringLiteral("help-nothing"));

  // Blanks only: the whole glossary (trimmed), no topic (not trimmed).
  search->clear();
  QTest::keyClicks(search, QStringLiteral("   "));
  // The full glossary is why no message follows although the topics are empty: one list with
  // something in it is enough to keep it away.
  EXPECT_EQ(window.glossaryTitles().size(), HelpTexts::entries().size());
  EXPECT_TRUE(window.topicTitles().isEmpty());
  EXPECT_TRUE(window.nothingFound().isEmpty());

  QTest::mouseClick(window.tourButton(), Qt::LeftButton);
  QTest::mouseClick(window.notesButton(), Qt::LeftButton);
  EXPECT_EQ(tours, 1);
  EXPECT_EQ(notes, 1);
  // Set to a known state first, since the button toggles a mode shared with the other tests.
  HelpMode::setOn(false);
  QTest::mouseClick(window.helpModeButton(), Qt::LeftButton);
  EXPECT_TRUE(HelpMode::isOn());
  EXPECT_EQ(window.helpModeButton()->text(), QStringLiteral("Éteindre le mode aide"));
  HelpMode::setOn(false);
  // The mode was turned off here without a click on the button, so its text has to follow the mode
  // itself and not its own clicks.
  EXPECT_EQ(window.helpModeButton()->text(), QStringLiteral("Mode aide"));
}

// The secondary windows close by Escape and by Ctrl+W, from whichever of their controls has the keyboard.
TEST(SecondaryWindows, EscapeAndControlWCloseThem) {
  // These make windows instead of holding them, because each key closes the one it is tried on:
  // two windows and two keys take four fresh windows.
  const std::function<QWidget*()> windows[] = {
      [] {
        return new HelpWindow({[] {}, [] {}});
      },
      [] {
        auto* w = new LicencesWindow;
        // Focus given before the window is shown is kept by Qt for when it becomes active. The key
        // then goes to a button inside the page, and has to close the window from there.
        w->licenceButton(LicencesWindow::items().first().file)->setFocus();
        return w;
      },
  };
  for (const auto& make : windows) {
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
      // Owned by the loop's body, so each window is deleted before the next one is made, even when
      // an assertion leaves the test early.
      std::unique_ptr<QWidget> window(make());
      SCOPED_TRACE((window->windowTitle() + u' ' + QKeySequence(keys).toString()).toStdString());
      window->show();
      // A widget has the keyboard only while its window is active, so the test waits for that
      // before looking for the focus widget.
      QApplication::setActiveWindow(window.get());
      ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
      // A window where no control took the keyboard gets the key itself. The check that follows
      // makes sure the focus is not one left in another window.
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
      ASSERT_EQ(target->window(), window.get());
      QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
      EXPECT_FALSE(window->isVisible());
    }
  }
}

TEST(LicencesWindow, OneTextUnfoldedAtATimeReadFromTheBundledResources) {
  Theme::applyToApplication();  // the dark look of every window
  LicencesWindow window;
  window.resize(640, 900);
  window.show();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Licences et logiciels libres"));
  for (const LicencesWindow::Item& item : LicencesWindow::items()) {
    SCOPED_TRACE(item.file.toStdString());
    // Asserted and not just expected, because the next line dereferences the button.
    ASSERT_NE(window.licenceButton(item.file), nullptr);
    EXPECT_EQ(window.licenceButton(item.file)->text(), QStringLiteral("Lire la licence"));
    // Every component's text is bundled.
    EXPECT_FALSE(LicencesWindow::text(item).startsWith(QStringLiteral("Texte de la licence introuvable")));
  }
  EXPECT_EQ(window.buildButton()->text(), QStringLiteral("Comment il a été compilé"));
  shoot(&window, QStringLiteral("licences"));

  QTest::mouseClick(window.licenceButton(QStringLiteral("licence-exiftool-Perl")), Qt::LeftButton);
  // Asserted because the text is dereferenced on the next line; a folded licence gives no text at
  // all.
  ASSERT_TRUE(window.shownText(QStringLiteral("licence-exiftool-Perl")));
  EXPECT_TRUE(window.shownText(QStringLiteral("licence-exiftool-Perl"))->contains(QStringLiteral("Artistic")));
  QTest::mouseClick(window.licenceButton(QStringLiteral("licence-xxhash-BSD-2")), Qt::LeftButton);
  // Nobody clicked the first licence again: unfolding the second is what folded it.
  EXPECT_FALSE(window.shownText(QStringLiteral("licence-exiftool-Perl")));
  EXPECT_TRUE(window.shownText(QStringLiteral("licence-xxhash-BSD-2")));
  EXPECT_EQ(window.licenceButton(QStringLiteral("licence-xxhash-BSD-2"))->text(), QStringLiteral("Masquer la licence"));
  shoot(&window, QStringLiteral("licences-unfolded"));

  QTest::mouseClick(window.buildButton(), Qt::LeftButton);
  EXPECT_EQ(window.buildButton()->text(), QStringLiteral("Masquer la compilation"));
  // The build notes and the licence of this component share one place: shownText gives whichever
  // of the two is unfolded, here the notes.
  EXPECT_EQ(window.shownText(QStringLiteral("licence-ffmpeg-LGPL-2.1")), LicencesWindow::buildNotes());
  // Asking for the licence while the notes are open replaces them in one click, and the build
  // button goes back to its first text.
  QTest::mouseClick(window.licenceButton(QStringLiteral("licence-ffmpeg-LGPL-2.1")), Qt::LeftButton);
  EXPECT_EQ(window.buildButton()->text(), QStringLiteral("Comment il a été compilé"));
  EXPECT_TRUE(window.shownText(QStringLiteral("licence-ffmpeg-LGPL-2.1"))->contains(QStringLiteral("LESSER")));

  // A missing file names the component's site.
  LicencesWindow::Item missing{"X", "1", "MIT", "r", "https://exemple.org/x", "absent"};
  // The item's last value names no bundled text, so the message is given in its place, ending with
  // the address from the item.
  EXPECT_EQ(LicencesWindow::text(missing),
            QStringLiteral("Texte de la licence introuvable dans l'app : https://exemple.org/x"));
  // The notice is cut at its full stop, which goes too; one without a full stop, as in the next
  // check, comes back whole.
  EXPECT_EQ(LicencesWindow::copyright(QStringLiteral("© 2026 Vantel. Tous droits réservés.")),
            QStringLiteral("© 2026 Vantel"));
  EXPECT_EQ(LicencesWindow::copyright(QStringLiteral("© Vantel")), QStringLiteral("© Vantel"));
}

// By Tab, each box's licence button is heard with its component, and Space unfolds that one.
TEST(LicencesWindow, EachLicenceButtonIsHeardWithItsComponent) {
  LicencesWindow window;
  window.resize(640, 900);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // This is what a screen reader is given, which may differ from the text drawn: every button
  // reads "Lire la licence", and only this name tells them apart.
  const auto heard = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  // Keyed by widget, so a button reached again on a later round replaces its entry and the size
  // counts distinct buttons.
  QHash<QWidget*, QString> names;
  // The number of presses is a bound large enough to go round the window, not a count of its
  // controls. If it became too small, the size check below would fail.
  for (int i = 0; i < 200; ++i) {
    QWidget* at = QApplication::focusWidget();
    // Before the first press nothing may have the keyboard, in which case the window takes the
    // key. The focus is then read again, as the press has moved it.
    QTest::keyClick(at ? at : &window, Qt::Key_Tab);
    at = QApplication::focusWidget();
    for (const LicencesWindow::Item& item : LicencesWindow::items())
      if (at == window.licenceButton(item.file)) names.insert(at, heard(at));
  }
  // Kept in one variable so that the iterators of the search further down belong to the same list.
  const QList<LicencesWindow::Item> items = LicencesWindow::items();
  ASSERT_EQ(names.size(), items.size()) << "every licence button is reached by Tab";
  for (const LicencesWindow::Item& item : items)
    EXPECT_EQ(names.value(window.licenceButton(item.file)), QStringLiteral("Lire la licence : ") + item.name)
        << item.file.toStdString();

  QPushButton* xxhash = window.licenceButton(QStringLiteral("licence-xxhash-BSD-2"));
  ASSERT_NE(xxhash, nullptr);
  xxhash->setFocus(Qt::TabFocusReason);
  QTest::keyClick(xxhash, Qt::Key_Space);
  EXPECT_TRUE(window.shownText(QStringLiteral("licence-xxhash-BSD-2")));
  // The keyboard stays on the button after unfolding, so a second Space would act on the same
  // licence.
  EXPECT_EQ(QApplication::focusWidget(), xxhash);
  const auto it = std::find_if(items.begin(), items.end(), [](const LicencesWindow::Item& i) {
    return i.file == QStringLiteral("licence-xxhash-BSD-2");
  });
  // The name heard changes with the text drawn, while the component stays at its end.
  EXPECT_EQ(heard(xxhash), QStringLiteral("Masquer la licence : ") + it->name);
}

TEST(AssistantSheet, FooterFollowsThePageAndTheFlags) {
  Theme::applyToApplication();  // the dark look of every window
  // The page number lives here and not in the sheet, which reads it through o.page and changes it
  // through o.setPage. Both callbacks hold references, so the variables are declared before the
  // sheet and outlive it.
  int page = 1;
  int primaries = 0;
  AssistantSheet::Options o;
  o.primary = AssistantSheet::Primary{QStringLiteral("Créer l'équipe"), [&] { ++primaries; }};
  o.page = [&] { return page; };
  o.setPage = [&](int p) { page = p; };
  // Pages count from 1, so with 3 as the last one "Suivant" shows on pages 1 and 2, and the
  // primary takes its place on page 3.
  o.last = 3;
  o.dismissOnPrimary = false;
  AssistantSheet sheet(QStringLiteral("Créer une équipe"), QString(), o, new QLabel(QStringLiteral("contenu")));
  sheet.show();
  EXPECT_FALSE(sheet.lineLabel()->isVisibleTo(&sheet));  // an empty line leaves no row
  // The first page has nothing before it, hence no "Retour".
  EXPECT_EQ(sheet.footer(), (QStringList{"Fermer", "Suivant"}));
  QTest::mouseClick(sheet.nextButton(), Qt::LeftButton);
  EXPECT_EQ(page, 2);
  EXPECT_EQ(sheet.footer(), (QStringList{"Fermer", "Retour", "Suivant"}));
  sheet.setCanNext(false);
  // Return stands for the footer's forward button, so it must respect the same flag: the page
  // stays at 2 until setCanNext(true), then the same key takes it to 3.
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_EQ(page, 2) << "Return went past a disabled Suivant";
  sheet.setCanNext(true);
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_EQ(page, 3);
  EXPECT_EQ(sheet.footer(), (QStringList{"Fermer", "Retour", "Créer l'équipe"}));
  QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
  EXPECT_EQ(primaries, 1);
  EXPECT_TRUE(sheet.isVisible()) << "closed although dismissOnPrimary is off";
  page = 5;  // above the last page: the primary as on the last
  // The page was changed behind the sheet's back, not through setPage, so the sheet has to be told
  // to read it again.
  sheet.refresh();
  EXPECT_EQ(sheet.footer(), (QStringList{"Fermer", "Retour", "Créer l'équipe"}));

  // With default options there is neither a primary nor further pages, which leaves the closing
  // button alone in the footer.
  AssistantSheet one(QStringLiteral("Photos : ne copier que le RAW"), QStringLiteral("Par caméra."), {},
                     new QLabel(QStringLiteral("R5C")));
  EXPECT_EQ(one.footer(), QStringList{"Fermer"});
}

TEST(SetupGate, TileThenStatusRowBothOpeningTheSheet) {
  Theme::applyToApplication();  // the dark look of every window
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  // Counts how many times the gate asks for its controls; the last checks rely on it to tell a new
  // sheet from one already open.
  int made = 0;
  auto* gate = new SetupGate(QStringLiteral("moon.zzz"), QStringLiteral("Veille des disques"),
                             QStringLiteral("Met en veille les disques inutilisés, la nuit ou après un moment."),
                             QStringLiteral("Activer…"), [&made] {
                               ++made;
                               auto* w = new QWidget;
                               auto* v = new QVBoxLayout(w);
                               v->addWidget(new QCheckBox(QStringLiteral("La nuit seulement")));
                               return w;
                             });
  column->addWidget(gate);
  page.resize(560, 200);
  page.show();
  EXPECT_TRUE(gate->tile()->isVisible());
  shoot(&page, QStringLiteral("gate-tile"));
  QTest::mouseClick(gate->tile(), Qt::LeftButton);
  // Asserted because the sheet is dereferenced from here on.
  ASSERT_NE(gate->sheet(), nullptr);
  EXPECT_EQ(gate->sheet()->footer(), QStringList{"Fermer"});
  gate->sheet()->resize(600, 420);
  shoot(gate->sheet(), QStringLiteral("gate-sheet"));
  // Configured while its sheet is open: the row changes under the sheet, which stays.
  gate->setState(true, QString());
  // The tile and the status row stand in for each other: once configured, the tile goes and the
  // row with its edit button comes.
  EXPECT_FALSE(gate->tile()->isVisible());
  EXPECT_TRUE(gate->editButton()->isVisible());
  EXPECT_TRUE(gate->summaryLabel()->isVisible());  // an empty summary keeps its row
  EXPECT_TRUE(gate->sheet()->isVisible());
  QTest::mouseClick(gate->sheet()->closeButton(), Qt::LeftButton);
  // Events run before the gate is asked for its sheet, so that whatever closing leaves to the
  // event loop gets its turn.
  QApplication::processEvents();
  EXPECT_EQ(gate->sheet(), nullptr);
  gate->setState(true, QStringLiteral("La nuit, après 20 minutes."));
  shoot(&page, QStringLiteral("gate-configured"));
  // The edit button leads to the same sheet as the tile did: the count goes from 1 to 2 here, and
  // the second click leaves it at 2.
  QTest::mouseClick(gate->editButton(), Qt::LeftButton);
  EXPECT_NE(gate->sheet(), nullptr);
  EXPECT_EQ(made, 2) << "the controls are made afresh at each opening";
  QTest::mouseClick(gate->editButton(), Qt::LeftButton);
  EXPECT_EQ(made, 2) << "a second click while the sheet is open made another one";
}

TEST(WelcomeTour, SevenPagesOfOneHeightEndingWithTheSeenFlag) {
  Theme::applyToApplication();  // the dark look of every window
  // An earlier test may have left the flag set, and the check on the last page expects it unset; a
  // missing key reads as false.
  SettingsWriter::remove(QLatin1String(WelcomeTour::tourSeenKey));
  int settingsOpened = 0;
  WelcomeTour tour([&] { ++settingsOpened; });
  tour.show();
  // Asserted because the counter's texts and the loop below are written for seven pages.
  ASSERT_EQ(WelcomeTour::pages().size(), 7);
  EXPECT_EQ(tour.counter()->text(), QStringLiteral("1 / 7"));
  EXPECT_FALSE(tour.previousButton()->isVisible());
  // The first page's height is the reference the others are held to, so that the buttons don't
  // move under the pointer from page to page.
  const int height = tour.height();
  // Pages count from 0 in the code and from 1 on the card: i == 1, the page with the disks button,
  // is the one shown as 2 / 7.
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tour.page(), i);
    EXPECT_EQ(tour.height(), height) << "the card changes height";
    EXPECT_EQ(tour.chooseDisksButton()->isVisible(), i == 1);
    shoot(&tour, QStringLiteral("tour-%1").arg(i + 1));
    if (i == 1) {
      QTest::mouseClick(tour.chooseDisksButton(), Qt::LeftButton);
      EXPECT_EQ(settingsOpened, 1);
      SettingsWriter::waitForWrites();  // written off the window's thread
      EXPECT_EQ(QSettings().value(QLatin1String(WelcomeTour::settingsTabKey)).toString(), QStringLiteral("disques"));
      // Choosing the disks calls the owner and stores the tab to open, but leaves the tour on its
      // page, so the loop can go on from there.
      EXPECT_EQ(tour.page(), 1);
    }
    // Seven pages take six clicks; a seventh would press the last page's button and end the tour
    // before its checks.
    if (i < 6) {
      EXPECT_EQ(tour.nextButton()->text(), QStringLiteral("Suivant"));
      QTest::mouseClick(tour.nextButton(), Qt::LeftButton);
    }
  }
  EXPECT_EQ(tour.counter()->text(), QStringLiteral("7 / 7"));
  EXPECT_EQ(tour.nextButton()->text(), QStringLiteral("C'est parti"));
  SettingsWriter::waitForWrites();  // written off the window's thread
  // Reaching the last page is not enough to count the tour as seen; ending it is what sets the
  // flag.
  EXPECT_FALSE(QSettings().value(QLatin1String(WelcomeTour::tourSeenKey)).toBool());
  QTest::keyClick(&tour, Qt::Key_Return);
  EXPECT_FALSE(tour.isVisible());
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_TRUE(QSettings().value(QLatin1String(WelcomeTour::tourSeenKey)).toBool());
  // The tour goes back to its first page as it ends, so showing it again starts from the
  // beginning.
  EXPECT_EQ(tour.page(), 0);

  // "Passer" on the fourth page ends it the same way.
  SettingsWriter::remove(QLatin1String(WelcomeTour::tourSeenKey));
  WelcomeTour again([] {});
  again.show();
  // Three clicks from page 0 lead to page 3, the fourth, well before the end: skipping sets the
  // flag from there too.
  for (int i = 0; i < 3; ++i) QTest::mouseClick(again.nextButton(), Qt::LeftButton);
  QTest::mouseClick(again.skipButton(), Qt::LeftButton);
  EXPECT_FALSE(again.isVisible());
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_TRUE(QSettings().value(QLatin1String(WelcomeTour::tourSeenKey)).toBool());
}

TEST(MainMenu, EntriesFollowTheModel) {
  Theme::applyToApplication();  // the dark look of every window
  QMainWindow window;
  auto* quit = new QAction(&window);
  bool studio = false;
  // Starts at -1, which is no screen, so a callback that was not called can be told from one that
  // chose the first screen.
  int screen = -1, helps = 0;
  MainMenu::Actions a;
  a.goTo = [&](int s) { screen = s; };
  a.studioMode = [&] { return studio; };
  a.singleCopies = [] { return 0; };
  a.openHelp = [&] { ++helps; };
  MainMenu menu(&window, quit, a);
  window.show();
  // With singleCopies at 0 there is nothing to copy a second time, so the entry is greyed out; the
  // studio entry is hidden instead, as its mode is off.
  EXPECT_FALSE(menu.doubleBackupAction()->isEnabled());
  EXPECT_FALSE(menu.studioAction()->isVisible());
  studio = true;
  // The menu asks the callbacks for their answers, so after a change in the model it is told to
  // ask again.
  menu.refresh();
  EXPECT_TRUE(menu.studioAction()->isVisible());
  MainMenu::find(menu.goMenu(), QStringLiteral("Rechercher"))->trigger();
  // The callback gets the screen as a plain number, here 1 for the library.
  EXPECT_EQ(screen, 1);
  EXPECT_EQ(MainMenu::find(menu.goMenu(), QStringLiteral("Mes disques"))->shortcut(),
            QKeySequence(Qt::CTRL | Qt::Key_3));
  // The action was made by the caller without a text; the menu is what gives it one.
  EXPECT_EQ(quit->text(), QStringLiteral("Quitter Vantel Studio"));
  HelpMode::setOn(false);
  EXPECT_EQ(menu.helpModeAction()->text(), QStringLiteral("Allumer le mode aide"));
  menu.helpModeAction()->trigger();
  EXPECT_TRUE(HelpMode::isOn());
  EXPECT_EQ(menu.helpModeAction()->text(), QStringLiteral("Éteindre le mode aide"));
  HelpMode::setOn(false);
  // The text says what the entry would do next, and follows the mode even when something other
  // than this entry changes it.
  EXPECT_EQ(menu.helpModeAction()->text(), QStringLiteral("Allumer le mode aide"));
  QAction* help = MainMenu::find(menu.helpMenu(), QStringLiteral("Aide de Vantel Studio"));
  ASSERT_NE(help, nullptr);
  // The help key differs between platforms, so it is compared through Qt's standard key;
  // contains() leaves room for other keys on the same entry.
  EXPECT_TRUE(help->shortcuts().contains(QKeySequence(QKeySequence::HelpContents)));
  help->trigger();
  EXPECT_EQ(helps, 1);
  for (const char* entry : {"Aide de Vantel Studio", "Licences et logiciels libres", "Revoir la visite guidée"})
    EXPECT_NE(MainMenu::find(menu.helpMenu(), QString::fromUtf8(entry)), nullptr) << entry;
}

// A symbol typed with Shift ("?" on every usual layout) reaches X11 programs with Shift held, and Qt matches it only
// to a sequence declared without Shift: an entry declared with it is never reached, and two that differ only by it
// answer the same keys.
TEST(MainMenu, EveryShortcutIsReachableAsTheKeyboardGivesItAndNoTwoShareOne) {
  QMainWindow window;
  MainMenu::Actions a;
  a.openHelp = [] {};
  a.checkForUpdate = [] {};
  MainMenu menu(&window, new QAction(&window), a);
  // Maps each key combination already met to the name of its action, so that a clash can name both
  // entries.
  QHash<int, QString> taken;
  // Searches the whole window and not just the menus, since a shortcut on any of its actions can
  // clash with another.
  for (QAction* action : window.findChildren<QAction*>()) {
    for (const QKeySequence& sequence : action->shortcuts()) {
      if (sequence.isEmpty()) continue;
      QKeyCombination keys = sequence[0];
      // Qt gives printable characters codes below Key_Escape and keys such as F1 codes from there
      // up, so this keeps the printable ones that are neither letters nor digits: "?" counts as a
      // symbol, W and F1 do not. Letters keep their Shift, as Ctrl+W and Ctrl+Shift+W are
      // distinct.
      const bool symbol = keys.key() < Qt::Key_Escape && !(keys.key() >= Qt::Key_A && keys.key() <= Qt::Key_Z) &&
                          !(keys.key() >= Qt::Key_0 && keys.key() <= Qt::Key_9);
      const QString name = action->text().isEmpty() ? action->objectName() : action->text();
      if (symbol) {
        EXPECT_FALSE(keys.keyboardModifiers() & Qt::ShiftModifier)
            << sequence.toString().toStdString() << ": " << name.toStdString() << " is never reached";
        // Without its Shift, Ctrl+Shift+? becomes Ctrl+?, so two entries that differ only by it
        // meet in the map and are reported.
        keys = QKeyCombination(keys.keyboardModifiers() & ~Qt::ShiftModifier, keys.key());
      }
      EXPECT_FALSE(taken.contains(keys.toCombined())) << sequence.toString().toStdString() << ": " << name.toStdString()
                                                      << " and " << taken.value(keys.toCombined()).toStdString();
      taken.insert(keys.toCombined(), name);
    }
  }
  // The help mode's chord, Ctrl+Maj+? as typed.
  EXPECT_EQ(menu.helpModeAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Question));
}

TEST(MainMenu, AScreenWithoutAViewHasNoEntryAndItsKeyLeadsNowhere) {
  QMainWindow window;
  auto* quit = new QAction(&window);
  // The offered callback reads this set by reference, so screens added to it later count from the
  // next refresh.
  QSet<int> withView{int(Screen::importer), int(Screen::library), int(Screen::mapping), int(Screen::event)};
  int screen = -1;
  MainMenu::Actions a;
  a.goTo = [&](int s) { screen = s; };
  // Studio mode is on throughout, so a missing entry for the central computer can come only from
  // its screen having no view.
  a.studioMode = [] { return true; };
  a.singleCopies = [] { return 0; };
  a.offered = [&](int s) { return withView.contains(s); };
  MainMenu menu(&window, quit, a);
  window.show();
  // Hidden actions remain in the menu's list, so visibility is checked for each; separators have
  // no text worth comparing.
  const auto listed = [&] {
    QStringList texts;
    for (QAction* action : menu.goMenu()->actions())
      if (action->isVisible() && !action->isSeparator()) texts << action->text();
    return texts;
  };
  EXPECT_FALSE(listed().contains(QStringLiteral("Ordinateur central : synchro")));
  EXPECT_FALSE(listed().contains(QStringLiteral("Postes et transferts")));
  EXPECT_TRUE(listed().contains(QStringLiteral("Tournage")));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_6, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(screen, -1);
  // A key that does lead somewhere shows that the window receives them, which gives the silence of
  // the two before its meaning.
  QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
  EXPECT_EQ(screen, int(Screen::event));

  withView << int(Screen::studio) << int(Screen::stations);
  // Once refreshed, the entry comes back with its key, and the same Ctrl+6 that did nothing above
  // now reaches the screen.
  menu.refresh();
  EXPECT_TRUE(listed().contains(QStringLiteral("Ordinateur central : synchro")));
  QAction* stations = MainMenu::find(menu.goMenu(), QStringLiteral("Postes et transferts"));
  ASSERT_NE(stations, nullptr);
  EXPECT_TRUE(stations->isVisible());
  EXPECT_EQ(stations->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_6));
  QTest::keyClick(&window, Qt::Key_6, Qt::ControlModifier);
  EXPECT_EQ(screen, int(Screen::stations));
}

// "Postes et transferts" by its key: outside a shoot the stations screen shows the shoot's set-up, and the sidebar
// lights "Tournage", the entry of what is shown; in a shoot it shows the stations, under "Suivi".
TEST(MainMenu, TheStationsKeyLightsTheEntryOfTheScreenItShows) {
  QMainWindow window;
  // The window takes ownership of its central widget, so this needs no deletion here.
  auto* root = new RootView;
  window.setCentralWidget(root);
  for (RootView::View v : {RootView::View::importView, RootView::View::libraryView, RootView::View::mappingView,
                           RootView::View::eventView, RootView::View::stationsView, RootView::View::backupsView})
    root->registerView(v, [] { return new QWidget; });
  MainMenu::Actions a;
  a.goTo = [&](int s) { root->setScreen(Screen(s)); };
  a.offered = [&](int s) { return root->availableScreens().contains(Screen(s)); };
  a.singleCopies = [] { return 0; };
  MainMenu menu(&window, new QAction(&window), a);
  window.resize(1000, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The lit entry is recognised by its DemiBold font. All such titles are joined, so comparing
  // with a single one also shows that no other entry is lit: two would read "Tournage,Suivi".
  const auto lit = [&] {
    QStringList titles;
    for (QAbstractButton* b : root->sidebar()->itemButtons())
      if (b->font().weight() == QFont::DemiBold) titles << b->text();
    return titles.join(u',').toStdString();
  };

  // No event is active yet, so the stations screen falls back to the event view, and the entry lit
  // is that view's.
  QTest::keyClick(&window, Qt::Key_6, Qt::ControlModifier);
  EXPECT_EQ(root->currentViewKind(), RootView::View::eventView);
  EXPECT_EQ(lit(), "Tournage");

  Sidebar::State shoot;
  shoot.eventProject = QStringLiteral("P-Festival");
  shoot.eventRole = QStringLiteral("central");
  // The sidebar's state and the root view's situation are set separately, so both have to be told
  // of the shoot for the entries and the view to agree.
  root->sidebar()->setState(shoot);
  root->setSituation({false, true, QStringLiteral("central")});
  menu.refresh();
  // The screen is still the stations one from the first press; going to another screen first makes
  // the next Ctrl+6 a real change.
  QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_6, Qt::ControlModifier);
  EXPECT_EQ(root->currentViewKind(), RootView::View::stationsView);
  EXPECT_EQ(lit(), "Suivi");
}
