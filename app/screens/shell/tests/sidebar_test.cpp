/*
 * Checks how the sidebar turns a state and a current screen into entries, header, banners and
 * signals. The tests feed it through setState, setScreen or setAvailableScreens, then read the
 * result from its static text functions, its buttons, or labels found by their exact French text,
 * so a change of wording has to be made here too. Tests that read visibility first show the widget
 * and run pending events. A new state can bring other entries, so buttons are fetched again after
 * it rather than kept.
 */
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/shell/tests/text_fit.h"
#include "common/french_dates.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Keeps the order of the items, so comparing the result checks the order of the entries as well as
// their wording.
QStringList titles(const QList<Sidebar::Item>& items) {
  QStringList out;
  for (const auto& i : items) out << i.title;
  return out;
}

// Only the project and the role are set; the other fields keep their defaults, so a difference
// between two such states comes from the role alone.
Sidebar::State inEvent(const QString& role) {
  Sidebar::State s;
  s.eventProject = QStringLiteral("P-Festival");
  s.eventRole = role;
  return s;
}

// Matches the whole text and returns the first hit, or nullptr. Hidden labels are found too, which
// is why callers check isVisible() separately.
QLabel* labelWithText(QWidget* root, const QString& text) {
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->text() == text) return l;
  return nullptr;
}

}  // namespace

// The archive-station flag outranks the shoot: archiveInEvent has the role "central", yet only
// "Station d'archive" is expected, not the four entries of eventSet.
TEST(Sidebar, ItemsFollowTheMacsSituation) {
  Sidebar::State archive;
  archive.archiveStation = true;
  Sidebar::State archiveInEvent = inEvent(QStringLiteral("central"));
  archiveInEvent.archiveStation = true;
  struct Case {
    const char* name;
    Sidebar::State state;
    QStringList titles;
  };
  // Shared by three roles. "stationArchive" is among them because the role alone, without the
  // archiveStation flag, does not switch to the archive entry.
  const QStringList eventSet = {QStringLiteral("Suivi"), QStringLiteral("Importer une carte"), QStringLiteral("Plans"),
                                QStringLiteral("Journal")};
  const Case cases[] = {
      {"archive station", archive, {QStringLiteral("Station d'archive")}},
      {"archive station during an event", archiveInEvent, {QStringLiteral("Station d'archive")}},
      {"ordinary",
       Sidebar::State{},
       {QStringLiteral("Importer"), QStringLiteral("Rechercher"), QStringLiteral("Mes disques"),
        QStringLiteral("Sauvegardes"), QStringLiteral("Tournage")}},
      {"editing station",
       inEvent(QStringLiteral("monteur")),
       {QStringLiteral("Mon poste"), QStringLiteral("Importer une carte"), QStringLiteral("Rechercher"),
        QStringLiteral("Tri rapide"), QStringLiteral("Journal")}},
      {"central", inEvent(QStringLiteral("central")), eventSet},
      {"alone", inEvent(QStringLiteral("seul")), eventSet},
      {"archive-station role, mode off", inEvent(QStringLiteral("stationArchive")), eventSet},
  };
  for (const Case& c : cases) EXPECT_EQ(titles(Sidebar::items(c.state)), c.titles) << c.name;

  EXPECT_EQ(Sidebar::eventHeaderLine(QStringLiteral("monteur")), QStringLiteral("POSTE DE MONTAGE"));
  EXPECT_EQ(Sidebar::eventHeaderLine(QStringLiteral("central")), QStringLiteral("TOURNAGE · ORDINATEUR CENTRAL"));
  EXPECT_EQ(Sidebar::eventHeaderLine(QStringLiteral("seul")), QStringLiteral("TOURNAGE · CET ORDINATEUR SEUL"));
  // The role "stationArchive" reads as a computer on its own, with the same line as "seul".
  EXPECT_EQ(Sidebar::eventHeaderLine(QStringLiteral("stationArchive")),
            QStringLiteral("TOURNAGE · CET ORDINATEUR SEUL"));
}

