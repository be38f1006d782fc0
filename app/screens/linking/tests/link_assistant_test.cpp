// The link assistant driven by clicks: the role, opening this computer (the helper run through the linking's
// system side), its team code, linking the computers found, the linked view and going through the steps again;
// the compact layout of the shoot wizard.
#include "app/screens/linking/link_assistant.h"

#include "app/event/event_controller.h"
#include "app/linking/tests/link_system_fake.h"
#include "app/model/team_secrets.h"
#include "app/screens/linking/tests/linking_fixture.h"
#include "app/screens/linking/flow_views.h"
#include "app/screens/linking/team_code_view.h"
#include "core/linking/team_codes.h"

#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class LinkAssistantTest : public LinkingScreenTest {
 protected:
  void SetUp() override {
    LinkingScreenTest::SetUp();
    system_ = std::make_shared<FakeLinkSystem>();
    system_->smb = false;
    system_->account = false;
    link_->setSystem(system_);
    // As the application wires it: the model's settings, keychain and disks.
    MacLink::Hooks h;
    h.settings = [this]() -> const AppSettings& { return model().settings(); };
    h.changeSettings = [this](const std::function<void(AppSettings&)>& c) {
      model().settingsModel().changeSettings(c);
    };
    h.setPairingCode = [this](const QString& code) {
      model().team().setPairingCode(code);
      link_->setCodes({code, link_->codes().peers});
    };
    h.setPeerCode = [this](const QString& host, const std::optional<QString>& code) {
      MacLink::Codes c = link_->codes();
      if (code)
        c.peers.insert(host, *code);
      else
        c.peers.remove(host);
      link_->setCodes(c);
    };
    h.volumes = [this] { return model().disksModel().volumes(); };
    h.refreshVolumes = [] {};
    h.studioRefresh = [] {};
    h.homeFolder = [] { return QDir::homePath(); };
    h.workDiskUUID = [] { return std::optional<QString>(); };
    link_->setHooks(h);
  }
  void TearDown() override {
    host_.reset();
    LinkingScreenTest::TearDown();
  }

  LinkAssistant& show(LinkAssistant::Options options) {
    host_ = std::make_unique<QWidget>();
    host_->resize(720, 560);
    auto* column = new QVBoxLayout(host_.get());
    assistant_ = new LinkAssistant({*link_, model().team(), model().settingsModel(), model().disksModel(),
                                    model().events(), model().studio(), [this](StationRole r) { roles_ << r; }},
                                   std::move(options), host_.get());
    column->addWidget(assistant_);
    column->addStretch(1);
    host_->show();
    idle();
    return *assistant_;
  }
  // Lets the linking's background work end and the screen follow.
  void idle() {
    for (int i = 0; i < 6; ++i) {
      (void)QTest::qWaitFor([this] { return !link_->busy(); }, 3000);
      QTest::qWait(10);
      settle();
    }
  }
  QString header() { return text(assistant_, QStringLiteral("stepHeader")); }
  bool has(const QString& name) {
    auto* w = assistant_->findChild<QWidget*>(name);
    return w && w->isVisible();
  }
  QAbstractButton* button(const QString& name) { return named(assistant_, name); }
  void press(const QString& name) {
    click(assistant_, name);
    idle();
  }
  void shot(const QString& name) {
    const QString shots = qEnvironmentVariable("VANTEL_SHOTS");
    if (shots.isEmpty()) return;
    QDir().mkpath(shots);
    host_->grab().save(shots + u'/' + name);
  }

  std::shared_ptr<FakeLinkSystem> system_;
  std::unique_ptr<QWidget> host_;
  LinkAssistant* assistant_ = nullptr;
  QList<StationRole> roles_;
};

}  // namespace

