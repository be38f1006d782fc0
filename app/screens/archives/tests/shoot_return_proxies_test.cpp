// A shoot return launched from its sheet while proxy making is on: the clips brought home get their ProRes proxies
// in the home project's 8-PROXY folder, made by the real ffmpeg after the copy.
#include "app/root/app_import_services.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/archives/tests/shoot_return_fixture.h"
#include "app/screens/archives/shoot_return_sheet.h"
#include "app/screens/import/import_view.h"
#include "app/screens/shell/theme.h"
#include "core/events/project_sync.h"
#include "core/integrations/tests/proxy_clips.h"

#include <QPushButton>

namespace {

class ShootReturnProxiesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(1);
    Theme::applyToApplication();
  }
};

TEST_F(ShootReturnProxiesTest, TheClipsBroughtHomeGetTheirProxies) {
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{"W1", ""}};
    s.launchProxyGenerator = true;
  });
  const QString home = disk("Maison", "W1", {{"P-Film/6-DOCUMENTS/notes.txt", "n"}});
  ShootReturnImport screen(m);
  ImportView& view = *screen.view;
  // The shooting disk, its clips made before it is plugged in.
  const QString shootRoot = volumeFolder("SSD Tournage", false);
  for (const char* clip : {"P-Film/2-RUSHS/J1/A001.MP4", "P-Film/2-RUSHS/J2/B001.MP4"})
    ASSERT_TRUE(vantel::test::makeClip(shootRoot + "/" + clip, 320, 180));
  vantel::test::writeFile(shootRoot + "/P-Film/3-SON/J1/S001.WAV", "sound");
  mount(shootRoot, QStringLiteral("S1"), 4'000'000'000'000);

  auto* open = view.findChild<QPushButton*>(QStringLiteral("openShootReturn"));
  ASSERT_TRUE(open);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return open->isVisible(); }));
  QTest::mouseClick(open, Qt::LeftButton);
  ShootReturnSheet* sheet = nullptr;
  ASSERT_TRUE(
      vantel::test::waitUntil([&] { return (sheet = view.findChild<ShootReturnSheet*>()) && sheet->isVisible(); }));
  auto* start = sheet->findChild<QPushButton*>(QStringLiteral("shootStart"));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return start->isEnabled(); }));
  QTest::mouseClick(start, Qt::LeftButton);

  const QStringList proxies{home + "/P-Film/8-PROXY/J1/A001.mov", home + "/P-Film/8-PROXY/J2/B001.mov"};
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        settle();
        return std::all_of(proxies.cbegin(), proxies.cend(), [](const QString& p) { return QFileInfo::exists(p); });
      },
      120000));
  for (const QString& proxy : proxies) {
    const vantel::test::Probed p = vantel::test::probe(proxy);
    EXPECT_EQ(p.videoCodec, QStringLiteral("prores")) << proxy.toStdString();
    EXPECT_EQ(p.height, 180) << proxy.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(home + "/P-Film/8-PROXY/J1/S001.mov"));
  EXPECT_FALSE(QFileInfo::exists(shootRoot + "/P-Film/8-PROXY"));  // the shooting disk is only read
}

}  // namespace
