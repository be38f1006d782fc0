// The window's thread never waits for the settings file: on a settings disk that stops answering, the window keeps
// taking clicks, and what they set is read back at once and reaches the file once the disk answers.
#include "app/screens/shell/welcome_tour.h"
#include "app/state/app_settings.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Lets the disk go after a long while, so that a window held by its write ends the test instead of hanging it.
class LastResort {
 public:
  explicit LastResort(vantel::test::FaultyDisk& disk)
      : thread_([this, &disk] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(40), [this] { return over_; })) disk.release();
        }) {}
  ~LastResort() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  std::thread thread_;
};

}  // namespace

TEST(SettingsDiskStall, TheWindowKeepsAnsweringWhileTheSettingsDiskHoldsItsWrites) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  QSettings().setValue(QStringLiteral("tourSeen"), false);
  QSettings().sync();
  const QString folder = QFileInfo(QSettings().fileName()).absolutePath();
  const QString fileName = QFileInfo(QSettings().fileName()).fileName();
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    vantel::test::FaultyDisk disk(folder);
    ASSERT_TRUE(disk.mount());
    disk.holdFlushes();
    LastResort lastResort(disk);

    WelcomeTour tour({});
    tour.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tour));
    QTest::mouseClick(tour.skipButton(), Qt::LeftButton);
    // Back from the click with the write held (or about to be): the window did not wait for it. A click that waited
    // returns only once the disk lets go, and nothing is held after.
    EXPECT_TRUE(disk.flushHeld(std::chrono::seconds(20))) << "the click waited for the settings disk";
    EXPECT_FALSE(tour.isVisible());

    // Another click, another write behind the held one: the window still answers.
    int settingsOpened = 0;
    WelcomeTour second([&] { ++settingsOpened; });
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    for (int page = 0; page < 10 && !second.chooseDisksButton()->isVisible(); ++page)
      QTest::mouseClick(second.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(second.chooseDisksButton()->isVisible());
    QTest::mouseClick(second.chooseDisksButton(), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(disk.flushHeld(std::chrono::seconds(20))) << "the second click waited for the settings disk";

    disk.release();
    AppSettings::waitForSaves();
    const QByteArray written = disk.content(fileName.toUtf8());
    EXPECT_TRUE(written.contains("tourSeen=true")) << written.data();
    EXPECT_TRUE(written.contains("settingsTab=disques")) << written.data();
  }
}
