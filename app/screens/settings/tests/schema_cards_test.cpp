// The two Resolve layout cards as drawn: a miniature library holding one project with a bin per sub-project, or one
// project per sub-project; the whole card chooses.
#include "app/screens/settings/sub_project_diagrams.h"
#include "app/screens/shell/theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace {

// Checks the two layout cards by reading back the widgets they hold and by clicking on them. Both
// tests fill the cards through setContent, then look into each card's schema. There projectsOf
// expects a LibraryFrame and returns its content when that is itself a miniature project, or else
// the projects placed directly under the content. A schema of another type gives an empty list, so
// the size and name checks fail rather than the helper.
QList<MiniProject*> projectsOf(SchemaCard* card) {
  auto* frame = qobject_cast<LibraryFrame*>(card->schema());
  if (!frame) return {};
  if (auto* alone = qobject_cast<MiniProject*>(frame->content())) return {alone};
  return frame->content()->findChildren<MiniProject*>(Qt::FindDirectChildrenOnly);
}

QStringList texts(QWidget* in) {
  QStringList out;
  // The search goes through every level below the widget, so a caption is found however deeply the
  // layout nests it.
  for (QLabel* l : in->findChildren<QLabel*>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

TEST(SchemaCards, EachCardDrawsItsLibraryWithTheFirstThreeSubProjects) {
  Theme::applyToApplication();
  DaVinciLayoutCards cards;
  cards.resize(700, 300);
  cards.show();
  struct Case {
    const char* label;
    QStringList subs;
    QStringList shown;
  };
  const QStringList five{QStringLiteral("Général"), QStringLiteral("Veille"), QStringLiteral("Jour 1"),
                         QStringLiteral("Jour 2"), QStringLiteral("Jour 3")};
  // mid(0, 3) keeps « Général », « Veille » and « Jour 1 » of the five names. The same cards are
  // refilled in turn, so a bin or project left over from the longer list would show in the shorter
  // ones.
  for (const Case& c :
       {Case{"five", five, five.mid(0, 3)}, Case{"two", five.mid(0, 2), five.mid(0, 2)}, Case{"none", {}, {}}}) {
    cards.setContent(QStringLiteral("P-Noce"), c.subs, ResolveLayout::shared);
    for (SchemaCard* card : {cards.shared(), cards.perSubProject()}) {
      ASSERT_TRUE(qobject_cast<LibraryFrame*>(card->schema())) << c.label;
      EXPECT_TRUE(texts(card->schema()).contains(QStringLiteral("Bibliothèque"))) << c.label;
      EXPECT_GE(card->schema()->parentWidget()->height(), 92) << c.label;
    }
    const QList<MiniProject*> one = projectsOf(cards.shared());
    // Even with no sub-project the shared card still draws its one project, with no bins. The
    // assertion stops the test here because first() needs a list that is not empty.
    ASSERT_EQ(one.size(), 1) << c.label;
    EXPECT_EQ(one.first()->name(), QStringLiteral("P-Noce")) << c.label;
    EXPECT_EQ(one.first()->bins(), c.shown) << c.label;
    QStringList each;
    for (MiniProject* m : projectsOf(cards.perSubProject())) {
      // On this card the sub-project gives its name to the project, and the project's single bin
      // is « Vantel ».
      EXPECT_EQ(m->bins(), QStringList{QStringLiteral("Vantel")}) << c.label;
      each << m->name();
    }
    // Compares the order too, and with no sub-project expects the card to draw no project at all.
    EXPECT_EQ(each, c.shown) << c.label;
  }
}

// A click anywhere on a card, its schema included, chooses it; the chosen card's title is in the accent colour.
TEST(SchemaCards, TheWholeCardChoosesAndTheChosenTitleIsAccented) {
  Theme::applyToApplication();
  DaVinciLayoutCards cards;
  cards.resize(700, 300);
  cards.setContent(QStringLiteral("P-Noce"), {QStringLiteral("Général")}, ResolveLayout::shared);
  cards.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&cards));
  QList<ResolveLayout> chosen;
  // Connected after setContent, so the list holds only what the clicks send.
  QObject::connect(&cards, &DaVinciLayoutCards::chosen, [&](ResolveLayout l) { chosen << l; });
  SchemaCard* other = cards.perSubProject();
  // The click is given to the card, so the schema's centre has to be turned into the card's own
  // coordinates.
  const QPoint onSchema = other->schema()->mapTo(other, other->schema()->rect().center());
  QTest::mouseClick(other, Qt::LeftButton, Qt::NoModifier, onSchema);
  QTest::mouseClick(other, Qt::LeftButton, Qt::NoModifier, QPoint(other->width() - 4, other->height() - 4));
  ASSERT_EQ(chosen.size(), 2);
  // Both clicks report the same layout. A card that was already clicked tells its choice again,
  // since nothing has been passed back through setContent in between.
  EXPECT_EQ(chosen, (QList<ResolveLayout>{ResolveLayout::perSubProject, ResolveLayout::perSubProject}));

  // The cards start on the shared layout, so taking perSubProject first makes both passes a real
  // change of the chosen card.
  for (ResolveLayout layout : {ResolveLayout::perSubProject, ResolveLayout::shared}) {
    cards.setContent(QStringLiteral("P-Noce"), {QStringLiteral("Général")}, layout);
    const bool shared = layout == ResolveLayout::shared;
    EXPECT_EQ(cards.shared()->selected(), shared);
    EXPECT_EQ(cards.perSubProject()->selected(), !shared);
    EXPECT_EQ(cards.shared()->titleLabel()->palette().color(QPalette::WindowText),
              shared ? Theme::accent() : Theme::text());
    EXPECT_EQ(cards.perSubProject()->titleLabel()->palette().color(QPalette::WindowText),
              shared ? Theme::text() : Theme::accent());
  }
}

}  // namespace
