#include "app/screens/shell/theme_sheets.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Read in the window's picture: a faded fill shows over what lies behind it.
QColor centreOf(QWidget* w) {
  return w->window()->grab().toImage().pixelColor(w->mapTo(w->window(), w->rect().center()));
}

// The theme's sheets and fills, drawn: what a screen gets is what the sheet says, with no style sheet of its own.
TEST(ThemeSheets, AFilledButtonFadesWhenDisabledAndKeepsItsColoursOtherwise) {
  QWidget window;
  Theme::fill(&window, Theme::bg());
  auto* column = new QVBoxLayout(&window);
  auto* on = new QPushButton(QString(), &window);
  auto* off = new QPushButton(QString(), &window);
  for (QPushButton* b : {on, off}) {
    b->setStyleSheet(Theme::filledButtonSheet({.radius = 0}));
    b->setFixedSize(60, 30);
    column->addWidget(b);
  }
  off->setEnabled(false);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(centreOf(on), Theme::accent());
  const QColor faded = centreOf(off);
  EXPECT_NE(faded, Theme::accent());
  // The accent at 35 % over the window: between the two.
  EXPECT_LT(faded.red(), Theme::accent().red());
  EXPECT_GT(faded.red(), Theme::bg().red());
}

TEST(ThemeSheets, RulesAndFillsPaintThePaletteWithoutAStyleSheet) {
  QWidget window;
  Theme::fill(&window, Theme::bg());
  window.resize(100, 100);
  QWidget* standing = Theme::rule(Qt::Vertical, &window);
  QWidget* lying = Theme::rule(Qt::Horizontal, &window);
  auto* pane = new QWidget(&window);
  Theme::fill(pane, Theme::panel());
  pane->setGeometry(10, 10, 40, 40);
  standing->setGeometry(60, 0, 1, 50);
  lying->setGeometry(0, 70, 50, 1);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(standing->maximumWidth(), 1);
  EXPECT_EQ(lying->maximumHeight(), 1);
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(shot.pixelColor(60, 25), Theme::border());
  EXPECT_EQ(shot.pixelColor(25, 70), Theme::border());
  EXPECT_EQ(shot.pixelColor(30, 30), Theme::panel());
  for (QWidget* w : {standing, lying, pane}) EXPECT_TRUE(w->styleSheet().isEmpty());

  // A view cleared of its background shows what lies behind it.
  auto* list = new QListView(pane);
  list->setFrameShape(QFrame::NoFrame);
  list->setGeometry(0, 0, 40, 40);
  Theme::clearBackground(list);
  list->show();
  QApplication::processEvents();
  EXPECT_EQ(window.grab().toImage().pixelColor(30, 30), Theme::panel());
}

}  // namespace
