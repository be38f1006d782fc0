// The welcome and release-notes sheet, driven with clicks and the Return key.
#include "app/screens/diagnostics/release_notes_sheet.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Stands in for the application: it keeps the chosen profile and counts the tours started. The
// functions handed out point back to this object, so it is declared before the sheet and must not
// be moved or copied while in use.
struct Sheet {
  UsageProfile profile = UsageProfile::unset;
  int tours = 0;
  // The list decides the mode: an empty one gives the welcome, any note gives the release notes.
  ReleaseNotesSheet::Inputs inputs(const QList<ReleaseNote>& notes) {
    ReleaseNotesSheet::Inputs in;
    in.notes = notes;
    in.version = ReleaseNotesSheet::version(QStringLiteral("0.1.0"), QStringLiteral("500"));
    in.profile = [this] { return profile; };
    in.setProfile = [this](UsageProfile p) { profile = p; };
    in.startTour = [this] { ++tours; };
    return in;
  }
};

bool shows(const ReleaseNotesSheet& sheet, const QString& text) { return sheet.shownTexts().contains(text); }

}  // namespace

TEST(ReleaseNotesSheet, TheWelcomeGoesThroughItsTwoPagesToTheTour) {
  Sheet state;
  ReleaseNotesSheet sheet(state.inputs({}));
  // open() returns without waiting for the sheet to close, so the test can go on to press its
  // buttons.
  sheet.open();
  EXPECT_EQ(sheet.size(), QSize(540, 460));
  EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Bienvenue dans Vantel Studio"));
  EXPECT_EQ(sheet.subtitleLabel()->text(), QStringLiteral("Du tournage au montage, sans perdre un plan."));
  EXPECT_EQ(sheet.leftButton()->text(), QStringLiteral("Plus tard"));
  EXPECT_EQ(sheet.rightButton()->text(), QStringLiteral("Suivant"));
  for (const char* t : {"Copie chaque carte caméra sur deux disques et vérifie chaque fichier.",
                        "Retrouve n'importe quel plan, même sur un disque débranché.",
                        "Tout reste sur ton ordinateur : rien n'est envoyé sur Internet sans que tu le décides."})
    EXPECT_TRUE(shows(sheet, QString::fromUtf8(t))) << t;

  // The key goes to the sheet, not to a button, which shows that Return works wherever the focus
  // is not on a tile.
  QTest::keyClick(&sheet, Qt::Key_Return);  // the right-hand button
  EXPECT_EQ(sheet.step(), 2);
  EXPECT_TRUE(shows(sheet, QStringLiteral("Comment travailles-tu ?")));
  for (const char* t : {"Je travaille seul", "Je tourne et je monte moi-même.", "Je travaille en équipe",
                        "Plusieurs ordinateurs, une bibliothèque partagée.", "Je filme des événements",
                        "Plusieurs caméras, un ordinateur central."})
    EXPECT_TRUE(shows(sheet, QString::fromUtf8(t))) << t;
  EXPECT_EQ(sheet.rightButton()->text(), QStringLiteral("Commencer la visite"));
  ASSERT_EQ(sheet.profileTiles().size(), 3);
  // The profile starts unset, so no tile may look chosen before the user picks one.
  for (QPushButton* tile : sheet.profileTiles()) EXPECT_FALSE(tile->property("selected").toBool());

  QTest::mouseClick(sheet.profileTiles()[1], Qt::LeftButton);
  EXPECT_EQ(state.profile, UsageProfile::team);
  EXPECT_TRUE(sheet.profileTiles()[1]->property("selected").toBool());
  // A screen reader hears the chosen tile as checked, the others not, and a second press leaves it chosen.
  const auto heardChecked = [&](int i) {
    // Reads the state that Qt hands to assistive tools, which is separate from the "selected"
    // property used above.
    return QAccessible::queryAccessibleInterface(sheet.profileTiles()[i])->state().checked != 0;
  };
  QTest::keyClick(sheet.profileTiles()[1], Qt::Key_Space);
  EXPECT_EQ(state.profile, UsageProfile::team);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(heardChecked(i), i == 1) << "tile " << i;
  EXPECT_TRUE(sheet.isVisible()) << "a tile neither closes nor turns the page";
  EXPECT_EQ(sheet.step(), 2);

  // On the second page the left button goes back instead of closing. Going forward again must
  // still find the chosen profile, as the last check shows.
  QTest::mouseClick(sheet.leftButton(), Qt::LeftButton);  // "Retour"
  EXPECT_EQ(sheet.step(), 1);
  QTest::mouseClick(sheet.rightButton(), Qt::LeftButton);
  QTest::keyClick(&sheet, Qt::Key_Return);  // "Commencer la visite"
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(state.tours, 1);
  EXPECT_EQ(state.profile, UsageProfile::team);
}

