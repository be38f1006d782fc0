/*
 * These tests drive a RoleChooser by mouse, by keyboard and through its accessibility interface,
 * and compare the roles it reports with the cards it shows as chosen. A press travels from a card
 * through the chooser to the callback, which stores the role in a list. The displayed role is a
 * separate matter: it changes when the test hands a role back with setRole, playing the caller's
 * part. The exception is "Plusieurs", which opens the second question and shows as chosen straight
 * from the press.
 */
#include "app/screens/event/role_chooser.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Shows a real chooser and records what it reports. The callback holds this, so a Chooser has to
// stay where it was built, and picks is declared before view so that the list exists before the
// callback can run and outlives the view. Nothing here calls setRole: a pick alone leaves the
// caller's role as it was.
struct Chooser {
  QList<StationRole> picks;
  RoleChooser view;
  explicit Chooser(StationRole role) : view(role, [this](StationRole r) { picks.append(r); }) {
    view.resize(640, 480);
    view.show();
    QApplication::processEvents();
  }
  void click(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
};

TEST(RoleChooser, SeveralOpensTheSecondQuestionAndPicksCentralOnlyFromAlone) {
  Chooser c(StationRole::seul);
  EXPECT_TRUE(c.view.alone()->selected());
  EXPECT_FALSE(c.view.several()->selected());
  EXPECT_FALSE(c.view.central()->isVisible());
  c.click(c.view.several());
  // The whole list is compared, so a second report from the same click would fail too. The second
  // question must open before any setRole, from the click itself.
  EXPECT_EQ(c.picks, QList<StationRole>{StationRole::central});
  EXPECT_TRUE(c.view.central()->isVisible());
  EXPECT_TRUE(c.view.several()->selected());
  c.view.setRole(StationRole::central);
  EXPECT_TRUE(c.view.central()->selected());
  c.click(c.view.station());
  EXPECT_EQ(c.picks.last(), StationRole::monteur);

  // With several computers already, "Plusieurs" keeps the role and only shows the second question.
  Chooser station(StationRole::monteur);
  EXPECT_TRUE(station.view.central()->isVisible());
  EXPECT_TRUE(station.view.station()->selected());
  // From monteur, a reported central would silently change this computer's role, hence the empty
  // list expected below.
  station.click(station.view.several());
  EXPECT_TRUE(station.picks.isEmpty());
}

TEST(RoleChooser, AloneAndArchiveOnlyArePickedAndTheSecondQuestionFadesAway) {
  Chooser c(StationRole::central);
  c.click(c.view.alone());
  EXPECT_EQ(c.picks, QList<StationRole>{StationRole::seul});
  c.view.setRole(StationRole::seul);
  // The cards may stay visible for a while after setRole, so the check polls for up to 2000 ms
  // instead of reading once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !c.view.central()->isVisible(); }, 2000));
  EXPECT_TRUE(c.view.alone()->selected());
  c.click(c.view.archiveOnly());
  EXPECT_EQ(c.picks.last(), StationRole::stationArchive);
  // An archive station shows one computer: the archive station is not a computer of the shoot's network.
  c.view.setRole(StationRole::stationArchive);
  EXPECT_FALSE(c.view.alone()->selected());
  EXPECT_FALSE(c.view.several()->selected());
}

TEST(RoleChooser, CardsAreReachedAndPickedWithTheKeyboard) {
  Chooser c(StationRole::seul);
  c.view.alone()->setFocus();
  QTest::keyClick(c.view.alone(), Qt::Key_Tab);
  ASSERT_TRUE(c.view.several()->hasFocus());
  QTest::keyClick(c.view.several(), Qt::Key_Space);
  EXPECT_EQ(c.picks, QList<StationRole>{StationRole::central});
  // Lets the second question be laid out and shown before Tab, since Qt gives focus by Tab only to
  // visible, enabled widgets. No setRole has been called, so its cards must be reachable from the
  // pick alone.
  QApplication::processEvents();
  QTest::keyClick(c.view.several(), Qt::Key_Tab);
  EXPECT_TRUE(c.view.central()->hasFocus()) << "the second question's cards come next";
}

// A screen reader hears each card, and the archive-only link, as a choice, checked when it is the answer shown; a
// press on the answer keeps it checked, as the chooser, not the card, decides.
TEST(RoleChooser, EachCardIsHeardAsAChoiceCheckedOnlyWhenItIsTheAnswerShown) {
  // One row per role, with the checked state expected of each card. For central, both "several"
  // and "central" are true: one answers the first question, the other the second.
  struct Case {
    StationRole role;
    bool alone, several, central, station, archive;
  };
  for (const Case& k : {Case{StationRole::seul, true, false, false, false, false},
                        Case{StationRole::central, false, true, true, false, false},
                        Case{StationRole::monteur, false, true, false, true, false},
                        Case{StationRole::stationArchive, false, false, false, false, true}}) {
    // The trace shows the role's number, which tells the rows apart when a check fails.
    SCOPED_TRACE(int(k.role));
    Chooser c(k.role);
    const QList<std::pair<QAbstractButton*, bool>> cards{{c.view.alone(), k.alone},
                                                         {c.view.several(), k.several},
                                                         {c.view.central(), k.central},
                                                         {c.view.station(), k.station},
                                                         {c.view.archiveOnly(), k.archive}};
    for (const auto& [card, checked] : cards) {
      QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(card);
      ASSERT_NE(heard, nullptr);
      EXPECT_EQ(heard->text(QAccessible::Name), card->text());
      EXPECT_TRUE(heard->state().checkable) << card->text().toStdString();
      EXPECT_EQ(bool(heard->state().checked), checked) << card->text().toStdString();
    }
  }

  Chooser c(StationRole::seul);
  c.view.alone()->setFocus();
  QTest::keyClick(c.view.alone(), Qt::Key_Space);
  QApplication::processEvents();
  // A checkable Qt button flips its own check when clicked, so Space on the checked card would
  // clear it if the chooser did not keep it.
  EXPECT_TRUE(c.view.alone()->isChecked()) << "the answer stays the answer";
  QTest::keyClick(c.view.alone(), Qt::Key_Tab);
  QTest::keyClick(c.view.several(), Qt::Key_Space);
  QApplication::processEvents();
  // Only the last pick is compared, so this holds whether or not the earlier press on "alone"
  // reported one.
  ASSERT_EQ(c.picks.last(), StationRole::central);
  c.view.setRole(c.picks.last());
  EXPECT_TRUE(c.view.several()->isChecked());
  EXPECT_FALSE(c.view.alone()->isChecked());

  // The link is checked by the role given back, not by its own press.
  c.view.archiveOnly()->setFocus();
  QTest::keyClick(c.view.archiveOnly(), Qt::Key_Space);
  QApplication::processEvents();
  ASSERT_EQ(c.picks.last(), StationRole::stationArchive);
  EXPECT_FALSE(c.view.archiveOnly()->isChecked()) << "not the role in force until the caller says so";
  c.view.setRole(StationRole::stationArchive);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(c.view.archiveOnly())->state().checked);
}

