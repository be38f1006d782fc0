// The linking's operations against a system that answers as told: which code goes where, what is mounted, what
// is opened, what the user reads.
#include "app/linking/mac_link.h"
#include "app/linking/tests/link_system_fake.h"

#include "core/schedule/heartbeat.h"
#include "core/linking/announcement.h"
#include "core/linking/team_codes.h"
#include "platform/dns_sd_fake.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <utility>

namespace {

const QString kOwn = QStringLiteral("ABCDEFGHJK");
const QString kOther = QStringLiteral("ZYXWVUTSRQ");
// In the test's own HOME: opening to the others makes the exchange folder for real.
QString userHome() { return QDir::homePath() + QStringLiteral("/camille"); }
QString exchangeFolder() { return userHome() + QStringLiteral("/Vantel-Reseau"); }

QString words(const char* text) { return PlatformWords::apply(QString::fromUtf8(text)); }

MacLink::Peer regie(QStringList shares = {QStringLiteral("Vantel-Reseau"), QStringLiteral("SSD Rouge")}) {
  return MacLink::Peer{
      QStringLiteral("Régie"), QStringLiteral("central"), QStringLiteral("regie.local"), std::move(shares), {}};
}

class MacLinkOps : public ::testing::Test {
 protected:
  MacLinkOps() {
    link_ = std::make_unique<MacLink>(std::make_unique<FakeDnsSd>(network_), QStringLiteral("montage.local"));
    system_ = std::make_shared<FakeLinkSystem>();
    link_->setSystem(system_);
    link_->setClock([this] { return clock_; });
    MacLink::Hooks h;
    h.settings = [this]() -> const AppSettings& { return settings_; };
    h.changeSettings = [this](const std::function<void(AppSettings&)>& change) {
      change(settings_);
      ++settingsSaved_;
    };
    // As the owner does: the keychain's store, pushed back.
    h.setPairingCode = [this](const QString& code) {
      codes_.pairing = code;
      link_->setCodes(codes_);
    };
    h.setPeerCode = [this](const QString& host, const std::optional<QString>& code) {
      if (code)
        codes_.peers.insert(host, *code);
      else
        codes_.peers.remove(host);
      link_->setCodes(codes_);
    };
    h.volumes = [this] { return volumes_; };
    h.refreshVolumes = [this] { ++volumeReads_; };
    h.studioRefresh = [this] { ++studioRefreshes_; };
    h.homeFolder = [] { return userHome(); };
    h.workDiskUUID = [this] { return workDisk_; };
    h.shootAt = [this](const QString& at) { return shootAt_ ? shootAt_(at) : std::nullopt; };
    h.stationMachines = [this] { return stations_; };
    link_->setHooks(h);
    QObject::connect(link_.get(), &MacLink::messageChanged, [this] { messages_ << link_->message().value_or("-"); });
  }
  void startLink() {
    link_->start(heartbeat_, clock_);
    idle();
  }
  // Another computer's announcement on the network.
  void announce(const MacLink::Peer& p) {
    network_.put(p.name, Announcement::serviceType,
                 Announcement::withMachine(Announcement{p.role, p.host, p.shares, p.event}.toTxt(), p.machine));
    QTest::qWait(5);
  }
  void setCodes(const QString& pairing, const QMap<QString, QString>& peers) {
    codes_ = {pairing, peers};
    link_->setCodes(codes_);
  }
  void central(bool yes) {
    MacLink::Situation s;
    s.studioMode = yes;
    link_->setSituation(s);
  }
  // Runs the event loop until the link is idle and nothing more arrives.
  void idle() {
    for (int i = 0; i < 5; ++i) {
      (void)QTest::qWaitFor([this] { return !link_->busy(); }, 3000);
      QTest::qWait(5);
    }
  }
  void refreshed() {
    bool done = false;
    link_->refresh([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
  }
  void later(int seconds) { clock_ = clock_.addSecs(seconds); }

  FakeDnsSdNetwork network_;
  Heartbeat heartbeat_;
  std::unique_ptr<MacLink> link_;
  std::shared_ptr<FakeLinkSystem> system_;
  QDateTime clock_ = QDateTime(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC);
  AppSettings settings_;
  MacLink::Codes codes_;
  QList<VolumeIdentity> volumes_;
  std::optional<QString> workDisk_;
  int settingsSaved_ = 0, volumeReads_ = 0, studioRefreshes_ = 0;
  QStringList messages_;
  // The shoot an exchange folder mounted here holds (called on the pool; set before anything runs).
  std::function<std::optional<QString>(const QString&)> shootAt_;
  // The tags of the stations whose files this computer's exchange folder holds.
  QSet<QString> stations_;
};

}  // namespace

TEST_F(MacLinkOps, OnlyAStoredCodeIsPresentedAndNothingGoesToAComputerNobodyLinked) {
  setCodes(kOwn, {});
  const MacLink::Peer stranger{"Inconnu", "central", "inconnu.local", {"Vantel-Reseau"}, {}};
  startLink();
  announce(stranger);
  ASSERT_EQ(link_->peers(), QList<MacLink::Peer>{stranger});
  link_->connectTo(stranger, true);
  link_->autoReconnect();
  idle();
  EXPECT_TRUE(system_->mounts.isEmpty()) << "this computer's code went to an announcement";
  EXPECT_FALSE(link_->askingCode()) << "silent";
  link_->connectTo(stranger, false);
  EXPECT_EQ(link_->askingCode(), stranger) << "asked for its code instead";

  // Once the user gave a code for it, that code is the one presented.
  setCodes(kOwn, {{"inconnu.local", kOther}});
  link_->connectTo(stranger, false);
  idle();
  ASSERT_EQ(system_->mounts.size(), 1);
  EXPECT_EQ(system_->mounts.first(), (FakeLinkSystem::Mount{"inconnu.local", "Vantel-Reseau", kOther}));
}

TEST_F(MacLinkOps, MountAnswersSetTheMessageTheCodesAndTheFolders) {
  struct Case {
    const char* what;
    QString share;
    std::optional<LinkSystem::MountAnswer> answer;  // none: mounted
    bool silent;
    std::optional<QString> message;
    bool codeKept;
  };
  const Case cases[] = {
      {"a disk", "SSD Rouge", std::nullopt, true, words("Connecté à « SSD Rouge » de Régie."), true},
      {"refused, silent or not", "SSD Rouge", LinkSystem::MountAnswer{13, {}}, true,
       words("Code refusé par Régie. Tape le code affiché sur Régie (Réglages › Relier les Mac)."), false},
      {"other failure", "SSD Rouge", LinkSystem::MountAnswer{5, {}}, false,
       words("Connexion à « SSD Rouge » impossible (code 5). Sur Régie, clique « Ouvrir ce Mac aux autres » dans "
             "Réglages › Relier les Mac."),
       true},
      {"no mount path", "SSD Rouge", LinkSystem::MountAnswer{0, {}}, false,
       words("Connexion à « SSD Rouge » impossible (code 0). Sur Régie, clique « Ouvrir ce Mac aux autres » dans "
             "Réglages › Relier les Mac."),
       true},
      {"other failure, silent", "SSD Rouge", LinkSystem::MountAnswer{5, {}}, true, std::nullopt, true},
      {"cancelled", "SSD Rouge", LinkSystem::MountAnswer{89, {}}, false, std::nullopt, true},
      {"negative status", "SSD Rouge", LinkSystem::MountAnswer{-3, {}}, false,
       words("Connexion à « SSD Rouge » impossible (code -3). Sur Régie, clique « Ouvrir ce Mac aux autres » dans "
             "Réglages › Relier les Mac."),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system_->mounts.clear();
    system_->mounted.clear();
    system_->mountAnswers.clear();
    link_->setMessage(std::nullopt);
    refreshed();
    if (c.answer) system_->mountAnswers.insert(c.share, *c.answer);
    setCodes(kOwn, {{"regie.local", kOwn}});
    link_->connectTo(regie({c.share}), c.silent);
    idle();
    EXPECT_EQ(system_->mounts.size(), 1);
    EXPECT_EQ(link_->message(), c.message);
    EXPECT_EQ(codes_.peers.contains("regie.local"), c.codeKept);
  }
}

TEST_F(MacLinkOps, TheExchangeShareBecomesTheIndexFolderAndDisksJoinTheStudioOnce) {
  settings_.studioMode = true;
  settings_.studioBackup = QStringLiteral("net:regie.local/Sauvegarde");
  setCodes(kOwn, {{"regie.local", kOwn}});
  const QString gvfs = QStringLiteral("/run/user/1000/gvfs/smb-share:server=regie.local,share=");
  // The application's volumes know the mounts only once it read them again.
  link_->connectTo(regie({"Vantel-Reseau", "SSD Rouge", "Sauvegarde"}), false);
  idle();
  EXPECT_EQ(settings_.sharedIndexFolder, gvfs + "Vantel-Reseau");
  EXPECT_TRUE(settings_.studioDisks.isEmpty());
  EXPECT_EQ(volumeReads_, 3);
  volumes_ = {{"net:regie.local/Vantel-Reseau", "Vantel-Reseau", true, gvfs + "Vantel-Reseau"},
              {"net:regie.local/SSD Rouge", "SSD Rouge", true, gvfs + "SSD Rouge"},
              {"net:regie.local/Sauvegarde", "Sauvegarde", true, gvfs + "Sauvegarde"}};
  link_->volumesChanged();
  EXPECT_EQ(settings_.studioDisks, QStringList{"net:regie.local/SSD Rouge"}) << "not the exchange, not the backup";
  EXPECT_EQ(studioRefreshes_, 1);
  link_->volumesChanged();
  link_->adoptPosteDisks();
  link_->adopt(gvfs + "SSD Rouge");
  EXPECT_EQ(settings_.studioDisks.size(), 1) << "never twice";

  // Outside studio mode nothing joins.
  settings_.studioMode = false;
  settings_.studioDisks.clear();
  link_->adopt(gvfs + "SSD Rouge");
  EXPECT_TRUE(settings_.studioDisks.isEmpty());
}

// The clock set back (an hour, a day) does not hold the automatic reconnection off until it comes back to the last
// attempt: the attempts go on, spaced from the new time.
TEST_F(MacLinkOps, AutomaticReconnectionGoesOnAfterTheClockIsSetBack) {
  setCodes(kOwn, {{"regie.local", kOwn}});
  MacLink::Peer p = regie({"SSD Rouge"});
  startLink();
  announce(p);
  system_->mountAnswers.insert("SSD Rouge", {5, {}});
  int tries = 0;
  for (const int back : {3600, 86400}) {
    SCOPED_TRACE(back);
    link_->autoReconnect();
    idle();
    EXPECT_EQ(system_->mounts.size(), ++tries);
    later(-back);
    link_->autoReconnect();
    idle();
    EXPECT_EQ(system_->mounts.size(), ++tries) << "tried at once on the new time";
    later(59);
    link_->autoReconnect();
    idle();
    EXPECT_EQ(system_->mounts.size(), tries) << "still spaced";
    later(2);
  }
}

TEST_F(MacLinkOps, AutomaticReconnectionIsSpacedAndStopsWithARefusedCode) {
  setCodes(kOwn, {{"regie.local", kOwn}});
  MacLink::Peer p = regie({"SSD Rouge"});
  startLink();
  announce(p);
  system_->mountAnswers.insert("SSD Rouge", {5, {}});
  link_->autoReconnect();
  idle();
  EXPECT_EQ(system_->mounts.size(), 1);
  later(59);
  link_->autoReconnect();
  EXPECT_FALSE(link_->busy()) << "59 s after the last attempt";
  later(2);
  link_->autoReconnect();
  idle();
  EXPECT_EQ(system_->mounts.size(), 2);
  EXPECT_FALSE(link_->message()) << "automatic attempts fail quietly";

  // The other computer refuses the code: it is dropped, said once, and this computer's own is not tried next.
  system_->mountAnswers.insert("SSD Rouge", {13, {}});
  later(61);
  link_->autoReconnect();
  idle();
  EXPECT_EQ(link_->message(),
            words("Code refusé par Régie. Tape le code affiché sur Régie (Réglages › Relier les Mac)."));
  later(61);
  link_->autoReconnect();
  idle();
  EXPECT_EQ(system_->mounts.size(), 3);

  // A computer whose shares are all mounted is left alone.
  setCodes(kOwn, {{"regie.local", kOwn}});
  system_->mountAnswers.clear();
  later(61);
  link_->connectTo(p, false);
  idle();
  later(61);
  refreshed();
  link_->connectTo(p, false);
  link_->autoReconnect();
  idle();
  EXPECT_EQ(system_->mounts.size(), 4);
  EXPECT_TRUE(link_->isLinked(p));

  // GVfs names the mounted share in lower case: it is the same share, not one to mount again.
  system_->mounted = {{"/run/user/1000/gvfs/smb-share:server=regie.local,share=ssd%20rouge", "ssd rouge"}};
  later(61);
  refreshed();
  link_->autoReconnect();
  idle();
  EXPECT_EQ(system_->mounts.size(), 4);
  EXPECT_EQ(link_->mountPoint("SSD Rouge"), system_->mounted.first().first);
}

TEST_F(MacLinkOps, ATypedCodeIsCheckedStoredAndOpensThisComputerWithIt) {
  const MacLink::Peer p = regie({"Vantel-Reseau"});
  struct Case {
    const char* typed;
    bool valid;
  };
  for (const Case& c : {Case{"482193", false}, Case{"abcde-fghj", false}, Case{"", false}}) {
    SCOPED_TRACE(c.typed);
    link_->setAskingCode(p);
    link_->submitCode(QString::fromUtf8(c.typed), p);
    EXPECT_FALSE(link_->askingCode());
    EXPECT_EQ(link_->message(), words("Code incomplet : recopie les 10 caractères affichés sur Régie, dans Réglages › "
                                      "Relier les Mac. Un ancien code à 6 chiffres ne marche plus : sur Régie, "
                                      "clique « Nouveau code »."));
    EXPECT_TRUE(codes_.peers.isEmpty());
    EXPECT_TRUE(system_->admin.isEmpty());
  }

  // A code the other computer refuses is dropped and never becomes this computer's own.
  system_->mountAnswers.insert("Vantel-Reseau", {13, {}});
  link_->submitCode(QStringLiteral("ZYXWV-UTSRQ"), p);
  idle();
  EXPECT_EQ(system_->mounts.size(), 1);
  EXPECT_TRUE(system_->admin.isEmpty());
  EXPECT_EQ(codes_, MacLink::Codes{});
  EXPECT_EQ(link_->message(),
            words("Code refusé par Régie. Tape le code affiché sur Régie (Réglages › Relier les Mac)."));

  // Accepted there, a work disk chosen: this computer opens with it and that disk, which makes the code its own too.
  volumes_ = {{"uuid-montage", "MONTAGE", true, "/media/camille/MONTAGE"}};
  workDisk_ = QStringLiteral("uuid-montage");
  system_->mountAnswers.clear();
  link_->submitCode(QStringLiteral("abcde fghjk"), p);
  idle();
  ASSERT_EQ(system_->mounts.size(), 2);
  EXPECT_EQ(system_->mounts.last().code, kOwn);
  ASSERT_EQ(system_->admin.size(), 1);
  EXPECT_EQ(system_->admin.first().code, kOwn);
  EXPECT_EQ(system_->admin.first().shares, (QList<QPair<QString, QString>>{{"/media/camille/MONTAGE", "MONTAGE"}}));
  EXPECT_EQ(codes_, (MacLink::Codes{kOwn, {{"regie.local", kOwn}}}));
  EXPECT_EQ(link_->message(), words("Relié à Régie. Régie se connecte à ce Mac tout seul dans la minute."));

  // Already open with that code: no second opening.
  system_->mounted.clear();
  refreshed();
  link_->submitCode(kOwn, p);
  idle();
  EXPECT_EQ(system_->admin.size(), 1);
  EXPECT_EQ(system_->mounts.size(), 3);
  EXPECT_EQ(link_->message(), words("Relié à Régie. Régie se connecte à ce Mac tout seul dans la minute."));
}

// A station links at the set-up's first steps, before its disk is chosen: nothing is opened then; joining the
// shoot opens it once with the code of the link and the disk it works on, which it then announces.
TEST_F(MacLinkOps, AStationOpensItselfWithItsWorkDiskWhenItJoinsTheShootNotBefore) {
  const MacLink::Peer p = regie({"Vantel-Reseau"});
  system_->smb = false;
  system_->account = false;
  startLink();
  link_->submitCode(kOwn, p);
  idle();
  EXPECT_EQ(system_->mounts.size(), 1);
  EXPECT_TRUE(system_->admin.isEmpty()) << "no disk to open yet";
  EXPECT_EQ(codes_, (MacLink::Codes{kOwn, {{"regie.local", kOwn}}}));
  EXPECT_TRUE(link_->isLinked(p));
  EXPECT_EQ(link_->message(), words("Relié à Régie. Ce Mac s'ouvre à Régie avec son disque de travail quand il "
                                    "rejoint le tournage."));

  // The disk chosen, the shoot joined: opened with both.
  volumes_ = {{"uuid-montage", "MONTAGE", true, "/media/camille/MONTAGE"},
              {"uuid-perso", "Perso", true, "/media/camille/Perso"}};
  workDisk_ = QStringLiteral("uuid-montage");
  MacLink::Situation joined;
  joined.eventRuns = true;
  link_->setSituation(joined);
  idle();
  ASSERT_EQ(system_->admin.size(), 1);
  EXPECT_EQ(system_->admin.first().code, kOwn);
  EXPECT_EQ(system_->admin.first().shares, (QList<QPair<QString, QString>>{{"/media/camille/MONTAGE", "MONTAGE"}}));
  EXPECT_FALSE(system_->admin.first().exchange);

  // Open and shared from then on: the next beats ask nothing more, nor after a dismissed password.
  system_->smb = system_->account = true;
  system_->points = {{"MONTAGE", "/media/camille/MONTAGE"}};
  link_->tick();
  idle();
  EXPECT_EQ(system_->admin.size(), 1);
  EXPECT_EQ(link_->appShares(), (QList<MacLink::Share>{{"MONTAGE", "/media/camille/MONTAGE"}}));
  system_->points.clear();
  link_->tick();
  idle();
  EXPECT_EQ(system_->admin.size(), 1) << "one try per disk and run";

  // A central computer is opened by its own set-up, not here.
  workDisk_ = QStringLiteral("uuid-perso");
  joined.eventRoleCentral = true;
  link_->setSituation(joined);
  link_->tick();
  idle();
  EXPECT_EQ(system_->admin.size(), 1);
}

// The code is typed once, on the station: the central computer mounts the disks of a station that reached its
// exchange folder with its code, announcing the tag its file carries, and of no other.
TEST_F(MacLinkOps, TheCentralMountsTheDisksOfAStationThatReachedItWithItsCode) {
  QSet<QString> reached;
  settings_.studioMode = true;
  central(true);
  setCodes(kOwn, {});
  // The fixture's hooks, with the stations that wrote here.
  {
    MacLink::Hooks hooks;
    hooks.settings = [this]() -> const AppSettings& { return settings_; };
    hooks.changeSettings = [this](const std::function<void(AppSettings&)>& change) { change(settings_); };
    hooks.setPairingCode = [this](const QString& code) {
      codes_.pairing = code;
      link_->setCodes(codes_);
    };
    hooks.setPeerCode = [this](const QString& host, const std::optional<QString>& code) {
      if (code)
        codes_.peers.insert(host, *code);
      else
        codes_.peers.remove(host);
      link_->setCodes(codes_);
    };
    hooks.volumes = [this] { return volumes_; };
    hooks.refreshVolumes = [] {};
    hooks.studioRefresh = [] {};
    hooks.homeFolder = [] { return userHome(); };
    hooks.workDiskUUID = [] { return std::nullopt; };
    hooks.stationMachines = [&reached] { return reached; };
    link_->setHooks(hooks);
  }
  startLink();
  const MacLink::Peer montage{"Montage 1", "poste", "poste1.local", {"MONTAGE"}, {}, "tag-montage"};
  const MacLink::Peer other{"Inconnu", "poste", "inconnu.local", {"DISQUE"}, {}, "tag-inconnu"};
  announce(montage);
  announce(other);
  link_->autoReconnect();
  idle();
  EXPECT_TRUE(system_->mounts.isEmpty()) << "no station reached this computer yet";

  reached = {"tag-montage", "tag-ailleurs"};
  link_->autoReconnect();
  idle();
  ASSERT_EQ(system_->mounts.size(), 1);
  EXPECT_EQ(system_->mounts.first().share, "MONTAGE");
  EXPECT_EQ(system_->mounts.first().code, kOwn);
  EXPECT_EQ(codes_.peers, (QMap<QString, QString>{{"poste1.local", kOwn}}));
  EXPECT_TRUE(link_->isLinked(montage));
  EXPECT_FALSE(link_->isLinked(other));

  // A station that refuses the code is told once and not asked again with it.
  system_->mounted.clear();
  system_->mountAnswers.insert("MONTAGE", {13, {}});
  refreshed();
  later(61);
  link_->autoReconnect();
  idle();
  EXPECT_EQ(system_->mounts.size(), 2);
  EXPECT_TRUE(codes_.peers.isEmpty());
  later(61);
  link_->autoReconnect();
  idle();
  EXPECT_EQ(system_->mounts.size(), 2);
}

// A station's tag is announced for anyone to read, and so to announce too: a tag that two computers announce names
// neither, and the central computer's code goes to none of them by itself, nor its disks among the editors'.
TEST_F(MacLinkOps, AStationsTagAnnouncedByAnotherComputerTooBringsNeitherTheCentralsCode) {
  settings_.studioMode = true;
  central(true);
  setCodes(kOwn, {});
  stations_ = {"tag-montage"};
  startLink();
  const MacLink::Peer montage{"Montage 1", "poste", "poste1.local", {"MONTAGE"}, {}, "tag-montage"};
  const MacLink::Peer copy{"Montage 2", "poste", "ailleurs.local", {"PIEGE"}, {}, "tag-montage"};
  const QMap<QString, QString> stationsCode{{"poste1.local", kOwn}};
  announce(montage);
  announce(copy);
  link_->autoReconnect();
  idle();
  EXPECT_TRUE(system_->mounts.isEmpty());
  EXPECT_TRUE(codes_.peers.isEmpty());

  // The copy gone, the station is again the one computer with its tag.
  network_.drop(copy.name);
  QTest::qWait(5);
  link_->autoReconnect();
  idle();
  ASSERT_EQ(system_->mounts.size(), 1);
  EXPECT_EQ(system_->mounts.first().share, "MONTAGE");
  EXPECT_EQ(codes_.peers, stationsCode);

  // A copy that comes once the station holds the code gets nothing either.
  announce(copy);
  later(61);
  link_->autoReconnect();
  idle();
  EXPECT_EQ(system_->mounts.size(), 1);
  EXPECT_EQ(codes_.peers, stationsCode);
}

// Another computer's disk is named as the crew knows it, its label and that computer's name, never by the folder
// the system mounted it at; after a restart too, from the share names the computers announce.
TEST_F(MacLinkOps, ADiskOfAnotherComputerIsNamedByItsLabelAndThatComputer) {
  const MacLink::Peer montage{"Montage 1", "poste", "poste1.local", {"MONTAGE"}, {}};
  startLink();
  announce(montage);
  announce(regie({"Vantel-Reseau"}));
  setCodes(kOwn, {{"poste1.local", kOwn}, {"regie.local", kOwn}});
  link_->connectTo(montage, true);
  link_->connectTo(regie({"Vantel-Reseau"}), true);
  idle();
  ASSERT_EQ(system_->mounted.size(), 2);
  // The two mounts run side by side on the pool: either may be done first.
  const auto at = [&](const QString& share) {
    for (const auto& m : system_->mounted)
      if (m.second == share) return m.first;
    return QString();
  };
  const QString disk = at("MONTAGE"), exchange = at("Vantel-Reseau");
  ASSERT_FALSE(disk.isEmpty());
  ASSERT_FALSE(exchange.isEmpty());
  const QString later = QStringLiteral("/run/user/1000/gvfs/smb-share:server=10.0.0.9,share=montage,user=vantelstudio");
  const struct {
    const char* what;
    VolumeIdentity volume;
    std::optional<QString> name;
  } cases[] = {
      {"the station's disk",
       {"net:poste1.local/MONTAGE", "montage", true, disk},
       QStringLiteral("MONTAGE (Montage 1)")},
      {"the exchange folder", {"net:regie.local/Vantel-Reseau", "vantel-reseau", true, exchange}, std::nullopt},
      {"a share not mounted by the link", {"net:nas/Rushs", "Rushs", true, later}, std::nullopt},
      {"a local disk", {"uuid-l", "LOCAL", true, "/media/camille/LOCAL"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(link_->networkName(c.volume), c.name) << c.what;

  // Mounted before this run: known from the system's mounts and the announced shares.
  system_->mounted.append({later, "montage"});
  refreshed();
  EXPECT_EQ(link_->networkName({"net:10.0.0.9/montage", "montage", true, later}),
            QStringLiteral("MONTAGE (Montage 1)"));
}

TEST_F(MacLinkOps, LinkingAsksForTheCodeUnlessTheStoredOneIsThisComputersOwn) {
  const MacLink::Peer p = regie({"Vantel-Reseau"});
  setCodes(kOwn, {});
  refreshed();
  link_->linkTo(p);
  EXPECT_EQ(link_->askingCode(), p) << "no code stored for it: the user types it";
  link_->setAskingCode(std::nullopt);
  setCodes(kOwn, {{"regie.local", kOwn}});
  link_->linkTo(p);
  EXPECT_FALSE(link_->askingCode());
  idle();
  EXPECT_EQ(system_->mounts.size(), 1);
}

TEST_F(MacLinkOps, OpeningChoosesTheCodeAndSharesOnlyTheWorkDiskBesideTheExchangeFolder) {
  const QString fresh = QStringLiteral("(new)");
  struct Case {
    const char* what;
    QString pairing;
    QMap<QString, QString> peers;
    bool newCode;
    std::optional<QString> given;
    QString expected;  // fresh: a new valid code unlike the others
  };
  const Case cases[] = {
      {"the current code", kOwn, {}, false, std::nullopt, kOwn},
      {"a new code asked", kOwn, {}, true, std::nullopt, fresh},
      {"the code given", kOwn, {}, true, kOther, kOther},
      {"another computer's code is not taken silently", "", {{"regie.local", kOther}}, false, std::nullopt, fresh},
      {"the code the user chose", "", {{"regie.local", kOther}}, false, kOther, kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system_->admin.clear();
    setCodes(c.pairing, c.peers);
    bool answered = false, opened = false;
    link_->openToOthers(std::nullopt, c.newCode, c.given, [&](bool ok) {
      answered = true;
      opened = ok;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 3000));
    EXPECT_TRUE(opened);
    ASSERT_EQ(system_->admin.size(), 1);
    const QString used = system_->admin.first().code;
    if (c.expected == fresh) {
      EXPECT_TRUE(TeamCodes::isValid(used));
      EXPECT_NE(used, kOwn);
      EXPECT_NE(used, kOther);
    } else {
      EXPECT_EQ(used, c.expected);
    }
    EXPECT_EQ(codes_.pairing, used);
    EXPECT_EQ(link_->message(),
              words("Ce Mac est ouvert aux autres. Code de l'équipe : %1.").arg(TeamCodes::pretty(used)));
    idle();
  }

  // What is shared: the exchange folder on the central computer and the chosen work disk, nothing else.
  volumes_ = {{"uuid-travail", "SSD Travail", true, "/media/camille/SSD Travail"},
              {"uuid-perso", "Photos perso", true, "/media/camille/Photos perso"},
              {"net:nas/Rushs", "Rushs", true, "/run/user/1000/gvfs/smb-share:server=nas,share=Rushs"},
              {"uuid-racine", "Système", true, "/"}};
  const auto shared = [this](const std::optional<QString>& work) {
    QStringList names;
    for (const auto& [path, name] : link_->openRequest(work, kOwn).shares) names << name + "=" + path;
    return names;
  };
  central(true);
  workDisk_ = "uuid-travail";
  EXPECT_EQ(shared(std::nullopt),
            (QStringList{"Vantel-Reseau=" + exchangeFolder(), "SSD Travail=/media/camille/SSD Travail"}));
  EXPECT_EQ(link_->openRequest(std::nullopt, kOwn).exchange, exchangeFolder());
  EXPECT_EQ(shared(QStringLiteral("uuid-perso")),
            (QStringList{"Vantel-Reseau=" + exchangeFolder(), "Photos perso=/media/camille/Photos perso"}))
      << "the event's work disk given by the caller";
  EXPECT_EQ(shared(QStringLiteral("net:nas/Rushs")), QStringList{"Vantel-Reseau=" + exchangeFolder()});
  EXPECT_EQ(shared(QStringLiteral("uuid-racine")), QStringList{"Vantel-Reseau=" + exchangeFolder()});
  system_->points = {{"Vantel-Reseau", exchangeFolder()}, {"SSD Travail", "/media/camille/SSD Travail"}};
  refreshed();
  EXPECT_TRUE(shared(std::nullopt).isEmpty()) << "already shared";
  central(false);
  system_->points.clear();
  refreshed();
  EXPECT_EQ(shared(std::nullopt), QStringList{"SSD Travail=/media/camille/SSD Travail"});
  EXPECT_FALSE(link_->openRequest(std::nullopt, kOwn).exchange) << "no exchange folder off the central computer";

  // The central computer's index folder follows the opening; elsewhere it is left alone.
  settings_.sharedIndexFolder = "/ailleurs";
  system_->admin.clear();
  bool answered = false;
  link_->openToOthers(std::nullopt, false, std::nullopt, [&](bool) { answered = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 3000));
  EXPECT_EQ(settings_.sharedIndexFolder, "/ailleurs");
  central(true);
  answered = false;
  link_->openToOthers(std::nullopt, false, std::nullopt, [&](bool) { answered = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 3000));
  EXPECT_EQ(settings_.sharedIndexFolder, exchangeFolder());
}

TEST_F(MacLinkOps, AFailedOrCancelledOpeningKeepsTheCode) {
  struct Case {
    const char* what;
    std::optional<QString> answer;
    std::optional<QString> message;
  };
  const Case cases[] = {
      {"cancelled", QString(), std::nullopt},
      {"failed", QStringLiteral("compte de partage non créé"),
       QStringLiteral("Ouverture impossible : compte de partage non créé")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setCodes(kOwn, {});
    link_->setMessage(std::nullopt);
    system_->adminAnswer = c.answer;
    bool answered = false, opened = true;
    link_->openToOthers(std::nullopt, true, std::nullopt, [&](bool ok) {
      answered = true;
      opened = ok;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 3000));
    EXPECT_FALSE(opened);
    EXPECT_EQ(codes_.pairing, kOwn);
    EXPECT_EQ(link_->message(), c.message);
    idle();
  }
}

TEST_F(MacLinkOps, SharingOneFolderAndStoppingIt) {
  system_->adminAnswer = std::nullopt;
  link_->share("/media/camille/L'été \"2\"", "L'été");
  idle();
  ASSERT_EQ(system_->admin.size(), 1);
  EXPECT_EQ(system_->admin.first().kind, LinkSystem::AdminRequest::Kind::share);
  EXPECT_EQ(system_->admin.first().shares.first(), qMakePair(QString("/media/camille/L'été \"2\""), QString("L'été")));
  EXPECT_EQ(link_->message(), QStringLiteral("« L'été » est partagé sur le réseau."));
  system_->adminAnswer = QStringLiteral("refusé");
  link_->unshare({"L'été", "/media/camille/L'été \"2\""});
  idle();
  EXPECT_EQ(system_->admin.last().name, QStringLiteral("L'été"));
  EXPECT_EQ(link_->message(), QStringLiteral("Impossible d'arrêter le partage de « L'été » : refusé"));
}

// Beside a plugged disk of the same name, the disk shared or no longer shared is named with the beginning of its
// UUID; the share keeps its name on the network, and a disk alone of its name stays bare.
TEST_F(MacLinkOps, SharingADiskBesideAnotherOfItsNameSaysWhichOne) {
  struct Case {
    const char* what;
    QList<VolumeIdentity> volumes;
    QString shown;
  };
  const VolumeIdentity shared{"3f2a-11", "SAUVEGARDE", true, "/media/camille/SAUVEGARDE"};
  const VolumeIdentity twin{"9b1c-22", "SAUVEGARDE", true, "/media/camille/SAUVEGARDE1"};
  const VolumeIdentity other{"77aa-33", "TRAVAIL", true, "/media/camille/TRAVAIL"};
  const QList<Case> cases{{"beside its twin", {twin, shared}, "SAUVEGARDE · 3f2a"},
                          {"alone", {shared, other}, "SAUVEGARDE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    volumes_ = c.volumes;
    system_->admin.clear();
    system_->adminAnswer = std::nullopt;
    link_->share("/media/camille/SAUVEGARDE", "SAUVEGARDE");
    idle();
    ASSERT_EQ(system_->admin.size(), 1);
    EXPECT_EQ(system_->admin.first().shares.first(),
              qMakePair(QString("/media/camille/SAUVEGARDE"), QString("SAUVEGARDE")));
    EXPECT_EQ(link_->message(), QStringLiteral("« ") + c.shown + QStringLiteral(" » est partagé sur le réseau."));
    system_->adminAnswer = QStringLiteral("refusé");
    link_->unshare({"SAUVEGARDE", "/media/camille/SAUVEGARDE"});
    idle();
    EXPECT_EQ(system_->admin.last().name, QStringLiteral("SAUVEGARDE"));
    EXPECT_EQ(link_->message(),
              QStringLiteral("Impossible d'arrêter le partage de « ") + c.shown + QStringLiteral(" » : refusé"));
  }
}

TEST_F(MacLinkOps, TheRefreshStoresTheProbesAndAdoptsTheExchangeFolderOffTheCentralComputer) {
  volumes_ = {{"uuid-travail", "SSD Travail", true, "/media/camille/SSD Travail"}};
  system_->smb = true;
  system_->account = true;
  system_->points = {{"Vantel-Reseau", exchangeFolder()},
                     {"SSD Travail", "/media/camille/SSD Travail"},
                     {"Ailleurs", "/home/camille/Ailleurs"}};
  system_->mounted = {{"/run/user/1000/gvfs/smb-share:server=regie.local,share=Vantel-Reseau", "Vantel-Reseau"}};
  Heartbeat heartbeat;
  link_->start(heartbeat, clock_);
  ASSERT_TRUE(QTest::qWaitFor([&] { return link_->fileSharingOn().has_value(); }, 3000));
  EXPECT_TRUE(link_->accountReady());
  EXPECT_EQ(link_->myShares().size(), 3);
  QStringList app;
  for (const MacLink::Share& s : link_->appShares()) app << s.name;
  EXPECT_EQ(app, (QStringList{"Vantel-Reseau", "SSD Travail"})) << "a folder on no external disk is not announced";
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings_.sharedIndexFolder == system_->mounted.first().first; }, 3000));
  central(true);
  settings_.sharedIndexFolder.clear();
  link_->tick();
  idle();
  QTest::qWait(20);
  EXPECT_TRUE(settings_.sharedIndexFolder.isEmpty()) << "the central computer keeps its own";
}

// A computer added without its code is asked nothing until the code is typed: no failure is said before that
// attempt, and the attempt's own answer is said after it, failing or not.
TEST_F(MacLinkOps, AComputerAddedWithoutItsCodeIsToldFailingOnlyAfterTheTypedCodeWasTried) {
  struct Case {
    QString host;
    std::optional<QStringList> answer;
    QString said;
  };
  const QString failing =
      words("127.0.0.1 ne répond pas ou refuse le code. Vérifie que Tailscale est allumé sur les deux Mac.");
  for (const Case& c : {Case{"127.0.0.1", std::nullopt, failing}, Case{"127.0.0.1", QStringList{}, failing},
                        Case{"nas.tail", QStringList{"SSD Rouge"}, QStringLiteral("Relié à nas.tail.")}}) {
    SCOPED_TRACE(c.host.toStdString());
    setCodes(QString(), {});
    system_->remote.insert(c.host, c.answer);
    system_->listed.clear();
    messages_.clear();
    link_->addRemote(c.host);
    ASSERT_TRUE(link_->askingCode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return link_->message() != "Recherche des disques de " + c.host + "…"; }, 3000));
    idle();
    EXPECT_EQ(link_->message(), std::nullopt) << "nothing was asked of it yet";
    EXPECT_FALSE(messages_.contains(failing));
    EXPECT_TRUE(std::none_of(system_->listed.cbegin(), system_->listed.cend(),
                             [&](const FakeLinkSystem::Mount& m) { return m.address == c.host; }));

    link_->submitCode(kOther, *link_->askingCode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.contains(c.said); }, 3000))
        << messages_.join(" | ").toStdString();
    EXPECT_TRUE(std::any_of(system_->listed.cbegin(), system_->listed.cend(), [&](const FakeLinkSystem::Mount& m) {
      return m.address == c.host && m.code == kOther;
    })) << "listed with the code typed";
    idle();
    // Shown linked (« C'est relié ») only when it answered with its disks, never beside the failure it is told of.
    ASSERT_EQ(link_->remotePeers().size(), 1);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return link_->isLinked(link_->remotePeers().first()) == (c.said != failing); }, 3000))
        << "linked: " << link_->isLinked(link_->remotePeers().first());
    link_->removeRemote(c.host);
  }
}