// Starts with a profile already set, so its tile is marked without a click, and leaving by the
// left button must neither change it nor start the tour.
TEST(ReleaseNotesSheet, LaterClosesWithoutTheTourAndAChosenProfileIsMarked) {
  Sheet state;
  state.profile = UsageProfile::event;
  ReleaseNotesSheet sheet(state.inputs({}));
  sheet.open();
  QTest::mouseClick(sheet.rightButton(), Qt::LeftButton);
  // The tiles stand in the order alone, team, events, so index 2 is the events profile.
  EXPECT_TRUE(sheet.profileTiles()[2]->property("selected").toBool());
  // The same button does two things: this click returns from page 2 to page 1, and the next one
  // closes the sheet.
  QTest::mouseClick(sheet.leftButton(), Qt::LeftButton);
  QTest::mouseClick(sheet.leftButton(), Qt::LeftButton);  // "Plus tard"
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(state.tours, 0);
  EXPECT_EQ(state.profile, UsageProfile::event);
}

TEST(ReleaseNotesSheet, NotesModeListsEachNoteAndClosesOnReturn) {
  Sheet state;
  // Two notes fall between the last build seen, 474, and the current one, 500; their headings are
  // compared below.
  ReleaseNotesSheet sheet(state.inputs(ReleaseNotes::unseen(474, 500)));
  sheet.open();
  EXPECT_EQ(sheet.subtitleLabel()->text(), QStringLiteral("Version 0.1.0 (500) · voici ce qui est nouveau"));
  // This mode has no left button, and the accessor gives null, so callers must test it before use.
  EXPECT_FALSE(sheet.leftButton());
  EXPECT_EQ(sheet.rightButton()->text(), QStringLiteral("Fermer"));
  QStringList headings;
  // Headings and items are found by object name. If the sheet renamed its labels, these lists
  // would come back empty.
  for (QLabel* l : sheet.findChildren<QLabel*>(QStringLiteral("noteHeading"))) headings << l->text();
  EXPECT_EQ(headings, (QStringList{QStringLiteral("Équipe, rapports et réglages · décembre 2026"),
                                   QStringLiteral("Fiabilité · décembre 2026")}));
  QStringList items;
  for (QLabel* l : sheet.findChildren<QLabel*>(QStringLiteral("pointText"))) items << l->text();
  // Counts the items of both notes together. The first and last are compared too, so a reversed
  // order would not pass.
  EXPECT_EQ(items.size(), 16);
  EXPECT_EQ(items.first(), ReleaseNotes::all()[0].items[0]);
  EXPECT_EQ(items.last(), QStringLiteral("La copie de la mémoire de l'app inclut la configuration de l'équipe."));
  EXPECT_TRUE(shows(sheet, QStringLiteral("La visite guidée reste dans Aide › Visite guidée.")));
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_FALSE(sheet.isVisible());
  // Return starts the tour from the welcome's second page, but here it must just close the sheet.
  EXPECT_EQ(state.tours, 0);
}

TEST(ReleaseNotesSheet, MissingVersionPartsLeaveOnlyTheBrackets) {
  // The format is the version, a space, then the build in brackets: "0.1.0" and "500" give "0.1.0
  // (500)", and two empty parts leave the space and the brackets.
  EXPECT_EQ(ReleaseNotesSheet::version(QString(), QString()), QStringLiteral(" ()"));
}

// A screen reader hears the sheet as the welcome dialog it is, in both modes, not as the application's window.
TEST(ReleaseNotesSheet, EachModeIsAnnouncedAsTheWelcomeDialog) {
  // The mode's name is streamed into the checks, so a failure in the loop tells which of the two
  // cases it came from.
  const struct {
    const char* mode;
    QList<ReleaseNote> notes;
  } cases[] = {{"welcome", {}}, {"notes", ReleaseNotes::unseen(474, 500)}};
  for (const auto& c : cases) {
    Sheet state;
    ReleaseNotesSheet sheet(state.inputs(c.notes));
    sheet.open();
    // Qt keeps ownership of this interface, so the test does not delete it.
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(&sheet);
    ASSERT_TRUE(heard) << c.mode;
    EXPECT_EQ(heard->role(), QAccessible::Dialog) << c.mode;
    // The spoken name stays the welcome title in the notes mode as well, though that sheet shows
    // release notes.
    EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Bienvenue dans Vantel Studio")) << c.mode;
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Bienvenue dans Vantel Studio")) << c.mode;
  }
}
