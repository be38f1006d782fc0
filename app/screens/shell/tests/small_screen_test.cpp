// The main window on the screens users have: a 1024 × 768 projector, 13-inch laptops, a 4K screen or a 1920 × 1080
// one at 200 %. It opens whole on the screen, and its minimum size lets it stay there.
#include "app/screens/shell/main_window.h"
#include "tests/support/screen_of.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include <cmath>

namespace {

const TestScreen kScreens[] = {
    {{1024, 768}},         {{1280, 800}},       {{1366, 768}},     {{1366, 768}, 1.25},
    {{1366, 768}, 1, 144}, {{1920, 1080}, 1.5}, {{1920, 1080}, 2}, {{3840, 2160}, 2},
};

std::string screenName(const ::testing::TestParamInfo<TestScreen>& info) {
  const TestScreen& s = info.param;
  return std::to_string(s.pixels.width()) + 'x' + std::to_string(s.pixels.height()) + "_a" +
         std::to_string(std::lround(s.scale * 100)) + (s.fontDpi ? "_police" + std::to_string(s.fontDpi) : "");
}

// A window manager's title bar and borders, as the usual desktops draw them.
const QSize kFrame(16, 48);

bool within(QSize inner, QSize outer) { return inner.width() <= outer.width() && inner.height() <= outer.height(); }

}  // namespace

class SmallScreenTest : public ::testing::TestWithParam<TestScreen> {};

INSTANTIATE_TEST_SUITE_P(Ecrans, SmallScreenTest, ::testing::ValuesIn(kScreens), screenName);

TEST_P(SmallScreenTest, TheMainWindowOpensWholeOnTheScreen) {
  if (ranOnScreen(GetParam())) return;
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QScreen* screen = window.screen();
  ASSERT_NE(screen, nullptr);
  // Larger fonts scale the whole desktop as well: 144 dots per inch is 150 %.
  const double fonts = GetParam().fontDpi ? GetParam().fontDpi / 96.0 : 1;
  const QSize expected = (QSizeF(GetParam().pixels) / (GetParam().scale * fonts)).toSize();
  ASSERT_LE(std::abs(screen->geometry().width() - expected.width()), 1) << "not the screen asked for";
  const QSize room = screen->availableGeometry().size();
  const auto shown = [](QSize s) { return QStringLiteral("%1 × %2").arg(s.width()).arg(s.height()).toStdString(); };
  EXPECT_TRUE(within(window.size() + kFrame, room))
      << "the window is " << shown(window.size()) << " on a screen of " << shown(room);
  EXPECT_TRUE(within(window.minimumSize() + kFrame, room))
      << "its minimum is " << shown(window.minimumSize()) << " on a screen of " << shown(room);
  // The usual sizes where they fit: a large screen keeps them.
  if (within(QSize(1200, 780) + kFrame, room)) {
    EXPECT_EQ(window.size(), QSize(1200, 780));
  }
  if (within(QSize(1080, 620) + kFrame, room)) {
    EXPECT_EQ(window.minimumSize(), QSize(1080, 620));
  }
}
