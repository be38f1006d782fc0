// The shoot wizard's link page holds the compact link assistant once the application gives it its parts: reached
// by clicks from the role page, opening this computer from there.
#include "app/screens/event/event_setup.h"
#include "app/screens/event/role_chooser.h"
#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/event/tournage_wizard.h"
#include "app/screens/linking/link_assistant.h"

#include "app/linking/link_system.h"
#include "app/linking/mac_link.h"
#include "app/model/projects_model.h"
#include "app/model/team_secrets.h"
#include "app/screens/linking/code_prompt.h"
#include "app/screens/linking/flow_views.h"
#include "app/screens/linking/tests/link_screen_fixture.h"
#include "app/screens/shell/accessible_names.h"
#include "common/platform_words.h"
#include "core/schedule/heartbeat.h"
#include "core/linking/announcement.h"
#include "platform/dns_sd_fake.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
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

namespace {

// The whole model with its own linking on a fake network and system, the wizard shown in the set-up screen and
// the code prompt over it, as the application puts them.
class WizardCrewTest : public EventPieceTest {
 protected:
  void SetUp() override {
    MacLink::installBackends({[this] { return std::make_unique<FakeDnsSd>(network_); }, [this] { return system_; }});
    EventPieceTest::SetUp();
  }
  void TearDown() override {
    system_->setHold(false);
    prompt_.reset();
    EventPieceTest::TearDown();
    MacLink::installBackends({});
  }
  TournageWizard& wizard() {
    AppModel& m = startWithDisks();
    m.projectsModel().refresh(false);
    settle();
    linking_.assistant = LinkAssistant::maker([&m] {
      return LinkAssistant::Parts{
          m.link(), m.team(), m.settingsModel(), m.disksModel(), m.events(), m.studio(), [&m](StationRole r) {
            m.setMacRole(r, false);
          }};
    });
    auto& setup = show<EventSetup>();
    prompt_ = std::make_unique<CodePrompt>(m.link(), setup.window());
    EXPECT_TRUE(setup.showsWizard());
    return *setup.wizard();
  }
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  template <class T = QWidget>
  static T* shown(QWidget* in, const QString& name) {
    for (T* w : in->findChildren<T*>(name))
      if (w->isVisible()) return w;
    return nullptr;
  }
  void announceCentral() {
    QByteArray txt;
    for (const QByteArray& e :
         {QByteArray("role=central"), QByteArray("host=regie.local"), QByteArray("shares=Vantel-Reseau|SSD Régie")})
      txt += char(e.size()) + e;
    network_.put(QStringLiteral("Régie"), Announcement::serviceType, txt);
  }
  // A station's road up to its link page, the central computer announced.
  void toStationsLinkPage(TournageWizard& w) {
    announceCentral();
    click(w.roleChooser()->several());
    click(w.roleChooser()->station());
    click(w.nextButton());
    ASSERT_EQ(w.step(), TournageWizard::Step::link);
  }
  // Types the code in the prompt the "Relier" of the central's row opens.
  void linkWith(TournageWizard& w, const QString& code) {
    QPushButton* relier = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (relier = shown<QPushButton>(&w, QStringLiteral("linkPeer"))); }, 5000));
    click(relier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt_->dialog() != nullptr; }, 3000));
    QDialog* d = prompt_->dialog();
    QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("codeField")), code);
    click(d->findChild<QPushButton*>(QStringLiteral("codeLink")));
  }

  FakeDnsSdNetwork network_;
  std::shared_ptr<ScreenLinkSystem> system_ = [] {
    auto system = std::make_shared<ScreenLinkSystem>();
    system->accepted = QStringLiteral("K7M2QX9DPA");  // the central computer's code
    return system;
  }();
  std::unique_ptr<CodePrompt> prompt_;
};

}  // namespace

