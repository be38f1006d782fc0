#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_mode_button.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/sidebar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <utility>

using View = RootView::View;

namespace {

RootView::Situation situation(bool archiveStation, bool eventActive, const char* role = "seul") {
  return RootView::Situation{archiveStation, eventActive, QString::fromLatin1(role)};
}

}  // namespace

TEST(RootView, ChoosesTheViewFromScreenAndSituation) {
  // An archive station shows its own view whatever the screen.
  for (Screen s : allScreens()) {
    EXPECT_EQ(RootView::chooseView(s, situation(true, false)), View::archiveStationView);
    EXPECT_EQ(RootView::chooseView(s, situation(true, true, "monteur")), View::archiveStationView);
  }
  struct Case {
    Screen screen;
    RootView::Situation situation;
    View view;
  };
  const Case cases[] = {
      {Screen::importer, situation(false, false), View::importView},
      {Screen::library, situation(false, true), View::libraryView},
      {Screen::mapping, situation(false, false), View::mappingView},
      {Screen::backups, situation(false, false), View::backupsView},
      {Screen::archiveStation, situation(false, false), View::archiveStationView},
      // Without an event, the event's own screens fall back to the event view.
      {Screen::triage, situation(false, false), View::eventView},
      {Screen::journal, situation(false, false), View::eventView},
      {Screen::stations, situation(false, false), View::eventView},
      {Screen::eventVantel, situation(false, false), View::eventView},
      {Screen::eventVantel, situation(false, false, "monteur"), View::eventView},
      {Screen::triage, situation(false, true), View::triageView},
      {Screen::journal, situation(false, true), View::eventJournalView},
      {Screen::stations, situation(false, true), View::stationsView},
      {Screen::eventVantel, situation(false, true), View::eventVantelView},
      {Screen::studio, situation(false, false), View::studioView},
      {Screen::studio, situation(false, true), View::eventView},
      // An editing station follows the event from its own view.
      {Screen::event, situation(false, true, "monteur"), View::stationView},
      {Screen::event, situation(false, false, "monteur"), View::eventView},
      {Screen::eventVantel, situation(false, true, "monteur"), View::stationView},
      {Screen::event, situation(false, true, "central"), View::eventView},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RootView::chooseView(c.screen, c.situation), c.view)
        << toString(c.screen).toStdString() << " event " << c.situation.eventActive << " "
        << c.situation.eventRole.toStdString();
}

TEST(RootView, ShowsRegisteredViewsAnewAndOffersOnlyTheirScreens) {
  RootView root;
  root.resize(1100, 700);
  root.show();
  EXPECT_EQ(root.currentView(), nullptr);
  EXPECT_TRUE(root.sidebar()->shownItems().isEmpty());

  int made = 0;
  root.registerView(View::importView, [&] {
    ++made;
    return new QWidget;
  });
  root.registerView(View::libraryView, [] { return new QWidget; });
  ASSERT_EQ(root.sidebar()->shownItems().size(), 2);
  EXPECT_EQ(root.currentViewKind(), View::importView);
  QPointer<QWidget> first = root.currentView();
  ASSERT_TRUE(first);
  QApplication::processEvents();
  // The screen fills the window beside the 236-pixel sidebar.
  EXPECT_EQ(first->mapTo(&root, QPoint(0, 0)).x(), 236);
  EXPECT_EQ(first->width(), 1100 - 236);

  root.setScreen(Screen::library);
  EXPECT_EQ(root.currentViewKind(), View::libraryView);
  EXPECT_TRUE(first.isNull());  // the old view is gone
  root.setScreen(Screen::importer);
  EXPECT_EQ(made, 2);  // and a new one made when it is picked again

  // A click in the sidebar reaches the window's owner, who sets the screen.
  QObject::connect(root.sidebar(), &Sidebar::screenChosen, &root, &RootView::setScreen);
  root.sidebar()->itemButtons().at(1)->click();
  EXPECT_EQ(root.currentViewKind(), View::libraryView);
}

