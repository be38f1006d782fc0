// The model's link between computers: announced with what the parts hold, following their changes, its codes kept
// in the keychain's store, opening the running event's work disk only.
#include "app/root/tests/model_fixture.h"

#include "app/linking/mac_link.h"
#include "app/linking/tests/link_system_fake.h"
#include "app/cards/user_notices.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/model/team_secrets.h"
#include "core/linking/announcement.h"
#include "platform/dns_sd_fake.h"

namespace {

// Gives the model's link a fake service network and a fake system in place of the computer's own.
// The model is not started here: a test calls startWith() itself, after SetUp() has put the fakes
// in place.
class ModelLinkTest : public ModelTest {
 protected:
  // The backends go in before a model exists, so the link it makes picks them up. The first maker
  // gives a new FakeDnsSd each time, all on the one network_; the second hands out the same
  // system_, which is how a test can prepare answers and read what the link asked for.
  void SetUp() override {
    ModelTest::SetUp();
    system_ = std::make_shared<FakeLinkSystem>();
    MacLink::installBackends({[this] { return std::make_unique<FakeDnsSd>(network_); }, [this] { return system_; }});
  }
  // The base goes first because it destroys the model: its link must end while the fakes it uses
  // are still there. Only then are the makers dropped, which hold this fixture's pointer.
  void TearDown() override {
    ModelTest::TearDown();
    MacLink::installBackends({});
  }
  // Finds the entry by the editor name most of these tests save, "Camille". A model started under
  // another name gives nullopt here even once it is announced.
  std::optional<Announcement> announced() const {
    for (const FakeDnsSdNetwork::Entry& e : network_.entries())
      if (e.name == QStringLiteral("Camille")) return Announcement::fromTxt(e.txt);
    return std::nullopt;
  }
  // Runs the event loop until the refresh calls back. A failed ASSERT leaves this helper only, so
  // the calling test goes on to its next line.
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
  // With no event and no open share, the announcement holds the default role and the host, its
  // last two fields empty.
  EXPECT_EQ(announced(), (Announcement{"poste", MacLink::host(), {}, {}}));
  ASSERT_TRUE(std::any_of(m.heartbeat().jobs().cbegin(), m.heartbeat().jobs().cend(),
                          [](const Heartbeat::Job& j) { return j.name == MacLink::jobName() && j.every == 10.0; }));

  // The central computer of a running event announces it and opens its work disk beside the exchange folder.
  const QString work = disk(QStringLiteral("Travail"), QStringLiteral("W"));
  // Mounted like the work disk but under a UUID the event does not name, so it must show up
  // neither in the announcement nor among the opened shares.
  disk(QStringLiteral("Perso"), QStringLiteral("PERSO"));
  m.settingsModel().changeSettings([](AppSettings& s) { s.eventRole = StationRole::central; });
  runningEvent(m);
  MacLink& link = m.link();
  EXPECT_TRUE(link.isCentral());
  // What the system shares at this moment. The announcement checked next takes its share names
  // from here, so the refresh has to end before it is read.
  system_->points = {{QStringLiteral("Vantel-Reseau"), QDir::homePath() + QStringLiteral("/Vantel-Reseau")},
                     {QStringLiteral("Travail"), work}};
  refreshed(link);
  EXPECT_EQ(announced(), (Announcement{"central", MacLink::host(), {"Vantel-Reseau", "Travail"}, "P-Test"}));
  // With the system's shares gone, the names in the open request have to come from the event: its
  // record names disk "W", mounted above as "Travail".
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
  // Typed in lower case with a dash, the code is kept in capitals without it: "zyxwv-utsrq"
  // becomes "ZYXWVUTSRQ".
  link.submitCode(QStringLiteral("zyxwv-utsrq"), regie);
  ASSERT_TRUE(QTest::qWaitFor([&] { return m.team().pairingCode() == QStringLiteral("ZYXWVUTSRQ"); }, 3000))
      << "opened with the typed code";
  // The one typed code is held twice, as this computer's own pairing code and under the host of
  // the peer it was typed for.
  EXPECT_EQ(m.team().peerCodes().value("regie.local"), QStringLiteral("ZYXWVUTSRQ"));
  EXPECT_EQ(link.codes(), (MacLink::Codes{"ZYXWVUTSRQ", {{"regie.local", "ZYXWVUTSRQ"}}}));
  // The connection's refresh may still be asking the system.
  ASSERT_TRUE(QTest::qWaitFor([&] { return system_->locked([&] { return !system_->mounts.isEmpty(); }); }, 3000));
  // Read under the fake's lock, since the link's work may still be using it. The wait above
  // ensures that there is a first mount to read.
  EXPECT_EQ(system_->locked([&] { return system_->mounts.first().code; }), QStringLiteral("ZYXWVUTSRQ"));