// The computer added by address answers while another computer's disk is still being mounted: its own disks are
// mounted once that work ends, not a minute later at the next look.
TEST_F(MacLinkOps, AComputerThatAnswersWhileAnotherIsBeingMountedIsMountedRightAfter) {
  const MacLink::Peer p = regie({"Vantel-Reseau"});
  system_->refusedSlowly.insert(QStringLiteral("ZYXWVUTSRQ"), 600);
  link_->submitCode(QStringLiteral("ZYXWV-UTSRQ"), p);
  ASSERT_TRUE(link_->busy());
  setCodes(kOwn, {});
  system_->locked([&] { return system_->remote.insert(QStringLiteral("nas.tail"), QStringList{"SSD Rouge"}); });
  link_->addRemote(QStringLiteral("nas.tail"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages_.contains(QStringLiteral("Relié à nas.tail.")); }, 3000));
  ASSERT_TRUE(link_->busy()) << "the other computer's mount was to be still under way";
  idle();
  ASSERT_EQ(link_->remotePeers().size(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return link_->isLinked(link_->remotePeers().first()); }, 3000));
  EXPECT_TRUE(system_->locked([&] {
    return std::any_of(system_->mounts.cbegin(), system_->mounts.cend(),
                       [](const FakeLinkSystem::Mount& m) { return m.share == QLatin1String("SSD Rouge"); });
  }));
}

