// The flow pictures: how many tiles a node draws for its count, the colour and dash of a link for what it knows,
// the status lights' colours; the whole kit in one picture.
#include "app/screens/linking/flow_views.h"

#include "app/screens/shell/status_light.h"
#include "app/screens/shell/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The colour is taken by value, so the theme's own colour keeps its opacity.
QColor faded(QColor c, float opacity) {
  c.setAlphaF(opacity);
  return c;
}

}  // namespace

TEST(FlowViews, NodesLinksAndLightsDrawWhatTheyAreGiven) {
  Theme::applyToApplication();
  struct NodeCase {
    int count, tiles;
  };
  // The count is held between one and three tiles: -3 and 0 still draw one, 7 draws three. The
  // width check below is a lower bound that grows with the tiles: 44 for one, 82 for two, 120 for
  // three.
  for (const NodeCase& c : {NodeCase{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {7, 3}}) {
    FlowNode node(QStringLiteral("laptopcomputer"), QStringLiteral("Postes"), c.count, true);
    EXPECT_EQ(node.tiles(), c.tiles) << c.count;
    // Each tile more widens the node by its width less the overlap.
    EXPECT_EQ(node.sizeHint().width() >= 44 + (c.tiles - 1) * 38, true) << c.count;
  }

  struct LinkCase {
    std::optional<bool> ok;
    QColor colour;
    bool dashed;
  };
  // The dash alone does not separate a broken link from an unknown one, since both are dashed; the
  // colour does, orange against a faded secondary. Only a link known to work is solid.
  for (const LinkCase& c : {LinkCase{true, Theme::greenDot(), false}, LinkCase{false, Theme::orange(), true},
                            LinkCase{std::nullopt, faded(Theme::secondary(), 0.6f), true}}) {
    FlowLink link(QStringLiteral("copie"), c.ok);
    // Compared through rgba(), which rounds each channel to eight bits, so tiny differences in how
    // the opacity was stored do not count.
    EXPECT_EQ(link.colour().rgba(), c.colour.rgba()) << c.ok.value_or(-1);
    EXPECT_EQ(link.dashed(), c.dashed);
  }
  EXPECT_EQ(StatusTone::colour(StatusTone::Tone::ok), Theme::greenDot());
  EXPECT_EQ(StatusTone::colour(StatusTone::Tone::warn), Theme::orange());
  // An unlit status is fainter than an unknown link: 0.5 here against 0.6 above, on the same base
  // colour.
  EXPECT_EQ(StatusTone::colour(StatusTone::Tone::off).rgba(), faded(Theme::secondary(), 0.5f).rgba());

  // One picture of the kit, as the settings pages use it.
  QWidget page;
  page.setStyleSheet(QStringLiteral("background: %1;").arg(Theme::css(Theme::bg())));
  auto* column = new QVBoxLayout(&page);
  auto* diagram =
      new FlowDiagram({new FlowNode(QStringLiteral("server.rack"), QStringLiteral("Ordinateur central"), 1, true),
                       new FlowLink(QStringLiteral("recopie les disques"), true),
                       new FlowNode(QStringLiteral("laptopcomputer"), QStringLiteral("3 postes"), 3, true),
                       new FlowLink(QStringLiteral("état du tournage"), std::nullopt),
                       new FlowNode(QStringLiteral("iphone"), QStringLiteral("iPhone"), 1, false),
                       new FlowLink(QStringLiteral("hors ligne"), false),
                       new FlowNode(QStringLiteral("desktopcomputer"), QStringLiteral("Montage"), 2, false)});
  column->addWidget(diagram);
  // Four nodes and the three links between them: links count as steps too.
  EXPECT_EQ(diagram->steps().size(), 7);
  column->addWidget(StatusTone::make(StatusTone::Tone::ok, QStringLiteral("Relié")));
  column->addWidget(StatusTone::make(StatusTone::Tone::warn, QStringLiteral("En attente")));
  column->addWidget(StatusTone::make(StatusTone::Tone::off, QStringLiteral("Arrêté")));
  // This row has no parent yet. Its widgets become children of page when addLayout puts it in the
  // column, and are deleted with the page.
  auto* row = new QHBoxLayout;
  row->addWidget(new MacNode(QStringLiteral("server.rack"), QStringLiteral("Cet ordinateur"),
                             QStringLiteral("Ordinateur central"), true, true));
  row->addWidget(new MacLine(true), 0, Qt::AlignTop);
  row->addWidget(new MacNode(QStringLiteral("laptopcomputer"), QStringLiteral("Poste A"),
                             QStringLiteral("Poste de montage"), false, true),
                 0, Qt::AlignTop);
  row->addWidget(new MacLine(false), 0, Qt::AlignTop);
  row->addWidget(new MacNode(QStringLiteral("laptopcomputer"), QStringLiteral("Poste B"),
                             QStringLiteral("Poste de montage"), false, false),
                 0, Qt::AlignTop);
  row->addStretch(1);
  column->addLayout(row);
  page.resize(760, 360);
  page.show();
  // Lets the pending show, layout and paint events run before the page is grabbed.
  QCoreApplication::processEvents();
  // The picture is written only when the variable names a folder, which is created if needed.
  // Otherwise the page is still built and shown, but no file is left behind.
  if (const QString shots = qEnvironmentVariable("VANTEL_SHOTS"); !shots.isEmpty()) {
    QDir().mkpath(shots);
    page.grab().save(shots + QStringLiteral("/flow-views.png"));
  }
}