  // The other computer refuses it later: the stored entry leaves the keychain's store.
  m.team().setPeerCodes({{"regie.local", "ZYXWVUTSRQ"}, {"montage.local", "AAAAABBBBB"}});
  // The share is made unmounted again, so connecting has to ask for a mount, and the answer to
  // that request is set in the same locked step.
  system_->locked([&] {
    system_->mounted.clear();
    system_->mountAnswers.insert("Vantel-Reseau", {13, {}});
  });
  refreshed(link);
  link.connectTo(regie, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m.team().peerCodes().contains("regie.local"); }, 3000));
  EXPECT_EQ(link.codes().peers, (QMap<QString, QString>{{"montage.local", "AAAAABBBBB"}}));
}

TEST_F(ModelLinkTest, TheLinkedComputersDiskSharesAreExternalDisksTheirExchangeFolderIsNot) {
  AppModel& m = startWith([](AppSettings& s) { s.editorName = QStringLiteral("Camille"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return announced().has_value(); }, 3000));
  // As GVfs names them: in lower case.
  mount(volumeFolder(QStringLiteral("ssd rouge"), false), std::nullopt, 4'000'000'000'000,
        QStringLiteral("regie.local"));
  mount(volumeFolder(QStringLiteral("vantel-reseau"), false), std::nullopt, 4'000'000'000'000,
        QStringLiteral("regie.local"));
  // A share from a host that nobody announces: it must stay out of the list before and after the
  // peer appears.
  mount(volumeFolder(QStringLiteral("Rushs"), false), std::nullopt, 4'000'000'000'000, QStringLiteral("nas.local"));
  const auto external = [&] {
    QStringList names;
    for (const VolumeIdentity& v : m.disksModel().externalDisks()) names << v.name;
    return names;
  };
  EXPECT_EQ(external(), QStringList()) << "network shares of nobody linked";
  // The peer announces "SSD Rouge" while the mount is labelled "ssd rouge", so the match has to
  // ignore case. "Vantel-Reseau" is announced as well and mounted from the same host, yet it must
  // be left out.
  network_.put(QStringLiteral("Régie"), Announcement::serviceType,
               Announcement{"central", "regie.local", {"Vantel-Reseau", "SSD Rouge"}, {}}.toTxt());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m.link().peers().isEmpty(); }, 3000));
  EXPECT_EQ(external(), QStringList{"ssd rouge"});
}

