/*
 * Drives the help badge and bubble of one button in a small shown window. A test attaches help to
 * the button, finds the HelpBubble among its children, switches help mode and then sends hover
 * events or clicks, checking visibility, text and geometry. Help mode is shared by the tests, so
 * the fixture switches it off before and after each one. Events are processed before positions are
 * measured, since layouts settle in the event loop.
 */
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class HelpBubbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HelpMode::setOn(false);
    // The 40 margin leaves room for a badge that sticks out: with the button's top at 40, the
    // badge's top is expected at 34.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(40, 40, 40, 40);
    row = new QWidget;  // the control sits in its parent's top-right corner, where the badge must stick out
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    control = new QPushButton(QStringLiteral("Vérification xxHash"));
    rowLayout->addWidget(control);
    column->addWidget(row);
    column->addStretch(1);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
  }
  void TearDown() override { HelpMode::setOn(false); }

  // Sent straight to the widget, so the result does not depend on where the real pointer is.
  void hover(QWidget* w) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &enter);
  }
  void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  }
  // Looks the label up by object name; the bubble must exist already, as b->bubble() is used
  // without a check.
  QLabel* bubbleLabel(HelpBubble* b, const char* name) { return b->bubble()->findChild<QLabel*>(QLatin1String(name)); }

  QWidget window;
  QWidget* row = nullptr;
  QPushButton* control = nullptr;
};

}  // namespace

TEST_F(HelpBubbleTest, OffHelpModeOnlyTheTooltip) {
  helpAide(control, QStringLiteral("Passer plus tôt"));
  auto* bubble = control->findChild<HelpBubble*>();
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(control->toolTip(), QStringLiteral("Passer plus tôt"));
  // Both outcomes pass: a badge not made yet, or one made and hidden.
  EXPECT_TRUE(bubble->badge() == nullptr || !bubble->badge()->isVisible());
  hover(control);
  EXPECT_FALSE(bubble->isShown());
  EXPECT_TRUE(bubble->bubble() == nullptr || !bubble->bubble()->isVisible());
}

TEST_F(HelpBubbleTest, KeyedBubbleShowsTheEntryOnHover) {
  aide(control, QStringLiteral("formatHint"));
  auto* bubble = control->findChild<HelpBubble*>();
  EXPECT_TRUE(control->toolTip().isEmpty());  // aide() gives no tooltip
  HelpMode::setOn(true);
  QApplication::processEvents();
  QWidget* badge = bubble->badge();
  ASSERT_NE(badge, nullptr);
  EXPECT_TRUE(badge->isVisible());
  EXPECT_EQ(badge->accessibleName(), QStringLiteral("Aide"));
  // On the control's top-right corner, 6 right and 6 up, whole even though the control fills its parent.
  const QRect c(control->mapTo(&window, QPoint(0, 0)), control->size());
  // Both rectangles are in window coordinates, so they compare directly although the badge and the
  // button may have different parents.
  const QRect b(badge->mapTo(&window, QPoint(0, 0)), badge->size());
  EXPECT_EQ(b.right(), c.right() + 6);
  EXPECT_EQ(b.top(), c.top() - 6);
  // Qt clips a child to its parent, so a badge held by the row, which the button fills, would lose
  // the part that sticks out.
  EXPECT_TRUE(badge->parentWidget()->rect().contains(badge->geometry()));

  hover(control);
  ASSERT_TRUE(bubble->isShown());
  ASSERT_TRUE(bubble->bubble()->isVisible());
  // The entry is taken by position; the check on its id stops the test if the list is reordered,
  // before the texts are compared.
  const auto entry = HelpTexts::entries().at(2);
  ASSERT_EQ(entry.id, QStringLiteral("formatHint"));
  EXPECT_EQ(bubbleLabel(bubble, "title")->text(), entry.title);
  EXPECT_EQ(bubbleLabel(bubble, "text")->text(), entry.text);
  // Under the control, its arrow on the control's bottom edge.
  EXPECT_EQ(bubble->bubble()->y(), control->mapToGlobal(QPoint(0, control->height())).y());
  leave(control);
  EXPECT_FALSE(bubble->bubble()->isVisible());

  // The badge follows the control when the layout moves it.
  auto* column = static_cast<QVBoxLayout*>(window.layout());
  // The top margin goes from 40 to 70 and the row has none of its own, so the button's top lands
  // at 70 and the badge's at 64.
  column->setContentsMargins(60, 70, 40, 40);
  QApplication::processEvents();
  EXPECT_EQ(QRect(badge->mapTo(&window, QPoint(0, 0)), badge->size()).top(), 70 - 6);

  HelpMode::setOn(false);
  EXPECT_FALSE(badge->isVisible());
}