TEST_F(LinkAssistantTest, TheStepsByClicksFromTheRoleToEveryComputerLinked) {
  announce(QStringLiteral("Régie"), "central", "regie.local");
  show({});
  EXPECT_EQ(header(), PlatformWords::apply(QStringLiteral("Relier les Mac · étape 1 / 3")));
  EXPECT_FALSE(has(QStringLiteral("previous")));
  shot(QStringLiteral("assistant-role.png"));

  // The role outside a shoot goes through the model's role choice; "Suivant" is open on this step.
  press(QStringLiteral("centralTile"));
  EXPECT_EQ(roles_, QList<StationRole>{StationRole::central});
  press(QStringLiteral("next"));
  EXPECT_EQ(header(), PlatformWords::apply(QStringLiteral("Relier les Mac · étape 2 / 3")));
  EXPECT_FALSE(button(QStringLiteral("next"))->isEnabled()) << "closed until this computer is open";
  EXPECT_EQ(text(assistant_, QStringLiteral("openLead")),
            PlatformWords::apply(QStringLiteral("Ouvre ce Mac : ton mot de passe est demandé une fois.")));

  // Opening runs the helper once; with sharing up and the account made, the team code shows.
  system_->smb = true;
  system_->account = true;
  press(QStringLiteral("openThisMac"));
  ASSERT_EQ(system_->admin.size(), 1);
  EXPECT_EQ(system_->admin[0].kind, LinkSystem::AdminRequest::Kind::open);
  ASSERT_TRUE(assistant_->isOpen());
  const QString code = model().team().pairingCode();
  EXPECT_TRUE(TeamCodes::isValid(code));
  auto* shown = assistant_->findChild<TeamCode*>();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->code(), code);
  EXPECT_EQ(text(assistant_, QStringLiteral("openLead")),
            PlatformWords::apply(QStringLiteral("Ce code relie les Mac de l'équipe.")));
  press(QStringLiteral("copyCode"));
  EXPECT_EQ(QApplication::clipboard()->text(), code);
  EXPECT_EQ(button(QStringLiteral("copyCode"))->text(), QStringLiteral("Copié"));
  shot(QStringLiteral("assistant-ouvert.png"));

  // The link step: one row for the central found; "Relier" asks its code, nothing stored yet.
  press(QStringLiteral("next"));
  EXPECT_EQ(header(), PlatformWords::apply(QStringLiteral("Relier les Mac · étape 3 / 3")));
  EXPECT_FALSE(has(QStringLiteral("next"))) << "the last step of a first pass has no forward button";
  EXPECT_TRUE(has(QStringLiteral("peerRow")));
  press(QStringLiteral("linkPeer"));
  ASSERT_TRUE(link_->askingCode());
  EXPECT_EQ(link_->askingCode()->name, QStringLiteral("Régie"));
  shot(QStringLiteral("assistant-relier.png"));

  // Linked from elsewhere (the same code stored for it): the linked view, whatever the step.
  link_->setAskingCode(std::nullopt);
  link_->setCodes({code, {{QStringLiteral("regie.local"), code}}});
  idle();
  EXPECT_TRUE(assistant_->showsLinkedView());
  EXPECT_TRUE(has(QStringLiteral("linkedView")));
  EXPECT_FALSE(has(QStringLiteral("stepHeader")));
  shot(QStringLiteral("assistant-relie.png"));

  // Going through again: the steps stay up until "Terminé" on the last one.
  press(QStringLiteral("restartAssistant"));
  EXPECT_EQ(header(), PlatformWords::apply(QStringLiteral("Relier les Mac · étape 1 / 3")));
  press(QStringLiteral("next"));
  press(QStringLiteral("next"));
  EXPECT_FALSE(has(QStringLiteral("peerRow"))) << "a linked computer gets no row";
  EXPECT_TRUE(has(QStringLiteral("linkedLabel")));
  press(QStringLiteral("previous"));
  EXPECT_EQ(header(), PlatformWords::apply(QStringLiteral("Relier les Mac · étape 2 / 3")));
  press(QStringLiteral("next"));
  press(QStringLiteral("done"));
  EXPECT_TRUE(has(QStringLiteral("linkedView")));
}

TEST_F(LinkAssistantTest, WithoutTheRoleStepAloneOnTheNetworkAndLinkingByAddress) {
  LinkAssistant::Options options;
  options.skipRole = true;
  show(options);
  EXPECT_EQ(header(), PlatformWords::apply(QStringLiteral("Relier les Mac · étape 1 / 2")));
  EXPECT_FALSE(has(QStringLiteral("previous")));
  EXPECT_FALSE(has(QStringLiteral("roleStep")));
  // Alone: the waiting node in the diagram.
  QStringList titles;
  for (MacNode* n : assistant_->findChildren<MacNode*>()) titles << n->title();
  EXPECT_EQ(titles, (QStringList{PlatformWords::apply(QStringLiteral("Ce Mac")), QStringLiteral("En attente…")}));

  // Open already (sharing on, account made, a code of its own): on to the link step.
  link_->setFileSharingOn(true);
  link_->setAccountReady(true);
  model().team().setPairingCode(TeamCodes::generate());
  settle();
  press(QStringLiteral("next"));
  EXPECT_EQ(text(assistant_, QStringLiteral("linkLead")),
            PlatformWords::apply(QStringLiteral("Clique « Relier » sur chaque Mac et tape le code de l'équipe.")));
  EXPECT_FALSE(has(QStringLiteral("linkedView"))) << "never linked with nobody found";

  // Any character enables "Relier par adresse", which hands the text over and empties the field.
  auto* field = named<QLineEdit>(assistant_, QStringLiteral("remoteAddress"));
  ASSERT_TRUE(field);
  EXPECT_FALSE(button(QStringLiteral("linkByAddress"))->isEnabled());
  QTest::keyClicks(field, QStringLiteral(" "));
  EXPECT_TRUE(button(QStringLiteral("linkByAddress"))->isEnabled());
  QTest::keyClicks(field, QStringLiteral("montage-3"));
  press(QStringLiteral("linkByAddress"));
  field = named<QLineEdit>(assistant_, QStringLiteral("remoteAddress"));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), QString());
  EXPECT_FALSE(button(QStringLiteral("linkByAddress"))->isEnabled());
}

