// The general page's « Ouvrir Vantel au démarrage » follows the autostart entry in the home. On a home that stops
// answering (a network home that hangs), drawing the page or flipping the switch comes back at once; the switch
// shows the entry as found once the home answers again, and a refused change is told.
#include "app/screens/settings/general_page.h"
#include "app/settings/tests/settings_bench.h"
#include "tests/support/faulty_card.h"
#include "tests/support/last_resort.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

using vantel::test::waitUntil;

using vantel::test::LastResort;

const QByteArray entryName = "vantel-studio.desktop";

}  // namespace

TEST(LoginItemStall, TheGeneralPageNeitherWaitsForTheAutostartEntryNorHidesWhatItHolds) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/autostart");
  ASSERT_TRUE(QDir().mkpath(folder));

  const struct {
    const char* name;
    bool drawnBeforeTheHold;  // else the page is first drawn while the home holds the entry
    bool click;               // the switch flipped while the home holds the entry
    bool refusalTold;         // the card takes no change: a flip is refused once the home answers
  } cases[] = {
      {"the page drawn while the entry is held", false, false, false},
      {"the switch flipped while the entry is held", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsBench bench;
    auto home = std::make_unique<vantel::test::FaultyCard>(folder);
    home->addFile(entryName, "[Desktop Entry]\nType=Application\nName=Vantel\nExec=vantel\n");
    ASSERT_TRUE(home->mount());
    std::unique_ptr<GeneralPage> page;
    if (c.drawnBeforeTheHold) {
      page = std::make_unique<GeneralPage>(bench.parts());
      page->show();
      ASSERT_TRUE(waitUntil([&] { return page->startAtLogin()->isChecked(); })) << "the entry was not read";
    }

    home->holdProperties(entryName);
    home->holdReads(entryName, 0);
    {
      LastResort lastResort([&home] { home->release(); });
      if (!page) {
        page = std::make_unique<GeneralPage>(bench.parts());
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
      }
      if (c.click) {
        page->startAtLogin()->setFocus();
        QTest::keyClick(page->startAtLogin(), Qt::Key_Space);
        EXPECT_FALSE(page->startAtLogin()->isChecked()) << "the switch does not show the choice";
      }
      EXPECT_FALSE(lastResort.fired()) << "the window waited for the autostart entry";
      home->release();
    }
    EXPECT_TRUE(waitUntil([&] { return page->startAtLogin()->isChecked(); }))
        << "the switch does not show the entry found";
    if (c.refusalTold) {
      ASSERT_TRUE(waitUntil([&] { return !bench.reported.isEmpty(); }));
      EXPECT_TRUE(bench.reported.first().startsWith(QStringLiteral("Réglage impossible : ")))
          << bench.reported.first().toStdString();
    } else {
      EXPECT_TRUE(bench.reported.isEmpty());
    }
    page.reset();
    home.reset();
  }
}
