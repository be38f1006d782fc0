/*
 * Builds real tiles in the wizard and role looks, drives them by key, mouse and accessibility
 * action, and reads back their clicks, state, pixels and labels. A small wrapper owns each widget,
 * counts its clicked signals and shows it before a test touches it. The rule held throughout is
 * that a press emits clicked and leaves the choice alone, while setSelected changes what is shown.
 * The remaining checks cover the fill of chosen and dashed tiles, and the texts with their
 * accessible names.
 */
#include "app/screens/event/event_choice_tile.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The clicked lambda keeps this struct's address; the widget member cannot be copied, so neither
// can the struct, and the address stays good.
struct Tile {
  int clicks = 0;
  EventChoiceTile view;
  Tile(const EventChoiceTile::Look& look, const QString& title, const QString& line, bool dashed = false)
      : view(look, QStringLiteral("externaldrive"), title, line, dashed) {
    QObject::connect(&view, &QAbstractButton::clicked, [this] { ++clicks; });
    // expandedTo takes the larger of each dimension: a hint of 200 by 86 would become 200 by 90.
    view.resize(view.sizeHint().expandedTo(QSize(170, 90)));
    view.show();
    QApplication::processEvents();
  }
  // Samples at mid-width but three pixels below the top, so that the fill is read rather than the
  // symbol or a text.
  QColor centre() { return view.grab().toImage().pixelColor(view.width() / 2, 3); }
};

TEST(EventChoiceTile, KeysAndClicksPressItWithoutChangingWhatItShows) {
  // Return and the keypad's Enter are two key codes in Qt, so both are tried; A is the control
  // that must press nothing.
  const struct {
    Qt::Key key;
    int clicks;
  } keys[] = {{Qt::Key_Return, 1}, {Qt::Key_Enter, 1}, {Qt::Key_Space, 1}, {Qt::Key_A, 0}};
  for (const auto& k : keys) {
    Tile t(EventChoiceTile::wizardLook(), QStringLiteral("Travail"), QString());
    t.view.setFocus();
    QTest::keyClick(&t.view, k.key);
    QApplication::processEvents();
    EXPECT_EQ(t.clicks, k.clicks) << QTest::toString(QKeySequence(k.key));
    EXPECT_FALSE(t.view.selected());
    EXPECT_FALSE(t.view.isChecked());
  }
  // What a screen reader hears follows what the tile shows, and a press changes neither.
  for (const bool chosen : {false, true}) {
    Tile t(EventChoiceTile::wizardLook(), QStringLiteral("Travail"), QString());
    t.view.setSelected(chosen);
    // A plain checkable button would flip on Space; starting from both values catches a flip in
    // either direction.
    QTest::keyClick(&t.view, Qt::Key_Space);
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(&t.view);
    ASSERT_NE(heard, nullptr);
    EXPECT_TRUE(heard->state().checkable);
    EXPECT_EQ(bool(heard->state().checked), chosen);
    EXPECT_EQ(t.view.selected(), chosen);
  }
  // A screen reader's action (a toggle, on a checkable button) presses it like a key, and changes nothing shown.
  for (const bool chosen : {false, true}) {
    Tile t(EventChoiceTile::wizardLook(), QStringLiteral("Travail"), QString());
    t.view.setSelected(chosen);
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(&t.view)->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Calling first() on an empty list is not allowed, so the names are checked before one is
    // taken.
    ASSERT_FALSE(actions->actionNames().isEmpty());
    actions->doAction(actions->actionNames().first());
    QApplication::processEvents();
    EXPECT_EQ(t.clicks, 1) << chosen;
    EXPECT_EQ(t.view.isChecked(), chosen);
    EXPECT_EQ(t.view.selected(), chosen);
  }
  // Anywhere in the rounded rectangle, the corner too: the whole tile is the button.
  Tile t(EventChoiceTile::roleLook(), QStringLiteral("Poste de montage"), QStringLiteral("Importe et monte."));
  // On a tile 90 high this is the point (2, 88), in the bottom left corner where the rounding cuts
  // in.
  QTest::mouseClick(&t.view, Qt::LeftButton, {}, QPoint(2, t.view.height() - 2));
  EXPECT_EQ(t.clicks, 1);
  EXPECT_FALSE(t.view.selected());
}

TEST(EventChoiceTile, TheChoiceIsTintedAndADashedTileIsEmptyUntilChosen) {
  for (const bool dashed : {false, true}) {
    Tile t(EventChoiceTile::wizardLook(), QStringLiteral("Nouveau projet"), QString(), dashed);
    const QColor off = t.centre();
    t.view.setSelected(true);
    const QColor on = t.centre();
    EXPECT_NE(on, off) << dashed;
    // The tint is the accent's: more red than blue.
    EXPECT_GT(on.red(), on.blue()) << dashed;
    t.view.setSelected(false);
    // The exact starting colour must come back, so no tint may linger once the choice is taken
    // away.
    EXPECT_EQ(t.centre(), off) << dashed;
  }
  Tile plain(EventChoiceTile::wizardLook(), QStringLiteral("A"), QString(), false);
  Tile dashed(EventChoiceTile::wizardLook(), QStringLiteral("A"), QString(), true);
  EXPECT_NE(plain.centre(), dashed.centre()) << "a dashed tile has no fill";
}

TEST(EventChoiceTile, EachLookKeepsItsTextsAndNames) {
  const QString longName = QStringLiteral("Un nom de disque bien trop long pour tenir sur une ligne, ni même sur deux");
  Tile wizard(EventChoiceTile::wizardLook(), longName, QStringLiteral("<b>12 Go libres</b>"));
  // The indexes below rely on the order in which findChildren returns the labels; a label added
  // before the title would shift them.
  const QList<QLabel*> labels = wizard.view.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 3);  // the symbol, the title, the line
  const QLabel* title = labels[1];
  // The 2 is slack in pixels: with a line spacing of 16 the title may be at most 34 high.
  EXPECT_LE(title->maximumHeight(), title->fontMetrics().lineSpacing() * 2 + 2) << "two lines at most";
  for (const QLabel* l : {labels[1], labels[2]}) EXPECT_EQ(l->textFormat(), Qt::PlainText) << "names, not markup";
  EXPECT_FALSE(labels[2]->wordWrap());
  EXPECT_EQ(wizard.view.accessibleName(), longName);
  EXPECT_EQ(wizard.view.accessibleDescription(), QStringLiteral("<b>12 Go libres</b>"));
  EXPECT_GE(wizard.view.height(), 86);

  Tile role(EventChoiceTile::roleLook(), QStringLiteral("Ordinateur central"),
            QStringLiteral("Avec des postes reliés : suit tout, garde la sauvegarde."));
  const QList<QLabel*> roleLabels = role.view.findChildren<QLabel*>();
  ASSERT_EQ(roleLabels.size(), 3);
  EXPECT_TRUE(roleLabels[2]->wordWrap()) << "the role's line wraps";
  EXPECT_EQ(role.view.sizeHint().width(), 170);
  EXPECT_EQ(role.view.accessibleDescription(),
            QStringLiteral("Avec des postes reliés : suit tout, garde la sauvegarde."));

  // Without a line there is no empty label under the title.
  Tile bare(EventChoiceTile::wizardLook(), QStringLiteral("Travail"), QString());
  EXPECT_EQ(bare.view.findChildren<QLabel*>().size(), 2);
  EXPECT_TRUE(bare.view.accessibleDescription().isEmpty());
}

}  // namespace