// The clock set back (an hour, a day) does not hold the listing of a computer added by address off until it comes
// back to the last listing: it is listed at once, then every two minutes from the new time.
TEST_F(MacLinkOps, ComputersAddedByAddressAreListedAgainAfterTheClockIsSetBack) {
  setCodes(kOwn, {});
  system_->remote.insert("10.0.0.7", QStringList{"SSD Rouge"});
  link_->addRemote(QStringLiteral("10.0.0.7"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return link_->message() == QStringLiteral("Relié à 10.0.0.7."); }, 3000));
  idle();
  for (const int back : {3600, 86400}) {
    SCOPED_TRACE(back);
    const qsizetype listed = system_->listed.size();
    later(-back);
    refreshed();
    EXPECT_EQ(system_->listed.size(), listed + 1) << "listed at once on the new time";
    later(60);
    refreshed();
    EXPECT_EQ(system_->listed.size(), listed + 1) << "still spaced";
    later(61);
  }
}

TEST_F(MacLinkOps, ComputersAddedByAddressAreListedAtMostEveryTwoMinutes) {
  setCodes(kOwn, {});
  system_->remote.insert("10.0.0.7", QStringList{"SSD Rouge"});
  link_->addRemote(QStringLiteral("  smb://10.0.0.7 \n"));
  EXPECT_EQ(settings_.manualHosts, QStringList{"10.0.0.7"});
  EXPECT_EQ(codes_.peers.value("10.0.0.7"), kOwn) << "the user typed it: this computer's code may go there";
  EXPECT_EQ(link_->message(), QStringLiteral("Recherche des disques de 10.0.0.7…"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return link_->message() == QStringLiteral("Relié à 10.0.0.7."); }, 3000));
  idle();
  ASSERT_EQ(link_->remotePeers().size(), 1);
  EXPECT_EQ(link_->remotePeers().first(), (MacLink::Peer{"10.0.0.7", "central", "10.0.0.7", {"SSD Rouge"}, {}}));
  EXPECT_EQ(system_->mounts.size(), 1) << "then mounted";

  link_->addRemote(QStringLiteral("10.0.0.7"));
  idle();
  EXPECT_EQ(settings_.manualHosts.size(), 1);
  link_->addRemote(QStringLiteral("   "));
  EXPECT_EQ(settings_.manualHosts.size(), 1);

  // The unforced listing waits two minutes; no answer keeps the shares it had.
  const qsizetype listed = system_->listed.size();
  system_->remote.insert("10.0.0.7", std::nullopt);
  later(60);
  refreshed();
  EXPECT_EQ(system_->listed.size(), listed);
  later(61);
  refreshed();
  EXPECT_EQ(system_->listed.size(), listed + 1);
  EXPECT_EQ(link_->remotePeers().first().shares, QStringList{"SSD Rouge"});

  // Without a code for it, the user is asked and nothing is listed (what follows the code is the next test's).
  setCodes(QString(), codes_.peers);
  link_->addRemote(QStringLiteral("nas.tail"));
  EXPECT_EQ(link_->askingCode()->host, QStringLiteral("nas.tail"));
  EXPECT_FALSE(codes_.peers.contains("nas.tail"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return link_->message() != QStringLiteral("Recherche des disques de nas.tail…"); }, 3000));
  EXPECT_TRUE(std::none_of(system_->listed.cbegin(), system_->listed.cend(),
                           [](const FakeLinkSystem::Mount& m) { return m.address == "nas.tail"; }));

  // A code stored for an address is kept when it is typed again.
  setCodes(kOwn, {{"10.0.0.7", kOther}});
  link_->addRemote(QStringLiteral("10.0.0.7"));
  EXPECT_EQ(codes_.peers.value("10.0.0.7"), kOther);
  idle();

  link_->removeRemote(QStringLiteral("absent"));
  EXPECT_EQ(settings_.manualHosts.size(), 2);
  link_->removeRemote(QStringLiteral("10.0.0.7"));
  EXPECT_EQ(settings_.manualHosts, QStringList{"nas.tail"});
  EXPECT_EQ(link_->remotePeers().size(), 1);
  link_->removeRemote(QStringLiteral("nas.tail"));
  later(10);
  refreshed();
  EXPECT_TRUE(link_->remotePeers().isEmpty());
}