TEST_F(LinkAssistantTest, TheCompactLayoutShowsTheLinkPartOnlyOnceOpen) {
  announce(QStringLiteral("Poste B"), "poste", "b.local");
  LinkAssistant::Options options;
  options.compact = true;
  show(options);
  EXPECT_FALSE(has(QStringLiteral("stepHeader")));
  EXPECT_FALSE(has(QStringLiteral("next")));
  EXPECT_TRUE(has(QStringLiteral("openThisMac")));
  EXPECT_FALSE(has(QStringLiteral("linkStep")));
  link_->setFileSharingOn(true);
  link_->setAccountReady(true);
  model().team().setPairingCode(TeamCodes::generate());
  idle();
  EXPECT_TRUE(has(QStringLiteral("linkStep")));
  EXPECT_TRUE(has(QStringLiteral("peerRow")));
  // The peer drawn as an editing station: its role is not "central".
  QStringList subtitles;
  for (MacNode* n : assistant_->findChildren<MacNode*>()) subtitles << n->subtitle();
  EXPECT_EQ(subtitles, (QStringList{QStringLiteral("Poste de montage"), QStringLiteral("Poste de montage")}));
  shot(QStringLiteral("assistant-compact.png"));
}

TEST_F(LinkAssistantTest, TheDiskTilesShareWhatIsLeftAndNameTheExchangeFolder) {
  const QString root = disk(QStringLiteral("SSD Rouge"), QStringLiteral("uuid-rouge"));
  system_->smb = true;
  system_->account = true;
  model().team().setPairingCode(TeamCodes::generate());
  LinkAssistant::Options options;
  options.skipRole = true;
  show(options);
  ASSERT_TRUE(assistant_->isOpen());
  ASSERT_EQ(assistant_->shareableDisks().size(), 1);

  // Nothing shared yet: the grid holds the add tile alone; its menu offers the disk by name.
  auto* add = named(assistant_, QStringLiteral("addShare"));
  ASSERT_TRUE(add);
  EXPECT_EQ(add->text(), QStringLiteral("Partager mon disque"));
  EXPECT_TRUE(assistant_->findChildren<QWidget*>(QStringLiteral("sharedTile")).isEmpty());
  QTest::mouseClick(add, Qt::LeftButton);
  settle();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("SSD Rouge"));
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Return);
  idle();
  ASSERT_FALSE(system_->admin.isEmpty());
  EXPECT_EQ(system_->admin.last().kind, LinkSystem::AdminRequest::Kind::share);
  ASSERT_EQ(system_->admin.last().shares.size(), 1);
  EXPECT_EQ(system_->admin.last().shares[0].first, root);

  // Once the helper made it (and the exchange folder): their tiles, no add tile with no disk left.
  system_->points = {{QStringLiteral("SSD Rouge"), root},
                     {MacLink::exchangeShare(), QDir::homePath() + u'/' + MacLink::exchangeShare()}};
  link_->refresh();
  idle();
  QStringList names;
  for (QLabel* l : assistant_->findChildren<QLabel*>(QStringLiteral("sharedName"))) names << l->text();
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Dossier d'échange"), QStringLiteral("SSD Rouge")}));
  EXPECT_FALSE(has(QStringLiteral("addShare")));
  shot(QStringLiteral("assistant-disques.png"));

  // A disk connected later brings the add tile back, under its other name.
  disk(QStringLiteral("SSD Bleu"), QStringLiteral("uuid-bleu"));
  idle();
  add = named(assistant_, QStringLiteral("addShare"));
  ASSERT_TRUE(add);
  EXPECT_EQ(add->text(), QStringLiteral("Partager un autre disque"));
}

TEST_F(LinkAssistantTest, ARoleTileDuringAShootChangesTheModeAtOnce) {
  runningEvent(model());
  settle();
  ASSERT_TRUE(model().events().event());
  show({});
  press(QStringLiteral("centralTile"));
  EXPECT_TRUE(model().settings().studioMode);
  EXPECT_TRUE(roles_.isEmpty()) << "the recorded role does not act during a shoot";
  QStringList subtitles;
  for (MacNode* n : assistant_->findChildren<MacNode*>()) subtitles << n->subtitle();
  EXPECT_EQ(subtitles.value(0), QStringLiteral("Ordinateur central")) << "the diagram follows the mode";
  press(QStringLiteral("posteTile"));
  EXPECT_FALSE(model().settings().studioMode);
  EXPECT_TRUE(roles_.isEmpty());
}