// Chosen as the central computer on the first step, "Ouvrir" on the link step opens the exchange folder and the
// work disk, the announcement says "central", and the diagram names this computer so.
TEST_F(WizardCrewTest, TheCentralOpenedAtTheLinkStepSharesItsFolderAndDiskAndAnnouncesItself) {
  TournageWizard& w = wizard();
  click(w.roleChooser()->several());
  click(w.roleChooser()->central());
  click(w.nextButton());
  ASSERT_EQ(w.step(), TournageWizard::Step::link);
  auto* node = w.linkAssistant()->findChildren<MacNode*>().value(0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->subtitle(), QStringLiteral("Ordinateur central"));

  click(shown<QPushButton>(&w, QStringLiteral("openThisMac")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !system_->taken().isEmpty(); }, 5000));
  const LinkSystem::AdminRequest open = system_->taken().first();
  const QString exchange = QDir::homePath() + QStringLiteral("/Vantel-Reseau");
  EXPECT_EQ(open.exchange, exchange);
  EXPECT_EQ(open.shares, (QList<QPair<QString, QString>>{{exchange, QStringLiteral("Vantel-Reseau")},
                                                         {workRoot_, QStringLiteral("ROUGE")}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return model().link().advertised().contains("role=central"); }, 5000))
      << model().link().advertised().toStdString();
  EXPECT_TRUE(model().link().advertised().contains("Vantel-Reseau|ROUGE")) << model().link().advertised().toStdString();
  EXPECT_EQ(w.role(), StationRole::central);
}

// An editing station is asked only to link: a wrong code is refused on the page in the linking's words and the
// station stays a station on its step; the right one shows "C'est relié ✓" as soon as the central's shares are
// mounted, while this computer's own opening still waits for its password, and the summary counts the central.
TEST_F(WizardCrewTest, TheStationLinksWithTheCentralsCodeAndSeesAWrongOneRefused) {
  TournageWizard& w = wizard();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.projectTiles()->titles().contains(project); }, 5000))
      << w.projectTiles()->titles().join(u'|').toStdString();
  ASSERT_NO_FATAL_FAILURE(toStationsLinkPage(w));
  EXPECT_EQ(shown(&w, QStringLiteral("openLead")), nullptr) << "no opening asked of a station";
  EXPECT_EQ(shown(&w, QStringLiteral("openThisMac")), nullptr);
  auto* node = w.linkAssistant()->findChildren<MacNode*>().value(0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->subtitle(), QStringLiteral("Poste de montage"));

  linkWith(w, QStringLiteral("P4HV8TRN3C"));
  QLabel* said = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (said = shown<QLabel>(&w, QStringLiteral("linkMessage"))); }, 5000));
  EXPECT_EQ(said->text(), PlatformWords::apply(QStringLiteral(
                              "Code refusé par Régie. Tape le code affiché sur Régie (Réglages › Relier les Mac).")));
  EXPECT_EQ(w.role(), StationRole::monteur);
  EXPECT_EQ(w.step(), TournageWizard::Step::link);
  EXPECT_TRUE(w.roleChooser()->station()->selected());
  EXPECT_TRUE(system_->taken().isEmpty()) << "a refused code opens nothing here";

  system_->setHold(true);
  linkWith(w, QStringLiteral("K7M2QX9DPA"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(&w, QStringLiteral("linkedLabel")) != nullptr; }, 5000));
  ASSERT_EQ(system_->taken().size(), 1) << "this computer's opening is under way";
  EXPECT_EQ(system_->taken().first().code, QStringLiteral("K7M2QX9DPA"));
  system_->setHold(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model().team().pairingCode() == QStringLiteral("K7M2QX9DPA"); }, 5000));
  EXPECT_NE(shown(&w, QStringLiteral("linkedLabel")), nullptr);

  click(w.nextButton());
  ASSERT_EQ(w.step(), TournageWizard::Step::project);
  WizardTile* chosen = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (WizardTile* t : w.projectTiles()->tiles())
          if (t->text() == project) chosen = t;
        return chosen != nullptr;
      },
      5000))
      << w.projectTiles()->titles().join(u'|').toStdString() << " step " << int(w.step());
  click(chosen);
  click(w.nextButton());
  click(w.myDiskTiles()->tiles().first());
  click(w.nextButton());
  click(w.nextButton());
  ASSERT_EQ(w.step(), TournageWizard::Step::ready);
  const QList<QPair<QString, QString>> rows = w.summary();
  EXPECT_TRUE(rows.contains({PlatformWords::apply(QStringLiteral("Ordinateurs reliés")), QStringLiteral("1")}))
      << rows.size();
}