// In every role the shoot's header line and the entries show whole in the sidebar's width, at the window's smallest
// and larger heights.
TEST(Sidebar, TheShootHeaderShowsWholeInEveryRole) {
  for (const char* role : {"seul", "stationArchive", "central", "monteur"}) {
    for (const int height : {620, 900}) {
      QWidget window;
      auto* sidebar = new Sidebar(&window);
      sidebar->setState(inEvent(QString::fromLatin1(role)));
      // Only the height changes: the sidebar keeps its own width, and the window takes that same
      // width, so texts are judged at the width the sidebar gives itself.
      sidebar->resize(sidebar->width(), height);
      window.resize(sidebar->width(), height);
      window.show();
      QApplication::processEvents();
      QLabel* line = labelWithText(sidebar, Sidebar::eventHeaderLine(QString::fromLatin1(role)));
      ASSERT_NE(line, nullptr) << role;
      EXPECT_TRUE(line->isVisible()) << role;
      const QStringList cut = cutTexts(&window);
      // The failure message lists the cut texts one per line, after the role and height that
      // produced them.
      EXPECT_TRUE(cut.isEmpty()) << role << " " << height << ":\n" << cut.join(u'\n').toStdString();
    }
  }
}

TEST(Sidebar, EntriesDrawnSelectedForTheirScreens) {
  Sidebar sidebar;
  // Selection is read from the DemiBold font weight. Returning a list rather than one title makes
  // the test fail when no entry is lit or when two are.
  auto selectedTitles = [&](Screen screen) {
    sidebar.setScreen(screen);
    QStringList out;
    for (QAbstractButton* b : sidebar.itemButtons())
      if (b->font().weight() == QFont::DemiBold) out << b->text();
    return out;
  };
  // Outside a shoot, the screens of a shoot show its set-up.
  for (Screen s : {Screen::event, Screen::studio, Screen::archiveStation, Screen::eventVantel, Screen::triage,
                   Screen::journal, Screen::stations})
    EXPECT_EQ(selectedTitles(s), QStringList{QStringLiteral("Tournage")}) << toString(s).toStdString();
  EXPECT_EQ(selectedTitles(Screen::importer), QStringList{QStringLiteral("Importer")});

  // The same screens now light other entries: triage lit "Tournage" outside the shoot and lights
  // "Plans" within it, while the event screen moves to "Suivi".
  sidebar.setState(inEvent(QStringLiteral("central")));
  for (Screen s : {Screen::eventVantel, Screen::triage, Screen::library})
    EXPECT_EQ(selectedTitles(s), QStringList{QStringLiteral("Plans")}) << toString(s).toStdString();
  for (Screen s : {Screen::event, Screen::stations})
    EXPECT_EQ(selectedTitles(s), QStringList{QStringLiteral("Suivi")}) << toString(s).toStdString();
}

TEST(Sidebar, ClickChoosesTheScreenAndEachEntryCarriesItsHelp) {
  Sidebar sidebar;
  sidebar.show();
  QSignalSpy chosen(&sidebar, &Sidebar::screenChosen);
  const QList<QAbstractButton*> buttons = sidebar.itemButtons();
  // The default state gives the five ordinary entries, so index 2 below is "Mes disques", whose
  // screen is Screen::mapping. Asserting the size first keeps the indexes within the list.
  ASSERT_EQ(buttons.size(), 5);
  buttons[2]->click();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen.at(0).at(0).value<Screen>(), Screen::mapping);

  // The bubble is looked up among the button's own descendants, so each entry must own its bubble;
  // one shared by the whole sidebar would not be found.
  auto* bubble = buttons[0]->findChild<HelpBubble*>();
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->title(), QStringLiteral("Importer"));
  EXPECT_EQ(bubble->text(), Sidebar::screenHelp(Screen::importer));
  // Screens that have no help text give an empty string.
  EXPECT_TRUE(Sidebar::screenHelp(Screen::studio).isEmpty());
  EXPECT_TRUE(Sidebar::screenHelp(Screen::stations).isEmpty());
}

// Reached by Tab, an entry opens its screen by Return, Enter or Space, as X11 delivers those keys.
TEST(Sidebar, AFocusedEntryOpensItsScreenByReturnEnterOrSpace) {
  Sidebar sidebar;
  sidebar.show();
  // Qt gives keyboard focus only within the active window; without this, setFocus would merely be
  // remembered for later.
  QApplication::setActiveWindow(&sidebar);
  const QList<QAbstractButton*> buttons = sidebar.itemButtons();
  ASSERT_EQ(buttons.size(), 5);
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    // A new spy for each key starts empty, so at(0) below is the signal of this key and not of the
    // one before.
    QSignalSpy chosen(&sidebar, &Sidebar::screenChosen);
    buttons[2]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttons[2], key);
    // The signal may come during keyClick or a little later. isEmpty() is tested first because
    // wait() looks only for a further emission and would time out on one already received.
    ASSERT_TRUE(!chosen.isEmpty() || chosen.wait(1000)) << key;
    EXPECT_EQ(chosen.at(0).at(0).value<Screen>(), Screen::mapping) << key;
  }
}

