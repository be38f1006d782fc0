/*
 * Pins the pixel geometry of the shell's layout widgets: label capitals, settings rows and groups,
 * panels, wrapping rows and detail rows. Most tests build real widgets, give them a fixed width,
 * show them and run pending events, because child positions mean nothing before the layouts have
 * run. FlowRow's line breaking is also checked as plain arithmetic, through static functions that
 * need no widget. Expected values are written as sums of inset, size and spacing, so a changed
 * metric points to its term.
 */
#include "app/screens/shell/detail_row.h"
#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/rounded_box.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/settings_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Needed for children nested deeper than one level, whose own geometry() is relative to their
// direct parent. The second argument must be an ancestor of the first, as mapTo requires.
QRect geometryIn(QWidget* w, QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size()); }

// Wrapping text makes the height depend on the width, so heightForWidth is preferred, and sizeHint
// serves widgets without it. Geometry may be read once this returns.
void layOut(QWidget* w, int width) {
  w->resize(width, w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
  w->show();
  QApplication::processEvents();
}

}  // namespace

TEST(SectionLabel, CapitalsKeepAccents) {
  SectionLabel label(QStringLiteral("dernière carte à l'œuvre"));
  EXPECT_EQ(label.text(), QStringLiteral("DERNIÈRE CARTE À L'ŒUVRE"));
  EXPECT_EQ(label.font().pixelSize(), 11);
  EXPECT_EQ(label.font().weight(), QFont::DemiBold);
  EXPECT_NEAR(label.font().letterSpacing(), 0.4, 0.02);  // fonts keep spacing in 1/64 steps
}