TEST_F(ModelLinkTest, AnEditingStationIsToldOnceWhenTheLastExpectedFileHasArrived) {
  AppModel& m = startWith([](AppSettings& s) { s.eventRole = StationRole::monteur; });
  // After the start, which gives the notifier its own.
  auto notices = std::make_shared<QStringList>();
  // The sink shares ownership of the list, so the list lives as long as the sink does.
  UserNotices::setSink([notices](const UserNotice& n) { *notices << n.title + " / " + n.body; });
  runningEvent(m);
  // Runs the job by hand instead of waiting for the heartbeat to reach it. The job is found by its
  // exact name: if it is renamed, nothing runs and the step that expects the first notice fails.
  const auto check = [&] {
    for (const Heartbeat::Job& job : m.heartbeat().jobs())
      if (job.name == QStringLiteral("Poste de montage : import arrivé")) job.action();
    QCoreApplication::processEvents();
  };
  // missing(2) lists A0.MOV and A1.MOV under "."; missing(0) leaves the map without any key.
  const auto missing = [](int n) {
    EventManifest::Comparison c;
    for (int i = 0; i < n; ++i) c.missing["."] << QStringLiteral("A%1.MOV").arg(i);
    return c;
  };
  struct Step {
    const char* what;
    std::optional<EventManifest::Comparison> comparison;
    // The total since the test began, not what this step adds.
    int notices;
  };
  // The order matters, as each step starts from what the job saw in the one before. Only the fall
  // from one missing file to none tells, taking the total from 0 to 1. Having no comparison does
  // not count as files missing, so the last step adds nothing.
  const Step steps[] = {
      {"nothing missing at first", missing(0), 0},
      {"two missing", missing(2), 0},
      {"one", missing(1), 0},
      {"all there", missing(0), 1},
      {"still there", missing(0), 1},
      {"no comparison", std::nullopt, 1},
      {"all there after none", missing(0), 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    m.share().setObservedForTest(std::nullopt, s.comparison);
    check();
    EXPECT_EQ(notices->size(), s.notices);
  }
  EXPECT_EQ(notices->first(),
            QStringLiteral("Import arrivé sur ton disque / Tous les fichiers attendus sont là : tu peux monter."));

  // Another role, or the notices turned off, tells nothing.
  m.share().setObservedForTest(std::nullopt, missing(3));
  // Lets the job see three files missing, so that the next empty comparison would bring a notice
  // if the setting did not hold it back.
  check();
  m.settingsModel().changeSettings([](AppSettings& s) { s.notifyDone = false; });
  m.share().setObservedForTest(std::nullopt, missing(0));
  check();
  // Notices are turned on again so that the role alone can explain the silence that follows.
  m.settingsModel().changeSettings([](AppSettings& s) {
    s.notifyDone = true;
    s.eventRole = StationRole::central;
  });
  m.share().setObservedForTest(std::nullopt, missing(3));
  check();
  m.share().setObservedForTest(std::nullopt, missing(0));
  check();
  EXPECT_EQ(notices->size(), 1);
  UserNotices::setSink({});
}

// A station's disk share mounted on the central: the mount was seen before the disk was one of the editors' disks,
// so adopting it starts the sync that such a disk gets when it is mounted.
TEST_F(ModelLinkTest, TheCentralSyncsAStationsDiskAsSoonAsItIsAdopted) {
  AppModel& m = startWith([](AppSettings& s) {
    s.editorName = QStringLiteral("Régie");
    s.studioMode = true;
  });
  // The name here is "Régie", so announced() finds nothing and it is the second condition, an
  // entry of any name, that ends the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return announced().has_value() || !network_.entries().isEmpty(); }, 3000));
  const QString share = volumeFolder(QStringLiteral("ssd montage"), false);
  mount(share, std::nullopt, 4'000'000'000'000, QStringLiteral("poste1.local"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::any_of(m.volumes().begin(), m.volumes().end(),
                           [&](const VolumeIdentity& v) { return v.rootPath == share; });
      },
      3000));
  // The starting point for the last check: the mount alone has left no skip, so one seen later
  // comes from the adoption.
  ASSERT_FALSE(m.studio().lastSkip().has_value());
  m.link().adopt(share);
  // Read without a wait: adopt() must have changed the settings by the time it returns.
  ASSERT_EQ(m.settings().studioDisks.size(), 1);
  // This computer is no central of a shoot: the sync it starts says why it does nothing.
  EXPECT_TRUE(QTest::qWaitFor([&] { return m.studio().lastSkip().has_value() || m.studio().busy().has_value(); }, 3000))
      << "adopting the disk started no sync";
}
