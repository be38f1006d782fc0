// The model's link between computers: announced with what the parts hold, following their changes, its codes kept
// in the keychain's store, opening the running event's work disk only.
#include "app/root/tests/model_fixture.h"

#include "app/linking/mac_link.h"
#include "app/linking/tests/link_system_fake.h"
#include "app/model/team_secrets.h"
#include "core/linking/announcement.h"
#include "platform/dns_sd_fake.h"

namespace {

class ModelLinkTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    system_ = std::make_shared<FakeLinkSystem>();
    MacLink::installBackends({[this] { return std::make_unique<FakeDnsSd>(network_); }, [this] { return system_; }});
  }
  void TearDown() override {
    ModelTest::TearDown();
    MacLink::installBackends({});
  }
  std::optional<Announcement> announced() const {
    for (const FakeDnsSdNetwork::Entry& e : network_.entries())
      if (e.name == QStringLiteral("Camille")) return Announcement::fromTxt(e.txt);
    return std::nullopt;
  }
  void refreshed(MacLink& link) {
    bool done = false;
    link.refresh([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
  }

  FakeDnsSdNetwork network_;
  std::shared_ptr<FakeLinkSystem> system_;
};

}  // namespace

TEST_F(ModelLinkTest, TheModelsLinkAnnouncesWhatThePartsHoldAndFollowsThem) {
  AppModel& m = startWith([](AppSettings& s) { s.editorName = QStringLiteral("Camille"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return announced().has_value(); }, 3000)) << "started with the library";
  EXPECT_EQ(announced(), (Announcement{"poste", MacLink::host(), {}, {}}));
  ASSERT_TRUE(std::any_of(m.importsModel().heartbeat().jobs().cbegin(), m.importsModel().heartbeat().jobs().cend(),
                          [](const Heartbeat::Job& j) { return j.name == MacLink::jobName() && j.every == 10.0; }));

  // The central computer of a running event announces it and opens its work disk beside the exchange folder.
  const QString work = disk(QStringLiteral("Travail"), QStringLiteral("W"));
  disk(QStringLiteral("Perso"), QStringLiteral("PERSO"));
  m.settingsModel().changeSettings([](AppSettings& s) { s.eventRole = StationRole::central; });
  runningEvent(m);
  MacLink& link = m.link();
  EXPECT_TRUE(link.isCentral());
  system_->points = {{QStringLiteral("Vantel-Reseau"), QDir::homePath() + QStringLiteral("/Vantel-Reseau")},
                     {QStringLiteral("Travail"), work}};
  refreshed(link);
  EXPECT_EQ(announced(), (Announcement{"central", MacLink::host(), {"Vantel-Reseau", "Travail"}, "P-Test"}));
  system_->points.clear();
  refreshed(link);
  QStringList opened;
  for (const auto& [path, name] : link.openRequest(std::nullopt, QStringLiteral("ABCDEFGHJK")).shares) opened << name;
  EXPECT_EQ(opened, (QStringList{"Vantel-Reseau", "Travail"})) << "the other disk stays private";
}

TEST_F(ModelLinkTest, TheCodesGoThroughTheKeychainsStoreAndComeBack) {
  AppModel& m = startWith([](AppSettings& s) { s.editorName = QStringLiteral("Camille"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return announced().has_value(); }, 3000));
  MacLink& link = m.link();
  const MacLink::Peer regie{"Régie", "central", "regie.local", {"Vantel-Reseau"}, {}};
  link.submitCode(QStringLiteral("zyxwv-utsrq"), regie);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m.team().pairingCode() == QStringLiteral("ZYXWVUTSRQ"); }, 3000))
      << "opened with the typed code";
  EXPECT_EQ(m.team().peerCodes().value("regie.local"), QStringLiteral("ZYXWVUTSRQ"));
  EXPECT_EQ(link.codes(), (MacLink::Codes{"ZYXWVUTSRQ", {{"regie.local", "ZYXWVUTSRQ"}}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !system_->mounts.isEmpty(); }, 3000));
  EXPECT_EQ(system_->mounts.first().code, QStringLiteral("ZYXWVUTSRQ"));

  // The other computer refuses it later: the stored entry leaves the keychain's store.
  m.team().setPeerCodes({{"regie.local", "ZYXWVUTSRQ"}, {"montage.local", "AAAAABBBBB"}});
  system_->mounted.clear();
  system_->mountAnswers.insert("Vantel-Reseau", {13, {}});
  refreshed(link);
  link.connectTo(regie, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m.team().peerCodes().contains("regie.local"); }, 3000));
  EXPECT_EQ(link.codes().peers, (QMap<QString, QString>{{"montage.local", "AAAAABBBBB"}}));
}
