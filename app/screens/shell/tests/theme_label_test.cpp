// The screens' text labels: drawn in the colour asked for, recoloured later by their palette, and wrapped or kept
// as plain text on request.
#include "app/screens/shell/theme.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Whether some pixel of the drawn label is close to the colour: the text is drawn antialiased.
bool drawnIn(QLabel* label, const QColor& colour) {
  const QImage image = label->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
          30)
        return true;
    }
  return false;
}

TEST(ThemeLabel, TheTextIsDrawnInItsColourAndInANewOneAfterAChange) {
  QWidget window;
  // A window that styles its own buttons, as the screens do: the labels inside keep their colours.
  window.setStyleSheet(QStringLiteral("QPushButton { color: rgb(0, 0, 255); }"));
  window.resize(400, 200);
  auto* column = new QVBoxLayout(&window);
  QLabel* red = Theme::label(QStringLiteral("████"), {.size = 20, .colour = Theme::red()}, &window);
  column->addWidget(red);
  window.show();

  EXPECT_TRUE(drawnIn(red, Theme::red()));
  EXPECT_FALSE(drawnIn(red, Theme::green()));
  Theme::setColour(red, Theme::green());
  EXPECT_TRUE(drawnIn(red, Theme::green()));
  EXPECT_FALSE(drawnIn(red, Theme::red()));

  // No colour given: the colour of the text around it.
  QWidget tile;
  QPalette p = tile.palette();
  p.setColor(QPalette::WindowText, Theme::orange());
  tile.setPalette(p);
  tile.resize(200, 60);
  QLabel* inherited = Theme::label(QStringLiteral("████"), {.size = 20, .colour = QColor()}, &tile);
  tile.show();
  EXPECT_TRUE(drawnIn(inherited, Theme::orange()));
}

TEST(ThemeLabel, SizeWeightWrapAndPlainTextAsAsked) {
  struct Case {
    const char* name;
    Theme::LabelStyle style;
    int pixels;
    QFont::Weight weight;
    bool wrap;
    Qt::TextFormat format;
  };
  const QList<Case> cases{
      {"defaults", {}, 13, QFont::Normal, false, Qt::AutoText},
      {"bold heading", {.size = 24, .weight = QFont::Bold}, 24, QFont::Bold, false, Qt::AutoText},
      {"wrapping note", {.size = 11, .wrap = true}, 11, QFont::Normal, true, Qt::AutoText},
      {"a typed name",
       {.size = 12, .weight = QFont::DemiBold, .plain = true},
       12,
       QFont::DemiBold,
       false,
       Qt::PlainText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget parent;
    QLabel* l = Theme::label(QStringLiteral("<b>A|B</b>"), c.style, &parent);
    EXPECT_EQ(l->parent(), &parent);
    EXPECT_EQ(l->font().pixelSize(), c.pixels);
    EXPECT_EQ(l->font().weight(), c.weight);
    EXPECT_EQ(l->wordWrap(), c.wrap);
    EXPECT_EQ(l->textFormat(), c.format);
  }
}

}  // namespace
