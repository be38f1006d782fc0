// A real card: an ext4 image loop-mounted under a mount root of the test's own (root only).
#include "app/root/app_model.h"
#include "app/state/error_log.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <csignal>

namespace {

// Runs the card detection against real mounts, once on an AppModel inside the test and once on the
// built application as a child process. SetUp makes a private mount root and puts it in
// VANTEL_MOUNT_ROOTS, which has to happen before either one starts; mountCard then mounts labelled
// images below that root. Without root rights the test is skipped before any setting or
// application data is cleared.
class MountedCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to loop-mount a card image";
    QSettings().clear();
    QDir(AppPaths::appSupport()).removeRecursively();
    mountRoot_ = vantel::test::makeTempDir(QStringLiteral("media"));
    qputenv("VANTEL_MOUNT_ROOTS", mountRoot_.toUtf8());
  }
  void TearDown() override { qunsetenv("VANTEL_MOUNT_ROOTS"); }

  // A Canon card image mounted at <mount root>/<label>, its files written onto it.
  std::unique_ptr<LoopImage> mountCard(const QString& label) {
    auto image = std::make_unique<LoopImage>(mountRoot_ + QLatin1Char('/') + label, label);
    if (!image->ok()) return nullptr;
    vantel::test::CardOptions options;
    options.clips = 1;
    options.photos = 1;
    options.volumeName = label;
    // Written after the mount: files put in the directory earlier would be hidden beneath the
    // mounted image. The label passed as volume name brings them to the image's own directory, for
    // instance <mount root>/EOS_R5.
    vantel::test::makeCard(vantel::test::CardFamily::canonDcim, mountRoot_, options);
    return image;
  }

  QString mountRoot_;
};

}  // namespace

TEST_F(MountedCardTest, TheModelShowsAMountedCardAndDropsItWhenUnmounted) {
  auto first = mountCard(QStringLiteral("EOS_R5"));
  ASSERT_TRUE(first);
  {
    // The model lives in this inner scope so that it is gone when the error log is checked, which
    // makes its closing part of what must log nothing.
    AppModel model;
    // Mounted before the start: inspected by the start-up.
    ASSERT_TRUE(vantel::test::waitUntil([&] { return model.cardsModel().card().has_value(); }, 60000));
    EXPECT_EQ(model.cardsModel().card()->volumePath, first->mountPoint());
    EXPECT_EQ(model.cardsModel().card()->volumeName, QStringLiteral("EOS_R5"));
    EXPECT_FALSE(model.cardsModel().card()->isFolder);
    ASSERT_TRUE(vantel::test::waitUntil([&] { return !model.cardsModel().card()->probing; }, 60000));
    EXPECT_FALSE(model.cardsModel().card()->infos.isEmpty());
    // The camera comes from the probes' answers, and fills the card's camera name.
    EXPECT_EQ(model.cardsModel().card()->inspection.suggestedCamera, QStringLiteral("R5C"));
    EXPECT_EQ(model.cardsModel().cameraName(), QStringLiteral("R5C"));

    // Mounted while the model runs: the platform's notice brings it in, behind the shown card.
    auto second = mountCard(QStringLiteral("EOS_R7"));
    ASSERT_TRUE(second);
    ASSERT_TRUE(vantel::test::waitUntil([&] { return model.cardsModel().cardsWaiting().size() == 1; }, 60000));
    EXPECT_EQ(model.cardsModel().cardsWaiting()[0].volumePath, second->mountPoint());
    EXPECT_EQ(model.volumes().size(), 2);

    // Unmounting the shown card shows the waiting one.
    ASSERT_TRUE(first->unmount());
    // The card is tested for presence first, because the optional may be empty between the unmount
    // and the moment the waiting card takes its place.
    ASSERT_TRUE(vantel::test::waitUntil(
        [&] { return model.cardsModel().card() && model.cardsModel().card()->volumePath == second->mountPoint(); },
        60000));
    EXPECT_TRUE(model.cardsModel().cardsWaiting().isEmpty());
    EXPECT_EQ(model.volumes().size(), 1);
    // Background work of the global pool ends here, while the model still exists.
    QThreadPool::globalInstance()->waitForDone();
  }
  EXPECT_FALSE(QFileInfo::exists(ErrorLog::path()));
}

TEST_F(MountedCardTest, TheApplicationStartsHeadlessWithACardMountedAndLogsNoError) {
  auto card = mountCard(QStringLiteral("EOS_R5"));
  ASSERT_TRUE(card);
  const QString home = vantel::test::makeTempDir(QStringLiteral("home"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  // With the XDG folders unset, the data falls under the new HOME, in .local/share, where the
  // checks at the end look. Without a display or a chosen Qt platform, the application has to
  // start headless by itself.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "DISPLAY",
                           "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QLatin1String(name));
  QProcess app;
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(vantel::test::binDir() + QStringLiteral("/vantel-studio"), {});
  ASSERT_TRUE(app.waitForStarted(60000));
  const qint64 pid = app.processId();
  // A SIGTERM sent before the handler is in place would kill the process by the default action.
  // The wait also ends when the process stops, so an early exit shows at the later state check
  // instead of using up the two minutes.
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] { return app.state() != QProcess::Running || vantel::test::catchesSignal(pid, SIGTERM); }, 120000))
      << "the application never handled SIGTERM";
  // Long enough for the start-up's inspection and probing of the card.
  QThread::sleep(6);
  ASSERT_EQ(app.state(), QProcess::Running) << "the application stopped by itself";
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  ASSERT_TRUE(app.waitForFinished(60000));
  EXPECT_EQ(app.exitCode(), 0);

  const QString appSupport = home + QStringLiteral("/.local/share/Vantel Studio");
  // The database shows that the application really used this home, so the log read next is its
  // own.
  EXPECT_TRUE(QFileInfo::exists(appSupport + QStringLiteral("/vantel.sqlite")));
  EXPECT_EQ(vantel::test::readFile(appSupport + QStringLiteral("/erreurs.log")), QByteArray());
}