// A central computer added by address announces nothing: once its exchange folder is mounted, the shoot that folder
// holds is its event, offered as discovery offers it; a computer whose exchange folder is not mounted here has none.
TEST_F(MacLinkOps, AComputerAddedByAddressOffersTheShootItsExchangeFolderHolds) {
  QMutex lock;
  QStringList read;
  shootAt_ = [&](const QString& at) -> std::optional<QString> {
    QMutexLocker l(&lock);
    read << at;
    return QStringLiteral("P-Concert");
  };
  setCodes(kOwn, {});
  system_->remote.insert("10.0.0.8", QStringList{"SSD Bleu"});
  system_->remote.insert("10.0.0.7", QStringList{"Vantel-Reseau", "SSD Rouge"});
  link_->addRemote(QStringLiteral("10.0.0.8"));
  idle();
  link_->addRemote(QStringLiteral("10.0.0.7"));
  const auto eventOf = [&](const QString& host) {
    for (const MacLink::Peer& p : link_->remotePeers())
      if (p.host == host) return p.event;
    return QStringLiteral("?");
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return eventOf("10.0.0.7") == QStringLiteral("P-Concert"); }, 5000))
      << eventOf("10.0.0.7").toStdString();
  idle();
  const QString exchange = QStringLiteral("/run/user/1000/gvfs/smb-share:server=10.0.0.7,share=Vantel-Reseau");
  EXPECT_EQ(settings_.sharedIndexFolder, exchange);
  {
    QMutexLocker l(&lock);
    EXPECT_EQ(QSet<QString>(read.cbegin(), read.cend()), QSet<QString>{exchange}) << "only its own folder is read";
  }
  EXPECT_EQ(eventOf("10.0.0.8"), QString());
  ASSERT_TRUE(link_->invitation());
  EXPECT_EQ(link_->invitation()->host, QStringLiteral("10.0.0.7"));
  EXPECT_EQ(link_->invitation()->event, QStringLiteral("P-Concert"));
  ASSERT_TRUE(link_->centralShoot());
  EXPECT_EQ(link_->centralShoot()->event, QStringLiteral("P-Concert"));
}