TEST(SettingsRow, SymbolColumnDividerAndHeight) {
  QWidget group;
  auto* column = new QVBoxLayout(&group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* plain = new SettingsRow(QStringLiteral("Rapport"), std::nullopt, false, new QCheckBox);
  auto* withSymbol = new SettingsRow(QStringLiteral("Proxys"), QStringLiteral("film"), false, new QCheckBox);
  auto* last = new SettingsRow(QStringLiteral("Renommer"), std::nullopt, true, new QCheckBox);
  for (auto* r : {plain, withSymbol, last}) column->addWidget(r);
  layOut(&group, 400);

  // No symbol: the label starts at the 14-pixel inset, with no empty column.
  EXPECT_EQ(plain->symbol(), nullptr);
  EXPECT_EQ(geometryIn(plain->label(), plain).x(), 14);
  // A symbol takes a 20-pixel column, then 10 of spacing.
  ASSERT_NE(withSymbol->symbol(), nullptr);
  EXPECT_EQ(geometryIn(withSymbol->symbol(), withSymbol).x(), 14);
  EXPECT_EQ(withSymbol->symbol()->width(), 20);
  // 14 of inset, 20 of symbol and 10 of spacing make 44.
  EXPECT_EQ(geometryIn(withSymbol->label(), withSymbol).x(), 44);

  // Every row but the last has a divider under it, indented 14 and running to the trailing edge.
  for (auto* r : {plain, withSymbol}) {
    ASSERT_NE(r->divider(), nullptr);
    const QRect d = geometryIn(r->divider(), r);
    EXPECT_EQ(d.x(), 14);
    // QRect's right() and bottom() are the last pixel inside, x + width - 1, so a divider touching
    // the edge ends at width() - 1.
    EXPECT_EQ(d.right(), r->width() - 1);
    EXPECT_EQ(d.height(), 1);
    EXPECT_EQ(d.bottom(), r->height() - 1);
  }
  EXPECT_EQ(last->divider(), nullptr);

  // Short label and control: still 44 tall (plus the divider line).
  EXPECT_EQ(last->height(), 44);
  EXPECT_EQ(plain->height(), 45);
}

TEST(SettingsRow, LongLabelPushesControlToTheEdgeKeeping16) {
  auto* control = new QCheckBox;
  SettingsRow row(QStringLiteral("Relire la carte avant de la dire formatable, même quand tout est vérifié"),
                  std::nullopt, true, control);
  // At its preferred width the row has no spare room, so the gap between label and control is at
  // its tightest.
  layOut(&row, row.sizeHint().width());
  const QRect label = geometryIn(row.label(), &row);
  const QRect box = geometryIn(control, &row);
  // The control stops 14 pixels before the edge; the other 1 comes from right() being the last
  // pixel inside.
  EXPECT_EQ(box.right(), row.width() - 1 - 14);
  EXPECT_GE(box.left() - (label.right() + 1), 16);
}

TEST(SettingsGroup, SixBetweenThePartsThatArePresent) {
  SettingsGroup bare(std::nullopt, std::nullopt);
  bare.addRow(new SettingsRow(QStringLiteral("Rapport"), std::nullopt, true, new QCheckBox));
  layOut(&bare, 400);
  EXPECT_EQ(bare.title(), nullptr);
  EXPECT_EQ(bare.footer(), nullptr);
  // With no title and no footer the box fills the group, so an absent part must not leave its 6
  // pixels of spacing behind.
  EXPECT_EQ(bare.box()->geometry(), QRect(0, 0, 400, bare.height()));

  SettingsGroup full(QStringLiteral("Import"), QStringLiteral("Pour chaque carte."));
  full.addRow(new SettingsRow(QStringLiteral("Rapport"), std::nullopt, true, new QCheckBox));
  layOut(&full, 400);
  ASSERT_NE(full.title(), nullptr);
  ASSERT_NE(full.footer(), nullptr);
  // bottom() + 1 is the first pixel below the title, and the 6 pixels of spacing are counted from
  // there.
  EXPECT_EQ(full.box()->y(), full.title()->geometry().bottom() + 1 + 6);
  EXPECT_EQ(full.footer()->y(), full.box()->geometry().bottom() + 1 + 6);
  // The box adds no inset: its row spans it.
  EXPECT_EQ(full.box()->height(), 44);
}

TEST(Panel, SpansTheWidthWithContentAtTheTopLeft) {
  QWidget screen;
  auto* column = new QVBoxLayout(&screen);
  column->setContentsMargins(0, 0, 0, 0);
  auto* panel = new Panel;
  auto* small = new QLabel(QStringLiteral("x"));
  panel->addWidget(small, Qt::AlignLeft);
  auto* second = new QLabel(QStringLiteral("y"));
  panel->addWidget(second, Qt::AlignLeft);
  column->addWidget(panel);
  // The stretch takes the spare height of the 400-pixel screen; without it the panel would be
  // drawn out and the height check at the end would fail.
  column->addStretch(1);
  screen.resize(600, 400);
  screen.show();
  QApplication::processEvents();
  EXPECT_EQ(panel->width(), 600);
  EXPECT_EQ(small->pos(), QPoint(20, 20));
  EXPECT_EQ(second->y(), small->geometry().bottom() + 1 + 14);
  // 20 pixels of inset on each side and 14 between the children; the panel ends 20 below its last
  // child.
  EXPECT_EQ(panel->height(), second->geometry().bottom() + 1 + 20);
}

TEST(FlowRow, MeasuresLinesByTheWidthOffered) {
  const QList<QSize> three(3, QSize(100, 20));
  struct Case {
    const char* name;
    QList<QSize> sizes;
    std::optional<int> width;
    QSize expected;
  };
  // Spacing is 8 throughout. Three children of 100 need 316, so at 300 the third wraps and the
  // height is 20 + 8 + 20 = 48. Two of 146 need exactly 300 and stay; 146 and 147 need 301 and
  // wrap. The width returned is the one offered, not the one used, and 500 stands in when none is
  // offered.
  const Case cases[] = {
      {"two lines of 2 and 1", three, 300, QSize(300, 20 + 8 + 20)},
      {"no width offered: 500, one line", three, std::nullopt, QSize(500, 20)},
      {"a child ending exactly on the edge stays", {QSize(146, 20), QSize(146, 20)}, 300, QSize(300, 20)},
      {"one pixel more wraps", {QSize(146, 20), QSize(147, 20)}, 300, QSize(300, 48)},
      {"a child wider than the row is alone, width still offered", {QSize(400, 20)}, 300, QSize(300, 20)},
      {"width 0: one child per line", three, 0, QSize(0, 20 * 3 + 8 * 2)},
      {"tallest child sets the line", {QSize(100, 20), QSize(100, 30), QSize(100, 10)}, 300, QSize(300, 30 + 8 + 10)},
      {"empty", {}, 300, QSize(300, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(FlowRow::measure(c.sizes, c.width, 8), c.expected) << c.name;

  // Placement follows the same lines, inside the bounds given.
  const QList<QPoint> corners =
      FlowRow::place({QSize(100, 20), QSize(100, 30), QSize(100, 10)}, QRect(10, 5, 300, 100), 8);
  // The second starts at 10 + 100 + 8 = 118. The third would end at 326, past the right edge at
  // 310, so it goes below the tallest of its line, at 5 + 30 + 8 = 43.
  EXPECT_EQ(corners, (QList<QPoint>{{10, 5}, {118, 5}, {10, 5 + 30 + 8}}));
  // The first child never moves down, however narrow the row.
  EXPECT_EQ(FlowRow::place({QSize(400, 20), QSize(10, 10)}, QRect(0, 0, 300, 100), 8),
            (QList<QPoint>{{0, 0}, {0, 28}}));
}

TEST(FlowRow, LaysOutWidgetsAtTheirIdealSize) {
  QWidget container;
  auto* flow = new FlowRow(8, &container);
  QList<QWidget*> chips;
  for (int i = 0; i < 3; ++i) {
    auto* w = new QWidget;
    w->setFixedSize(100, 20);
    flow->addWidget(w);
    chips << w;
  }
  // The container must pass on its layout's dependence on width, or a parent could not reserve the
  // second line. At 400 the 316 pixels needed fit on one line.
  ASSERT_TRUE(container.hasHeightForWidth());
  EXPECT_EQ(container.heightForWidth(300), 48);
  EXPECT_EQ(container.heightForWidth(400), 20);
  container.resize(300, 48);
  container.show();
  QApplication::processEvents();
  EXPECT_EQ(chips[0]->geometry(), QRect(0, 0, 100, 20));
  EXPECT_EQ(chips[1]->geometry(), QRect(108, 0, 100, 20));
  EXPECT_EQ(chips[2]->geometry(), QRect(0, 28, 100, 20));
  // A hidden child takes no place.
  chips[1]->hide();
  QApplication::processEvents();
  // The third child takes the second's place on the first line, as 100 + 8 + 100 = 208 fits in
  // 300.
  EXPECT_EQ(chips[2]->pos(), QPoint(108, 0));
}

TEST(DetailRow, LabelColumnIs104AndWrapsLongLabels) {
  auto* content = new QLabel(QStringLiteral("racine du projet"));
  DetailRow row(QStringLiteral("Un libellé bien plus long que sa colonne"), content);
  layOut(&row, 500);
  // The column keeps its 104 pixels however long the label is; the text grows downwards, and the
  // content starts 14 pixels after it.
  EXPECT_EQ(row.label()->width(), 104);
  EXPECT_EQ(row.label()->x(), 0);
  EXPECT_EQ(content->x(), 104 + 14);
  EXPECT_EQ(content->width(), content->sizeHint().width());                   // keeps its own width, next to the label
  EXPECT_GT(row.label()->height(), 2 * row.label()->fontMetrics().height());  // wrapped, not cut
  EXPECT_EQ(content->y(), 0);
}