// A screen reader hears with each entry what its screen is for, which tells it apart from a button of the same name
// on the screen. The keyboard on an entry goes to the entry lit when another screen comes by its shortcut or the
// entries are made again, so that Space never opens the screen just left; a redraw for anything else leaves it where
// the user put it.
TEST(Sidebar, EachEntryIsHeardWithItsScreensUseAndTheLitOneTakesTheKeyboardWhenAnotherScreenComes) {
  Sidebar sidebar;
  sidebar.show();
  QApplication::setActiveWindow(&sidebar);
  // Looks the button up again at each call, since setState can make the entries again and leave an
  // earlier pointer dangling.
  const auto entry = [&](const QString& title) -> QAbstractButton* {
    for (QAbstractButton* b : sidebar.itemButtons())
      if (b->text() == title) return b;
    return nullptr;
  };
  const QList<QAbstractButton*> buttons = sidebar.itemButtons();
  // The loop pairs buttons[i] with shownItems()[i], so both lists must have the same length and
  // order.
  ASSERT_EQ(buttons.size(), sidebar.shownItems().size());
  for (int i = 0; i < buttons.size(); ++i) {
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(buttons[i]);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->text(QAccessible::Name), buttons[i]->text());
    EXPECT_EQ(heard->text(QAccessible::Description), Sidebar::screenHelp(sidebar.shownItems()[i].screen))
        << buttons[i]->text().toStdString();
  }

  sidebar.setScreen(Screen::importer);
  // Focus starts on the lit entry, then must follow the light twice: to "Tournage" when the screen
  // changes, and to "Suivi" when the shoot's entries replace the ordinary ones while the screen
  // stays Screen::event.
  entry(QStringLiteral("Importer"))->setFocus(Qt::TabFocusReason);
  sidebar.setScreen(Screen::event);  // Ctrl+4
  EXPECT_EQ(QApplication::focusWidget(), entry(QStringLiteral("Tournage")));
  sidebar.setState(inEvent(QStringLiteral("central")));  // the shoot's entries
  ASSERT_NE(entry(QStringLiteral("Suivi")), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), entry(QStringLiteral("Suivi")));
  // "Journal" is not the lit entry here, so a refresh that moved the focus to the lit one would be
  // noticed.
  entry(QStringLiteral("Journal"))->setFocus(Qt::TabFocusReason);
  sidebar.refresh();
  EXPECT_EQ(QApplication::focusWidget(), entry(QStringLiteral("Journal")));
}

// An entry is shown only if its own screen is available. "Plans" is lit for Screen::library during
// a shoot, yet it stays out here although that screen is available.
TEST(Sidebar, EntriesWithoutAViewStayHidden) {
  Sidebar sidebar;
  sidebar.setAvailableScreens({Screen::importer, Screen::library});
  EXPECT_EQ(titles(sidebar.shownItems()), (QStringList{QStringLiteral("Importer"), QStringLiteral("Rechercher")}));
  sidebar.setState(inEvent(QStringLiteral("central")));
  EXPECT_EQ(titles(sidebar.shownItems()), QStringList{QStringLiteral("Importer une carte")});
  // The event header stays.
  sidebar.show();
  QApplication::processEvents();
  QLabel* header = labelWithText(&sidebar, QStringLiteral("TOURNAGE · ORDINATEUR CENTRAL"));
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->isVisible());
  EXPECT_NE(labelWithText(&sidebar, QStringLiteral("P-Festival")), nullptr);
}

// The verb agrees with the count as well as the noun: "1 import attend", but "2 imports
// attendent".
TEST(Sidebar, BackupBannerCountsWaitingImports) {
  EXPECT_EQ(Sidebar::backupBanner(1), QStringLiteral("1 import attend la Sauvegarde"));
  EXPECT_EQ(Sidebar::backupBanner(2), QStringLiteral("2 imports attendent la Sauvegarde"));
  EXPECT_EQ(Sidebar::backupBanner(12), QStringLiteral("12 imports attendent la Sauvegarde"));

  Sidebar sidebar;
  sidebar.show();
  Sidebar::State state;
  state.backupProblem = QStringLiteral("Le disque de Sauvegarde est plein.");
  sidebar.setState(state);
  QApplication::processEvents();
  // The label already holds the problem's text while hidden. The same pointer is read after the
  // second setState, so the label has to outlive a change of state.
  QLabel* problem = labelWithText(&sidebar, *state.backupProblem);
  ASSERT_NE(problem, nullptr);
  EXPECT_FALSE(problem->isVisible());  // a problem alone, with nothing waiting, is not shown
  state.pendingBackupCount = 1;
  sidebar.setState(state);
  QApplication::processEvents();
  EXPECT_TRUE(problem->isVisible());
  EXPECT_TRUE(labelWithText(&sidebar, QStringLiteral("1 import attend la Sauvegarde"))->isVisible());
}

