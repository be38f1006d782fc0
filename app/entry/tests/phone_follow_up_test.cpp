// The phone follow-up from the running event's screen: the iPhone button, its code, the page it leads to.
#include "app/entry/tests/app_shown_fixture.h"
#include "app/entry/vantel_app.h"
#include "app/root/app_model.h"
#include "app/screens/monitoring/phone_tracking_panel.h"
#include "app/screens/shell/main_window.h"
#include "app/status_page/status_page_server.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// No notification service answers in these tests.
const bool noSessionBus = qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantel-test-bus");

// Follows the phone's road from end to end: the visible button opens its popup, the code drawn
// there is saved as an image and decoded by zbarimg, and curl requests the decoded address. Both
// tools must be installed.
class PhoneFollowUpTest : public AppShownTest {};

TEST_F(PhoneFollowUpTest, TheEventHeadersButtonShowsTheCodeOfThePage) {
  AppModel& m = app_->model();
  m.settingsModel().changeSettings([](AppSettings& s) {
    s.statusPagePort = 0;
    s.eventRole = StationRole::central;
  });
  runningEvent(m);
  m.windowModel().setScreen(Screen::event);
  // The server and its key may come at different moments, so both are awaited, for at least three
  // seconds in all (300 turns of 10 ms) before giving up.
  for (int i = 0; i < 300 && (!m.statusPage().running() || m.statusPage().key().isEmpty()); ++i) {
    settle();
    QTest::qWait(10);
  }
  ASSERT_TRUE(m.statusPage().running());

  IPhoneButton* button = nullptr;
  for (IPhoneButton* b : app_->window().findChildren<IPhoneButton*>())
    if (b->isVisible()) button = b;
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(button->popup());
  auto* panel = button->popup()->findChild<PhoneTrackingPanel*>();
  ASSERT_TRUE(panel);
  QLabel* code = nullptr;
  // The width tells the code from smaller pictures in the panel: a 64-pixel icon is passed over.
  for (QLabel* l : panel->findChildren<QLabel*>())
    if (!l->pixmap().isNull() && l->pixmap().width() >= 200) code = l;
  ASSERT_TRUE(code);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("qr.png"));
  ASSERT_TRUE(code->grab().save(file));
  QProcess zbar;
  // With --raw the output is the decoded text alone, without the symbol type in front, so it can
  // be compared with the URL directly.
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
  ASSERT_TRUE(zbar.waitForFinished(20000));
  const QString url = QString::fromUtf8(zbar.readAllStandardOutput().trimmed());
  EXPECT_EQ(url, m.statusPage().url());

  // The page the code leads to answers with the key, from this computer.
  QUrl local(url);
  // Only the host changes; port, path and query stay as decoded, so the request tests the code's
  // own address without depending on the network.
  local.setHost(QStringLiteral("127.0.0.1"));
  QProcess curl;
  // The body is thrown away and only the status code is printed, hence the exact comparison with
  // 200.
  curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                      QStringLiteral("-w"), QStringLiteral("%{http_code}"), local.toString()});
  ASSERT_TRUE(curl.waitForFinished(20000));
  EXPECT_EQ(curl.readAllStandardOutput(), QByteArray("200"));
}

}  // namespace