TEST_F(HelpBubbleTest, NoTextNoBadge) {
  auto* other = new QPushButton(QStringLiteral("Autre"), row);
  row->layout()->addWidget(other);
  // Two ways to have nothing to say: a key that matches no entry, and an empty direct text. Both
  // controls still get a HelpBubble, which must stay without badge or bubble even in help mode.
  aide(control, QStringLiteral("pasUneCle"));
  helpAide(other, QString());
  HelpMode::setOn(true);
  QApplication::processEvents();
  for (QWidget* w : {static_cast<QWidget*>(control), static_cast<QWidget*>(other)}) {
    auto* bubble = w->findChild<HelpBubble*>();
    EXPECT_TRUE(bubble->badge() == nullptr || !bubble->badge()->isVisible());
    hover(w);
    EXPECT_FALSE(bubble->isShown());
  }
}

TEST_F(HelpBubbleTest, DirectTextWithoutTitleAndTheBadgeToggles) {
  helpAide(control, QStringLiteral("Passer plus tôt"));
  auto* bubble = control->findChild<HelpBubble*>();
  HelpMode::setOn(true);
  QApplication::processEvents();
  auto* badge = qobject_cast<QAbstractButton*>(bubble->badge());
  ASSERT_NE(badge, nullptr);
  // Three clicks give shown, hidden, shown; ending on shown leaves a bubble open for the
  // switch-off below to close.
  badge->click();
  ASSERT_TRUE(bubble->isShown());
  EXPECT_FALSE(bubbleLabel(bubble, "title")->isVisible());  // the empty key matches no entry
  EXPECT_EQ(bubbleLabel(bubble, "text")->text(), QStringLiteral("Passer plus tôt"));
  badge->click();
  EXPECT_FALSE(bubble->isShown());
  badge->click();
  EXPECT_TRUE(bubble->isShown());
  // Switching help mode off takes the bubble away with the badge.
  HelpMode::setOn(false);
  EXPECT_FALSE(bubble->isShown());
  EXPECT_FALSE(bubble->bubble()->isVisible());
}

TEST_F(HelpBubbleTest, LongTextWrapsInside280) {
  HelpBubble* bubble = HelpBubble::attach(control, QStringLiteral("teamInBackup"), std::nullopt,
                                          QStringLiteral("Équipe dans la copie de la mémoire"));
  HelpMode::setOn(true);
  // Opened directly, with no hover or click; the events processed next let the wrapped text take
  // its final height before it is measured.
  bubble->setShown(true);
  QApplication::processEvents();
  QWidget* box = bubble->bubble();
  EXPECT_EQ(box->width(), 280);
  QLabel* text = bubbleLabel(bubble, "text");
  EXPECT_EQ(text->text(), HelpTexts::text(QStringLiteral("teamInBackup")));
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));  // every line shown
  // More than three lines high, which proves that the text is long enough to have wrapped;
  // otherwise the height check above would say little.
  EXPECT_GT(text->height(), 3 * text->fontMetrics().height());
  // The text must end by 268, keeping at least 12 clear of the box's right side.
  EXPECT_LE(text->geometry().right(), 280 - 12);
}