// A screen reader acts on a checkable choice by toggling it, not by pressing it: the toggle is a pick like a press,
// and the check still shows only the role given back.
TEST(RoleChooser, AScreenReadersActionOnAChoicePicksItLikeAPress) {
  // Each row starts from a role other than the one it picks, so the action asks for a real change.
  // For example, "station" starts at central, must report monteur, and stays unchecked until
  // monteur is given back.
  struct Case {
    const char* choice;
    StationRole role;
    std::function<QAbstractButton*(const RoleChooser&)> button;
    StationRole picked;
    bool checkedAtOnce;  // "Plusieurs" shows the second question at once, whatever the role
  };
  const Case cases[] = {
      {"alone", StationRole::central, [](const RoleChooser& v) { return v.alone(); }, StationRole::seul, false},
      {"several", StationRole::seul, [](const RoleChooser& v) { return v.several(); }, StationRole::central, true},
      {"central", StationRole::monteur, [](const RoleChooser& v) { return v.central(); }, StationRole::central, false},
      {"station", StationRole::central, [](const RoleChooser& v) { return v.station(); }, StationRole::monteur, false},
      {"archive", StationRole::seul, [](const RoleChooser& v) { return v.archiveOnly(); }, StationRole::stationArchive,
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.choice);
    Chooser c(k.role);
    QAbstractButton* b = k.button(c.view);
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(b)->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    // Runs the first action the button offers, by the name it gives itself, so no mouse or key
    // event is involved.
    actions->doAction(actions->actionNames().first());
    QApplication::processEvents();
    // Exactly one pick is expected: an action that both toggled and pressed would add the role
    // twice.
    EXPECT_EQ(c.picks, QList<StationRole>{k.picked});
    EXPECT_EQ(b->isChecked(), k.checkedAtOnce) << "the answer only once the caller gives it back";
    // Giving back the picked role must leave the card checked in every row, including "several",
    // which stays chosen under central.
    c.view.setRole(k.picked);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(b)->state().checked);
  }
}

}  // namespace