TEST(MacLinkListing, TheSharesListedAreTheDisks) {
  const QString output = QStringLiteral(
      "Share                                           Type    Comments\n"
      "-------------------------------\n"
      "IPC$                                            Pipe    IPC Service\n"
      "SSD Rouge                                       Disk\n"
      "\tVantel-Reseau   Disk   l'échange\n"
      "vantelstudio                                    Disk\n"
      "Admin$                                          Disk\n"
      "Imprimante                                      Printer\n"
      "DiskOnly\n"
      "\n"
      "3 shares listed\n");
  EXPECT_EQ(MacLink::parseSMBView(output), (QStringList{"SSD Rouge", "Vantel-Reseau"}));
  EXPECT_TRUE(MacLink::parseSMBView(QString()).isEmpty());
}

TEST_F(MacLinkOps, SettingUpAsCentralTakesTheStationsDisksAlreadyMounted) {
  settings_.studioMode = true;
  const QString gvfs = QStringLiteral("/run/user/1000/gvfs/smb-share:server=poste.local,share=");
  system_->mounted = {{gvfs + "vantel-reseau", "vantel-reseau"}, {gvfs + "ssd bleu", "ssd bleu"}};
  volumes_ = {{"net:poste.local/vantel-reseau", "vantel-reseau", true, gvfs + "vantel-reseau"},
              {"net:poste.local/ssd bleu", "ssd bleu", true, gvfs + "ssd bleu"},
              {"net:regie.local/SSD Rouge", "SSD Rouge", true, "/run/user/1000/gvfs/x"}};
  startLink();
  announce({"Montage", "poste", "poste.local", {"Vantel-Reseau", "SSD Bleu", "Pas monté"}, {}});
  announce(regie({"SSD Rouge"}));
  link_->adoptPosteDisks();
  EXPECT_EQ(settings_.studioDisks, QStringList{"net:poste.local/ssd bleu"})
      << "a station's disk, not its exchange folder, nor a central computer's disk";
  EXPECT_TRUE(system_->mounts.isEmpty()) << "nothing is mounted here";
}