// Tab on the station's link page stops only where a screen reader hears a name, from the page's first control
// round to it again: no filler between the window's other controls and the address field.
TEST_F(WizardCrewTest, EveryTabStopOfTheStationsLinkPageIsHeardByAName) {
  AccessibleNames::install();  // as the application does
  TournageWizard& w = wizard();
  ASSERT_NO_FATAL_FAILURE(toStationsLinkPage(w));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(&w, QStringLiteral("remoteAddress")) != nullptr; }, 5000));
  QWidget* first = QApplication::focusWidget();
  ASSERT_NE(first, nullptr);
  QStringList heard;
  bool field = false;
  for (int i = 0; i < 40; ++i) {
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr) << "the keyboard went nowhere after " << heard.join(u'|').toStdString();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(at);
    const QString name = a ? a->text(QAccessible::Name) : QString();
    EXPECT_FALSE(name.trimmed().isEmpty()) << at->metaObject()->className() << " " << at->objectName().toStdString()
                                           << " after " << heard.join(u'|').toStdString();
    heard << name;
    field = field || at->objectName() == QStringLiteral("remoteAddress");
    QTest::keyClick(at, Qt::Key_Tab);
    QApplication::processEvents();
    if (QApplication::focusWidget() == first) break;
  }
  EXPECT_TRUE(field) << heard.join(u'|').toStdString();
}

// A station's wrong code, refused by each of the central's two shares, then its right code superseded by a new one
// on the central: each time the refusal is said on the page, the code question does not come back behind it, and
// the station stays a station on its step, also once the screen is left and shown again or made anew.
TEST_F(WizardCrewTest, ARefusedOrSupersededCodeLeavesTheStationOnItsStep) {
  TournageWizard& w = wizard();
  ASSERT_NO_FATAL_FAILURE(toStationsLinkPage(w));
  const QString refused = PlatformWords::apply(
      QStringLiteral("Code refusé par Régie. Tape le code affiché sur Régie (Réglages › Relier les Mac)."));
  const auto stays = [&](TournageWizard& on, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(on.role(), StationRole::monteur);
    EXPECT_EQ(on.step(), TournageWizard::Step::link);
    EXPECT_TRUE(on.roleChooser()->station()->selected());
    EXPECT_FALSE(on.roleChooser()->central()->selected());
    EXPECT_EQ(model().settings().eventRole, StationRole::monteur);
    EXPECT_FALSE(model().settings().studioMode);
  };
  const auto toldOnPage = [&] {
    QLabel* said = nullptr;
    const bool shownInTime = QTest::qWaitFor(
        [&] { return (said = shown<QLabel>(&w, QStringLiteral("linkMessage"))) && said->text() == refused; }, 5000);
    return shownInTime;
  };

  linkWith(w, QStringLiteral("P4HV8TRN3C"));
  EXPECT_TRUE(toldOnPage());
  QTest::qWait(300);  // the second share's answer
  EXPECT_EQ(prompt_->dialog(), nullptr) << "the question came back behind the refusal";
  EXPECT_FALSE(model().link().askingCode());
  stays(w, "wrong code");

  linkWith(w, QStringLiteral("K7M2QX9DPA"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(&w, QStringLiteral("linkedLabel")) != nullptr; }, 5000));
  // The central takes a new code; the station's mounts go and its stored code is refused at the next try.
  {
    std::lock_guard lock(system_->mutex);
    system_->accepted = QStringLiteral("Z9Y8X7W6V5");
    system_->mounted.clear();
  }
  model().link().refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model().link().busy(); }, 5000));
  model().link().tick();
  EXPECT_TRUE(toldOnPage());
  QTest::qWait(300);
  EXPECT_EQ(prompt_->dialog(), nullptr);
  stays(w, "superseded code");

  // The screen left and shown again, then made anew.
  w.window()->hide();
  settle();
  w.window()->show();
  settle();
  stays(w, "shown again");
  auto& again = show<EventSetup>();
  ASSERT_TRUE(again.wizard());
  stays(*again.wizard(), "made anew");
}
