// Reading a setting on the window's thread never waits for the settings file: on a home that stops answering (a
// network home that hangs), a page drawn or a click that reads or stores a setting comes back at once with what the
// file held when the program read it at its start.
#include "app/screens/settings/advanced_options.h"
#include "app/screens/shell/welcome_tour.h"
#include "app/state/settings_writer.h"
#include "tests/support/faulty_card.h"
#include "tests/support/last_resort.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <thread>

namespace {

using vantel::test::LastResort;

const QString foldKey = QStringLiteral("optionsAvancees.essai");

}  // namespace

TEST(SettingsReadStall, TheWindowReadsTheSettingsFromMemoryWhileTheHomeHoldsTheFile) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString folder = QFileInfo(QSettings().fileName()).absolutePath();
  const QByteArray fileName = QFileInfo(QSettings().fileName()).fileName().toUtf8();
  ASSERT_TRUE(QDir().mkpath(folder));

  const struct {
    const char* name;
    // What the user does on the window's thread while the file's properties and bytes are held.
    std::function<void()> act;
  } cases[] = {
      {"a fold drawn, then clicked, with nothing being written",
       [] {
         AdvancedOptions fold(foldKey);
         fold.show();
         ASSERT_TRUE(QTest::qWaitForWindowExposed(&fold));
         EXPECT_TRUE(fold.content()->parentWidget()->isVisibleTo(&fold)) << "the stored value was not read";
         QTest::mouseClick(fold.button(), Qt::LeftButton);
         EXPECT_FALSE(fold.content()->parentWidget()->isVisibleTo(&fold));
         // Drawn again while that write waits for the home: the value asked last.
         AdvancedOptions again(foldKey);
         EXPECT_FALSE(again.content()->parentWidget()->isVisibleTo(&again));
       }},
      {"the first write of the window, with nothing being written before it",
       [] {
         WelcomeTour tour({});
         tour.show();
         ASSERT_TRUE(QTest::qWaitForWindowExposed(&tour));
         QTest::mouseClick(tour.skipButton(), Qt::LeftButton);
         EXPECT_FALSE(tour.isVisible());
         AdvancedOptions fold(foldKey);
         EXPECT_TRUE(fold.content()->parentWidget()->isVisibleTo(&fold)) << "the other keys were not kept";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vantel::test::FaultyCard home(folder);
    home.addFile(fileName, "[General]\n" + foldKey.toUtf8() + "=true\ntourSeen=false\n");
    ASSERT_TRUE(home.mount());
    // The start's read of the file, while the home still answers.
    QSettings().sync();
    ASSERT_TRUE(SettingsWriter::value(foldKey, false).toBool());

    home.holdProperties(fileName);
    home.holdReads(fileName, 0);
    {
      LastResort lastResort([&home] { home.release(); });
      c.act();
      EXPECT_FALSE(lastResort.fired()) << "the window waited for the settings file";
      home.release();
    }
    SettingsWriter::waitForWrites();
  }
}
