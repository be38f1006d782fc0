// The settings window on the screens users have: a 1024 × 768 projector, a 13-inch laptop, a 1920 × 1080 screen at
// 150 % or 200 %. It opens whole on the screen, can be made as small as the screen, and each page scrolls in it.
#include "app/screens/settings/settings_window.h"
#include "app/settings/tests/fake_folder_chooser.h"
#include "app/settings/tests/settings_bench.h"
#include "app/screens/shell/theme.h"
#include "tests/support/screen_of.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <cmath>

namespace {

const TestScreen kScreens[] = {
    {{1024, 768}}, {{1366, 768}, 1.25}, {{1920, 1080}, 1.5}, {{1920, 1080}, 2}, {{2560, 1440}},
};

std::string screenName(const ::testing::TestParamInfo<TestScreen>& info) {
  const TestScreen& s = info.param;
  return std::to_string(s.pixels.width()) + 'x' + std::to_string(s.pixels.height()) + "_a" +
         std::to_string(std::lround(s.scale * 100));
}

// A window manager's title bar and borders, as the usual desktops draw them.
const QSize kFrame(16, 48);

bool within(QSize inner, QSize outer) { return inner.width() <= outer.width() && inner.height() <= outer.height(); }

std::string shown(QSize s) { return std::to_string(s.width()) + " × " + std::to_string(s.height()); }

}  // namespace

class SettingsSmallScreen : public ::testing::TestWithParam<TestScreen> {};

INSTANTIATE_TEST_SUITE_P(Ecrans, SettingsSmallScreen, ::testing::ValuesIn(kScreens), screenName);

TEST_P(SettingsSmallScreen, TheWindowOpensWholeOnTheScreen) {
  if (ranOnScreen(GetParam())) return;
  Theme::applyToApplication();
  QSettings().clear();
  SettingsBench bench;
  FakeFolderChooser chooser;
  SettingsWindow window(bench.parts(), chooser);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QSize room = window.screen()->availableGeometry().size();
  EXPECT_TRUE(within(window.size() + kFrame, room))
      << "the window is " << shown(window.size()) << " on " << shown(room);
  EXPECT_TRUE(within(window.minimumSize() + kFrame, room))
      << "its minimum is " << shown(window.minimumSize()) << " on " << shown(room);
  // A large screen keeps the usual sizes.
  if (within(QSize(821, 640) + kFrame, room)) {
    EXPECT_EQ(window.size(), QSize(821, 640));
    EXPECT_EQ(window.minimumSize(), QSize(720, 520));
  }
  // Made as small as it goes, the page still scrolls to its last control.
  window.resize(window.minimumSize());
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  auto* page = window.findChild<QScrollArea*>(QStringLiteral("settingsPage"));
  ASSERT_NE(page, nullptr);
  EXPECT_LE(page->geometry().bottom(), window.height()) << "the page runs past the window";
  page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
  QApplication::processEvents();
  ASSERT_NE(page->widget(), nullptr);
  const QRect content = page->widget()->geometry();
  EXPECT_LE(content.bottom(), page->viewport()->height() + 1) << "the page's end is out of reach";
}
