/*
 * Drives the library's filter bar alone over the real model, without the rest of the screen. The
 * test changes the answer to the team question, refreshes the bar, clicks its segments and reads
 * the chosen scope back from the browser's state.
 */
#include "app/screens/library/library_bars.h"

#include "app/model/library_browser_model.h"
#include "app/root/tests/model_fixture.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class LibraryTeamScopeTest : public ModelTest {};

// Shown only while this computer is in a team; its segments choose the search's scope.
TEST_F(LibraryTeamScopeTest, TheScopeSwitchShowsInATeamAndChoosesTheScope) {
  AppModel& m = startWith([](AppSettings& s) { s.teamLabel = QStringLiteral("  Ma boîte de prod "); });
  bool inTeam = false;
  // The lambda holds inTeam by reference, so the bar sees the flag change, but the test calls
  // refresh() for the switch to follow it.
  LibraryFilterBar bar(m.libraryBrowser(), m.settingsModel(), [&inTeam] { return inTeam; });
  bar.show();
  bar.refresh();
  EXPECT_FALSE(bar.scopeSwitch()->isVisible());

  inTeam = true;
  bar.refresh();
  ASSERT_TRUE(bar.scopeSwitch()->isVisible());
  const QList<QToolButton*> segments = bar.scopeSwitch()->findChildren<QToolButton*>();
  ASSERT_EQ(segments.size(), 3);
  EXPECT_EQ(segments[0]->text(), QStringLiteral("Tout"));
  EXPECT_EQ(segments[1]->text(), QStringLiteral("Mes fichiers"));
  // The team's label is shown without its outer spaces, two before and one after in the settings.
  EXPECT_EQ(segments[2]->text(), QStringLiteral("Ma boîte de prod"));
  QTest::mouseClick(segments[2], Qt::LeftButton);
  settle();
  EXPECT_EQ(m.libraryBrowser().state().scope, SearchScope::team);
  QTest::mouseClick(segments[1], Qt::LeftButton);
  settle();
  EXPECT_EQ(m.libraryBrowser().state().scope, SearchScope::mine);
}

}  // namespace