TEST(RootView, HelpSwitchFloatsInTheBottomRightCorner) {
  HelpMode::setOn(false);
  RootView root;
  root.resize(1100, 700);
  root.show();
  QApplication::processEvents();
  HelpModeButton* help = root.helpModeButton();
  int opened = 0;
  help->setOpenHelpWindow([&] { ++opened; });
  auto expectCorner = [&] {
    EXPECT_EQ(help->geometry().right(), 1100 - 1 - 14);
    EXPECT_EQ(help->geometry().bottom(), 700 - 1 - 14);
  };
  expectCorner();
  EXPECT_FALSE(help->allHelpButton()->isVisible());
  EXPECT_EQ(help->switchButton()->text(), QStringLiteral("Aide"));

  HelpMode::setOn(true);  // wider: "Toute l'aide…" appears to the left of the switch
  QApplication::processEvents();
  expectCorner();
  EXPECT_TRUE(help->allHelpButton()->isVisible());
  EXPECT_LT(help->allHelpButton()->x(), help->switchButton()->x());
  EXPECT_EQ(help->switchButton()->text(), QStringLiteral("Mode aide : survole un bouton"));
  help->allHelpButton()->click();
  EXPECT_EQ(opened, 1);
  help->switchButton()->click();
  EXPECT_FALSE(HelpMode::isOn());
  QApplication::processEvents();
  EXPECT_FALSE(help->allHelpButton()->isVisible());
  expectCorner();
}

// A screen asked by its shortcut replaces the one that held the keyboard: the keyboard goes to the new screen's first
// field (else its first control), not nowhere; from the sidebar it stays where it was.
TEST(RootView, TheKeyboardFollowsTheScreenThatReplacesTheOneItWasIn) {
  RootView root;
  root.resize(1100, 700);
  QPointer<QPushButton> report;
  root.registerView(View::importView, [&] {
    auto* view = new QWidget;
    report = new QPushButton(QStringLiteral("Rapport"), view);
    return view;
  });
  QPointer<QLineEdit> search;
  root.registerView(View::libraryView, [&] {
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->addWidget(new QPushButton(QStringLiteral("Masquer les dossiers")));
    column->addWidget(search = new QLineEdit);
    return view;
  });
  root.registerView(View::mappingView, [] {
    auto* view = new QWidget;
    (new QVBoxLayout(view))->addWidget(new QPushButton(QStringLiteral("Éjecter")));
    return view;
  });
  root.show();
  root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));

  ASSERT_TRUE(report);
  report->setFocus();
  root.setScreen(Screen::library);
  ASSERT_TRUE(search);
  EXPECT_EQ(QApplication::focusWidget(), search.data());
  // No field: the first control.
  root.setScreen(Screen::mapping);
  ASSERT_TRUE(QApplication::focusWidget());
  EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), QStringLiteral("Éjecter"));

  // Chosen from the sidebar: the keyboard stays on its entry.
  QAbstractButton* entry = root.sidebar()->itemButtons().at(0);
  entry->setFocus();
  root.setScreen(Screen::importer);
  EXPECT_EQ(QApplication::focusWidget(), entry);
}

// A view that, as it is made or as it goes, changes what the window shows (the model it reads answers at once and
// the window's owner passes the change on): the window still holds one view, the one of the latest screen.
TEST(RootView, AViewThatChangesTheScreenAsItComesOrGoesLeavesOneViewShown) {
  struct Case {
    const char* what;
    bool askWhenMade;
    bool askWhenGone;
  };
  for (const Case& c :
       {Case{"as it is made", true, false}, Case{"as it goes", false, true}, Case{"both", true, true}}) {
    SCOPED_TRACE(c.what);
    RootView root;
    root.resize(1100, 700);
    root.show();
    // Each view asks once, as a change answered once would: the first view made asks again while it is made.
    bool askedWhenMade = false;
    QObject asks;  // gone before the window: its own views going ask nothing
    const auto asking = [&root, &askedWhenMade, &asks](bool made, bool gone) {
      auto* view = new QWidget;
      // The same situation again, as a settings change passed on would give it.
      if (made && !std::exchange(askedWhenMade, true)) root.setSituation(situation(false, true));
      if (gone)
        QObject::connect(view, &QObject::destroyed, &asks, [&root] { root.setSituation(situation(false, true)); });
      return view;
    };
    root.registerView(View::importView, [&] { return asking(c.askWhenMade, c.askWhenGone); });
    root.registerView(View::eventView, [&] { return asking(c.askWhenMade, c.askWhenGone); });
    root.registerView(View::eventJournalView, [] { return new QWidget; });
    root.setSituation(situation(false, true));
    for (Screen s : {Screen::event, Screen::importer, Screen::event, Screen::journal, Screen::importer}) {
      root.setScreen(s);
      QApplication::processEvents();
      QWidget* host = root.currentView()->parentWidget();
      const QList<QWidget*> views = host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
      EXPECT_EQ(views, QList<QWidget*>{root.currentView()}) << int(s);
      EXPECT_EQ(host->layout()->count(), 1) << int(s);
      EXPECT_EQ(root.currentViewKind(), RootView::chooseView(s, situation(false, true)));
    }
  }
}