// The other computer is slow to refuse a mistyped code; the user types the right one meanwhile: the late refusal
// neither drops the new code nor says it was refused.
TEST_F(MacLinkOps, ALateRefusalOfAReplacedCodeLeavesTheNewOne) {
  const MacLink::Peer p = regie({"Vantel-Reseau"});
  system_->refusedSlowly.insert(QStringLiteral("ZYXWVUTSRQ"), 400);
  link_->submitCode(QStringLiteral("ZYXWV-UTSRQ"), p);
  QTest::qWait(50);
  link_->submitCode(kOwn, p);
  idle();
  QTest::qWait(500);
  idle();
  EXPECT_EQ(codes_.peers.value(QStringLiteral("regie.local")), kOwn);
  EXPECT_FALSE(
      messages_.contains(words("Code refusé par Régie. Tape le code affiché sur Régie (Réglages › Relier les Mac).")));
  EXPECT_FALSE(link_->askingCode());
}

// A computer that shares its exchange folder and a disk refuses a wrong code once for each: the refusal is said
// once and the question is not asked again behind it; typed again, the same wrong code is refused again in words.
TEST_F(MacLinkOps, AWrongCodeRefusedByEveryShareIsToldOnceAndNotAskedAgain) {
  const MacLink::Peer p = regie();
  ASSERT_EQ(p.shares.size(), 2);
  system_->mountAnswers.insert("Vantel-Reseau", {13, {}});
  system_->mountAnswers.insert("SSD Rouge", {13, {}});
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    link_->setMessage(std::nullopt);
    messages_.clear();
    link_->setAskingCode(p);
    link_->submitCode(QStringLiteral("ZYXWV-UTSRQ"), p);
    idle();
    EXPECT_EQ(system_->mounts.size(), 2 * round) << "both shares were tried";
    EXPECT_FALSE(link_->askingCode()) << "the question came back behind the refusal";
    EXPECT_EQ(messages_, QStringList{words("Code refusé par Régie. Tape le code affiché sur Régie (Réglages › "
                                           "Relier les Mac).")});
    EXPECT_TRUE(codes_.peers.isEmpty());
    EXPECT_TRUE(system_->admin.isEmpty());
  }
}
