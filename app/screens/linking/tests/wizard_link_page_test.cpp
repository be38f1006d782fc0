// The shoot wizard's link page holds the compact link assistant once the application gives it its parts: reached
// by clicks from the role page, opening this computer from there.
#include "app/screens/event/event_setup.h"
#include "app/screens/event/role_chooser.h"
#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/event/tournage_wizard.h"
#include "app/screens/linking/link_assistant.h"

#include "app/linking/mac_link.h"
#include "core/copy/heartbeat.h"
#include "platform/dns_sd_fake.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace {

class WizardLinkPageTest : public EventPieceTest {
 protected:
  void TearDown() override {
    hosts_.clear();
    link_.reset();
    EventPieceTest::TearDown();
  }
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }

  FakeDnsSdNetwork network_;
  Heartbeat heartbeat_;
  std::unique_ptr<MacLink> link_;
};

}  // namespace

TEST_F(WizardLinkPageTest, TheLinkPageShowsTheCompactAssistantReachedByClicks) {
  AppModel& m = startWithDisks();
  link_ = std::make_unique<MacLink>(std::make_unique<FakeDnsSd>(network_), QStringLiteral("montage-2.local"));
  linking_.assistant = LinkAssistant::maker([this, &m] {
    return LinkAssistant::Parts{
        *link_, m.team(), m.settingsModel(), m.disksModel(), m.events(), m.studio(), [&m](StationRole r) {
          m.setMacRole(r, false);
        }};
  });
  auto& setup = show<EventSetup>();
  ASSERT_TRUE(setup.showsWizard());
  TournageWizard& w = *setup.wizard();
  click(w.roleChooser()->several());
  click(w.roleChooser()->central());
  click(w.nextButton());
  ASSERT_EQ(w.step(), TournageWizard::Step::link);

  auto* assistant = w.findChild<LinkAssistant*>();
  ASSERT_TRUE(assistant);
  EXPECT_TRUE(assistant->isVisible());
  EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("stepHeader")), nullptr) << "the compact layout has no header";
  auto* open = assistant->findChild<QPushButton*>(QStringLiteral("openThisMac"));
  ASSERT_TRUE(open);
  EXPECT_TRUE(open->isVisible());
  EXPECT_FALSE(assistant->findChild<QWidget*>(QStringLiteral("linkStep"))) << "linking waits for the opening";
  if (const QString shots = qEnvironmentVariable("VANTEL_SHOTS"); !shots.isEmpty()) {
    QDir().mkpath(shots);
    w.window()->grab().save(shots + QStringLiteral("/assistant-assistant-du-tournage.png"));
  }
}