TEST(Sidebar, ResolveRowsSortedWithTheirParts) {
  struct Case {
    Sidebar::ResolvePending pending;
    QString parts;
  };
  // A count of zero and an absent one both drop their part, and " et " appears only between two
  // parts: 2 and 1 give "2 rush(es) et 1 couleur(s)", 0 and 0 give an empty string.
  const Case cases[] = {
      {{QStringLiteral("P-A"), 12, std::nullopt}, QStringLiteral("12 rush(es)")},
      {{QStringLiteral("P-A"), 0, 3}, QStringLiteral("3 couleur(s)")},
      {{QStringLiteral("P-A"), 2, 1}, QStringLiteral("2 rush(es) et 1 couleur(s)")},
      {{QStringLiteral("P-A"), 0, 0}, QString()},
      {{QStringLiteral("P-A"), 0, std::nullopt}, QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(Sidebar::resolveParts(c.pending), c.parts);

  Sidebar sidebar;
  sidebar.show();
  Sidebar::State state;
  // Given as Zoé then Alice, to show the sorting. Alice has nothing to count, yet keeps a row,
  // which ends after "P-Alice : ".
  state.resolvePending = {{QStringLiteral("P-Zoé"), 1, std::nullopt}, {QStringLiteral("P-Alice"), 0, std::nullopt}};
  sidebar.setState(state);
  QApplication::processEvents();
  QStringList rows;
  for (QLabel* l : sidebar.findChildren<QLabel*>(QStringLiteral("resolveText"))) rows << l->text();
  EXPECT_EQ(rows, (QStringList{QStringLiteral("P-Alice : "), QStringLiteral("P-Zoé : 1 rush(es)")}));
  QLabel* first = sidebar.findChildren<QLabel*>(QStringLiteral("resolveText")).first();
  // The tooltip belongs to the whole row, the label's parent. Its two spaces after the colon
  // surround the empty parts.
  EXPECT_EQ(first->parentWidget()->toolTip(),
            QStringLiteral("P-Alice :  en attente, ajoutés à la prochaine ouverture du projet dans Resolve."));

  QSignalSpy open(&sidebar, &Sidebar::openPendingInResolve);
  // Clicking in the first row must send "P-Alice", the project of the sorted row, not the first
  // one of the state.
  first->parentWidget()->findChild<QPushButton*>()->click();
  ASSERT_EQ(open.size(), 1);
  EXPECT_EQ(open.at(0).at(0).toString(), QStringLiteral("P-Alice"));
}

// The counts read in French whatever the system's language: no English thousands separator.
TEST(Sidebar, TheDescriberLineGroupsItsNumbersTheFrenchWay) {
  // Taken from the locale rather than typed, as the exact space character depends on Qt's locale
  // data. 122302 becomes 122, separator, 302, while 218 has none.
  const QString separator = FrenchDates::locale().groupSeparator();
  EXPECT_NE(separator, QStringLiteral(","));
  EXPECT_EQ(Sidebar::describerLine(218, 122302),
            QStringLiteral("Description des fichiers : 218 / 122") + separator + QStringLiteral("302 copies"));
}

TEST(Sidebar, TeamSwitchOnlyForATeamMember) {
  Sidebar sidebar;
  sidebar.show();
  auto* team = sidebar.findChild<QCheckBox*>();
  ASSERT_NE(team, nullptr);
  Sidebar::State state;
  // The setting is on while teamMember is still false, so what hides the box is the membership and
  // not the setting.
  state.showTeamDisks = true;
  sidebar.setState(state);
  QApplication::processEvents();
  EXPECT_FALSE(team->isVisible());

  state.teamMember = true;
  sidebar.setState(state);
  QApplication::processEvents();
  EXPECT_TRUE(team->isVisible());
  EXPECT_TRUE(team->isChecked());
  // Made after the states are set, so it counts from the click on. The box was checked, hence the
  // false it must carry.
  QSignalSpy changed(&sidebar, &Sidebar::showTeamDisksChanged);
  team->click();
  ASSERT_EQ(changed.size(), 1);
  EXPECT_FALSE(changed.at(0).at(0).toBool());
  // The model answers by a new state; setting the same value does not echo back.
  state.showTeamDisks = false;
  sidebar.setState(state);
  EXPECT_EQ(changed.size(), 1);
}
