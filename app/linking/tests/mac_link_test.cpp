/*
 * Drives a MacLink against a fake DNS-SD network held in memory, so that discovery, announcements,
 * invitations and pairing codes are tested without a daemon. Records put on the fake network reach
 * the link only once the event loop has turned, which is why checks on found computers come after
 * settle(). What this computer says of itself goes the other way: a situation is set, start, tick
 * or refresh sends it, and the announced text is read back from the network or the link. The
 * fixture shares one network and one heartbeat, which a second MacLink can join to play another
 * computer or a relaunch.
 */
#include "app/linking/mac_link.h"

#include "core/schedule/heartbeat.h"
#include "core/linking/announcement.h"
#include "platform/dns_sd_fake.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

// A record announcing this host is taken for this computer itself and stays out of the found
// peers.
const QString kOwnHost = QStringLiteral("montage-2.local");

// Several turns rather than one, because handling one queued event can queue another. It never
// blocks, so only what is already pending, or becomes so meanwhile, is delivered.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Builds the DNS-SD TXT layout: each entry follows one byte holding its length, so "role=poste"
// becomes byte 10 and then its ten characters. An entry must stay within 255 bytes, or its length
// no longer fits that byte.
QByteArray record(const QList<QByteArray>& entries) {
  QByteArray txt;
  for (const QByteArray& e : entries) txt += char(e.size()) + e;
  return txt;
}

// Members are destroyed in reverse order, so link_ goes before the heartbeat and the network it
// was given. Keep network_ and heartbeat_ declared above it.
class MacLinkTest : public ::testing::Test {
 protected:
  MacLinkTest() {
    auto dnsSd = std::make_unique<FakeDnsSd>(network_);
    // The pointer is taken before the move gives the fake to the link. It is only borrowed: once
    // link_ is reset, dnsSd_ must not be used.
    dnsSd_ = dnsSd.get();
    link_ = std::make_unique<MacLink>(std::move(dnsSd), kOwnHost);
  }
  // Kept out of the constructor so that a test can set the situation or the hooks first and have
  // them in the very first announcement.
  void startLink() {
    link_->start(heartbeat_, QDateTime::currentDateTimeUtc());
    settle();
  }
  void put(const char* name, const QList<QByteArray>& entries) {
    network_.put(QString::fromUtf8(name), Announcement::serviceType, record(entries));
  }
  QStringList names() const {
    QStringList out;
    for (const MacLink::Peer& p : link_->bonjourPeers()) out << p.name;
    return out;
  }

  FakeDnsSdNetwork network_;
  FakeDnsSd* dnsSd_ = nullptr;
  Heartbeat heartbeat_;
  std::unique_ptr<MacLink> link_;
};

// A computer known by address only: the address stands for both name and host, the role is poste,
// and it has no shares.
MacLink::Peer remote(const QString& address) {
  return MacLink::Peer{address, QStringLiteral("poste"), address, {}, {}};
}

}  // namespace

// The first non-empty label is kept and ".local" put after it: "montage.studio.lan" gives
// "montage.local", and ".montage..lan" skips its empty first label to give the same. With no label
// at all, as in "..." or the empty string, the input comes back unchanged.
TEST(MacLinkHost, TheAnnouncedHostIsALocalName) {
  const std::pair<const char*, const char*> cases[] = {
      {"montage.local", "montage.local"},
      {"montage", "montage.local"},
      {"montage.studio.lan", "montage.local"},
      {".montage..lan", "montage.local"},
      {"...", "..."},
      {"", ""},
  };
  for (const auto& [system, announced] : cases)
    EXPECT_EQ(MacLink::hostFrom(QString::fromUtf8(system)), QString::fromUtf8(announced)) << system;
  EXPECT_EQ(MacLink::account(), QStringLiteral("vantelstudio"));
}

TEST_F(MacLinkTest, FoundComputersAreReadSortedAndThisOneIsLeftOut) {
  startLink();
  put("Moi", {"role=central", "host=" + kOwnHost.toUtf8()});
  put("Sans hôte", {"role=central", "shares=A"});
  put("Alpha", {"role=poste", "host=alpha.local", "shares=A||B"});
  put("Zed", {"role=central", "host=zed.local", "event=Gala"});
  put("b", {"role=central", "host=b.local"});
  put("B", {"role=central", "host=bb.local"});
  put("Muet", {"host=muet.local", "shares="});
  settle();
  // Centrals come first, then the others, each group sorted by case-sensitive name: "B", "Zed",
  // "b", since capitals precede small letters. "Moi" is dropped for its host, "Sans hôte" for
  // having none.
  EXPECT_EQ(names(), (QStringList{"B", "Zed", "b", "Alpha", "Muet"}));
  const MacLink::Peer alpha = link_->bonjourPeers().at(3);
  // The empty piece between the two bars of "A||B" makes no share.
  EXPECT_EQ(alpha, (MacLink::Peer{"Alpha", "poste", "alpha.local", {"A", "B"}, {}}));
  EXPECT_EQ(alpha.id(), QStringLiteral("Alphaalpha.local"));
  // A record without a role is read as a poste, and an empty "shares=" gives an empty list, not
  // one share with an empty name.
  EXPECT_EQ(link_->bonjourPeers().at(4), (MacLink::Peer{"Muet", "poste", "muet.local", {}, {}}));

  // A computer that leaves drops out; the same list again notifies nobody.
  QSignalSpy changed(link_.get(), &MacLink::bonjourPeersChanged);
  network_.drop(QStringLiteral("Zed"));
  settle();
  EXPECT_EQ(names(), (QStringList{"B", "b", "Alpha", "Muet"}));
  // Put under another service type, this record must not reach the list, even though it has a
  // host.
  network_.put(QStringLiteral("Autre type"), "_autre._tcp", record({"host=x.local"}));
  settle();
  // The one signal is Zed's departure; the foreign record added none.
  EXPECT_EQ(changed.size(), 1);
}

TEST_F(MacLinkTest, AComputerAddedByAddressIsListedOnceWhenItIsAlsoFound) {
  startLink();
  put("Régie", {"role=central", "host=regie.local"});
  settle();
  // The first address is the host of the computer already found, the second is new, so only the
  // second may add an entry.
  link_->setRemotePeers({remote(QStringLiteral("regie.local")), remote(QStringLiteral("10.0.0.7"))});
  QStringList hosts;
  for (const MacLink::Peer& p : link_->peers()) hosts << p.host;
  EXPECT_EQ(hosts, (QStringList{"regie.local", "10.0.0.7"}));
  // Of the two entries for one host the found one is kept. The one added by address would show
  // "regie.local" as its name.
  EXPECT_EQ(link_->peers().first().name, QStringLiteral("Régie"));
}

// While an event runs, only the event role counts, so studio mode with a poste role gives false.
// With no event, either flag alone is enough to be central.
TEST_F(MacLinkTest, TheCentralTestFollowsTheEventRoleWhileAnEventRunsElseTheStudioModeOrTheNextShootsRole) {
  struct Case {
    bool eventRuns, roleCentral, studioMode, central;
  };
  const Case cases[] = {{false, false, false, false}, {false, true, false, true}, {false, false, true, true},
                        {true, true, false, true},    {true, false, true, false}, {true, true, true, true}};
  for (const Case& c : cases) {
    MacLink::Situation s;
    s.eventRuns = c.eventRuns;
    s.eventRoleCentral = c.roleCentral;
    s.studioMode = c.studioMode;
    link_->setSituation(s);
    EXPECT_EQ(link_->isCentral(), c.central) << c.eventRuns << c.roleCentral << c.studioMode;
  }
}

TEST_F(MacLinkTest, AnAnsweredInvitationIsNotOfferedAgainDuringTheRunOnly) {
  startLink();
  put("Poste", {"role=poste", "host=p.local", "event=Faux"});
  put("Régie A", {"role=central", "host=a.local", "event=Gala"});
  put("Régie B", {"role=central", "host=b.local", "event=Salon"});
  settle();
  ASSERT_TRUE(link_->invitation());
  // "Faux" is passed over because a poste announces it; of the two centrals, "Régie A" sorts
  // first.
  EXPECT_EQ(link_->invitation()->event, QStringLiteral("Gala"));
  link_->answerInvitation(QStringLiteral("Gala"));
  // An answer silences that event only, so the next central's event is offered at once.
  EXPECT_EQ(link_->invitation()->event, QStringLiteral("Salon"));

  MacLink::Situation running;
  running.eventRuns = true;
  link_->setSituation(running);
  EXPECT_FALSE(link_->invitation()) << "an event runs here";
  MacLink::Situation studio;
  studio.studioMode = true;
  // No event runs in this situation and "Salon" is still unanswered, so being central is the only
  // thing left that withholds the invitation.
  link_->setSituation(studio);
  EXPECT_FALSE(link_->invitation()) << "this computer is the central one";

  // The next launch knows nothing of the answer.
  link_.reset();
  // The records are still on the network, which outlives the first link, so the new one finds the
  // same centrals and offers "Gala" again.
  MacLink relaunched(std::make_unique<FakeDnsSd>(network_), kOwnHost);
  relaunched.start(heartbeat_, QDateTime::currentDateTimeUtc());
  settle();
  ASSERT_TRUE(relaunched.invitation());
  EXPECT_EQ(relaunched.invitation()->event, QStringLiteral("Gala"));
}

// Answering the invitation ends the prompt only: the central's shoot stays known to the set-up's project step, the
// linked central's first, and a central computer knows none.
TEST_F(MacLinkTest, TheCentralsShootStaysKnownOnceItsInvitationIsAnswered) {
  startLink();
  put("Régie A", {"role=central", "host=a.local", "event=Gala"});
  put("Régie B", {"role=central", "host=b.local", "event=Salon"});
  put("Poste", {"role=poste", "host=p.local"});
  settle();
  link_->answerInvitation(QStringLiteral("Gala"));
  link_->answerInvitation(QStringLiteral("Salon"));
  // Both events are answered, so no prompt remains, while centralShoot() below still gives the
  // first central's event.
  EXPECT_FALSE(link_->invitation());
  ASSERT_TRUE(link_->centralShoot());
  EXPECT_EQ(link_->centralShoot()->event, QStringLiteral("Gala"));

  MacLink::Codes codes;
  // Codes are stored by host. Holding one for b.local puts "Régie B" ahead of "Régie A", which
  // wins by name when neither is linked.
  codes.peers.insert(QStringLiteral("b.local"), QStringLiteral("ABCDEFGHJK"));
  link_->setCodes(codes);
  ASSERT_TRUE(link_->centralShoot());
  EXPECT_EQ(link_->centralShoot()->event, QStringLiteral("Salon")) << "the central this computer is linked to";

  MacLink::Situation central;
  // The event role alone makes this computer central, as no event runs here.
  central.eventRoleCentral = true;
  link_->setSituation(central);
  EXPECT_FALSE(link_->centralShoot());
}

// The central announces its receipt key; a station takes the key of the central it holds a code for, never one
// announced by a computer it did not link, nor a station's.
TEST_F(MacLinkTest, TheReceiptKeyComesFromTheLinkedCentralsAnnouncement) {
  // 32 bytes make 44 base64 characters, so the whole entry takes 48 bytes and fits its length
  // byte.
  const QByteArray real = "cle=" + QByteArray(32, '\x11').toBase64();
  const QByteArray other = "cle=" + QByteArray(32, '\x22').toBase64();
  startLink();
  put("Régie", {"role=central", "host=regie.local", "event=Gala", real});
  put("Intrus", {"role=central", "host=intrus.local", "event=Gala", other});
  put("Poste", {"role=poste", "host=p.local", other});
  settle();
  // The answer has three states: no value when nothing is linked, an empty string when a link
  // exists but no linked central announces a key, and otherwise the key. Callers must not treat
  // the first two alike.
  EXPECT_FALSE(link_->linkedCentralKey()) << "nothing linked: no key, nor the word that one is awaited";
  MacLink::Codes codes;
  // The linked computer does announce a key, but as a poste, so its key is not taken.
  codes.peers = {{QStringLiteral("p.local"), QStringLiteral("ABCDEFGHJK")}};
  link_->setCodes(codes);
  EXPECT_EQ(link_->linkedCentralKey(), QString()) << "linked, but to no central announcing a key";
  // Now two linked computers and one unlinked central announce keys; only "Régie" is both linked
  // and central.
  codes.peers.insert(QStringLiteral("regie.local"), QStringLiteral("ABCDEFGHJK"));
  link_->setCodes(codes);
  EXPECT_EQ(link_->linkedCentralKey(), QString::fromLatin1(QByteArray(32, '\x11').toBase64()));

  // This computer announces its own key only as the central one.
  const QString own = QString::fromLatin1(QByteArray(32, '\x33').toBase64());
  link_->setReceiptKey(own);
  MacLink::Situation s;
  s.editorName = QStringLiteral("Camille");
  link_->setSituation(s);
  // Setting the situation is followed by a tick, which brings the announcement up to date before
  // it is read back.
  link_->tick();
  settle();
  EXPECT_TRUE(Announcement::receiptKeyOf(link_->advertised()).isEmpty());
  s.studioMode = true;
  link_->setSituation(s);
  link_->tick();
  settle();
  EXPECT_EQ(Announcement::receiptKeyOf(link_->advertised()), own);
}

TEST_F(MacLinkTest, TheAnnouncementIsMadeOnceAndAgainOnlyWhenItChanges) {
  MacLink::Situation s;
  s.editorName = QStringLiteral("Camille");
  s.studioMode = true;
  s.eventRuns = true;
  s.eventRoleCentral = true;
  s.eventName = QStringLiteral("Gala");
  s.appShares = {QStringLiteral("Vantel-Reseau"), QStringLiteral("SSD|Rouge")};
  link_->setSituation(s);
  startLink();
  ASSERT_EQ(heartbeat_.jobs().size(), 1);
  EXPECT_EQ(heartbeat_.jobs().first().name, MacLink::jobName());
  EXPECT_EQ(heartbeat_.jobs().first().every, 10.0);
  // The situation was set before the start, so the first announcement is already complete and no
  // second one is needed.
  EXPECT_EQ(dnsSd_->announces(), 1);
  // A bar separates shares in the record, yet "SSD|Rouge" must come back as one share, so a bar
  // inside a name has to survive writing and reading.
  EXPECT_EQ(Announcement::fromTxt(network_.entries().first().txt),
            (Announcement{"central", kOwnHost, {"Vantel-Reseau", "SSD|Rouge"}, "Gala"}));
  EXPECT_EQ(dnsSd_->announcedName(), QStringLiteral("Camille"));

  // What the refresh writes again unchanged notifies nobody.
  QSignalSpy situation(link_.get(), &MacLink::situationChanged);
  QSignalSpy sharing(link_.get(), &MacLink::sharingChanged);
  QSignalSpy shares(link_.get(), &MacLink::mySharesChanged);
  // The first pass may notify, the second repeats the same values and must not. Hence two sharing
  // signals, one for file sharing and one for the account, and a single one for the shares.
  for (int i = 0; i < 2; ++i) {
    link_->setSituation(s);
    link_->setFileSharingOn(true);
    link_->setAccountReady(true);
    link_->setMyShares({{QStringLiteral("Vantel-Reseau"), QStringLiteral("/srv/Vantel-Reseau")}});
    link_->refresh();
  }
  EXPECT_EQ(dnsSd_->announces(), 1);
  EXPECT_TRUE(situation.isEmpty());
  EXPECT_EQ(sharing.size(), 2);
  EXPECT_EQ(shares.size(), 1);

  // A poste announces no event, even one it runs.
  s.eventRoleCentral = false;
  // The event still runs and studio mode is still on, but the event role decides, so the role
  // turns to poste and the event name leaves the record.
  link_->setSituation(s);
  link_->refresh();
  EXPECT_EQ(dnsSd_->announces(), 2);
  EXPECT_EQ(Announcement::fromTxt(network_.entries().first().txt)->event, QString());
  EXPECT_EQ(Announcement::fromTxt(network_.entries().first().txt)->role, QStringLiteral("poste"));

  // No daemon: nothing is remembered, the next refresh announces again.
  s.appShares.clear();
  // The shares are changed first, so that there is something new to announce when the daemon
  // fails.
  link_->setSituation(s);
  dnsSd_->setDown(true);
  link_->refresh();
  EXPECT_TRUE(link_->advertised().isEmpty());
  dnsSd_->setDown(false);
  link_->refresh();
  // The failed attempt is not counted. Had it been remembered as sent, the last refresh would have
  // seen no change and the count would stay at 2.
  EXPECT_EQ(dnsSd_->announces(), 3);
  EXPECT_TRUE(Announcement::fromTxt(network_.entries().first().txt)->shares.isEmpty());
}

TEST_F(MacLinkTest, TwoComputersSeeEachOther) {
  MacLink::Situation s;
  s.editorName = QStringLiteral("Camille");
  s.appShares = {QStringLiteral("Vantel-Reseau")};
  link_->setSituation(s);
  // Both links use the same network and heartbeat but different own hosts, so each leaves itself
  // out and lists the other.
  MacLink other(std::make_unique<FakeDnsSd>(network_), QStringLiteral("regie.local"));
  MacLink::Situation central;
  central.editorName = QStringLiteral("Régie");
  central.studioMode = true;
  other.setSituation(central);
  startLink();
  other.start(heartbeat_, QDateTime::currentDateTimeUtc());
  settle();
  ASSERT_EQ(link_->bonjourPeers().size(), 1);
  EXPECT_EQ(link_->bonjourPeers().first(), (MacLink::Peer{"Régie", "central", "regie.local", {}, {}}));
  ASSERT_EQ(other.bonjourPeers().size(), 1);
  EXPECT_EQ(other.bonjourPeers().first(), (MacLink::Peer{"Camille", "poste", kOwnHost, {"Vantel-Reseau"}, {}}));
}

TEST_F(MacLinkTest, ThisComputersCodeGoesOnlyToComputersTheUserLinked) {
  const QString own = QStringLiteral("ABCDEFGHJK");
  const MacLink::Peer announced{"Inconnu", "central", "inconnu.local", {"Vantel-Reseau"}, {}};
  const MacLink::Peer linked{"Régie", "central", "regie.local", {"Vantel-Reseau"}, {}};
  const MacLink::Peer typed = remote(QStringLiteral("10.0.0.9"));
  // This computer's own code comes first, then the codes stored by host. "regie.local" was linked
  // with that very code, the second address with a different one.
  link_->setCodes({own, {{"regie.local", own}, {"10.0.0.8", QStringLiteral("ZYXWVUTSRQ")}, {"vieux.local", "482193"}}});
  EXPECT_EQ(link_->codeFor(linked), own);
  EXPECT_EQ(link_->codeFor(announced), std::nullopt) << "never the own code to whoever announces";
  EXPECT_EQ(link_->codeFor(typed), std::nullopt) << "nor to an address nobody confirmed";
  EXPECT_EQ(link_->codeFor(remote(QStringLiteral("10.0.0.8"))), QStringLiteral("ZYXWVUTSRQ"));
  EXPECT_EQ(link_->codeFor(MacLink::Peer{"Vieux", "poste", "vieux.local", {}, {}}), std::nullopt)
      << "a stored legacy code is no code to present";
}

// The valid code stored for the most hosts wins, and its hosts are returned with it. On a tie the
// first host in case-sensitive order decides: p.local comes before q.local and r.local, so its
// code is chosen.
TEST(MacLinkOwnCode, TheCodeOfferedAsThisComputersOwnFollowsAStableRule) {
  const QString a = QStringLiteral("AAAAABBBBB"), b = QStringLiteral("CCCCCDDDDD"), c = QStringLiteral("EEEEEFFFFF");
  struct Case {
    const char* what;
    QMap<QString, QString> peers;
    std::optional<MacLink::OwnCodeChoice> expected;
  };
  const Case cases[] = {
      {"nothing stored", {}, std::nullopt},
      {"only codes that are not valid", {{"x.local", "482193"}, {"y.local", ""}}, std::nullopt},
      {"one", {{"x.local", b}}, MacLink::OwnCodeChoice{b, {"x.local"}}},
      {"the most hosts",
       {{"a.local", a}, {"m.local", b}, {"z.local", b}},
       MacLink::OwnCodeChoice{b, {"m.local", "z.local"}}},
      {"a tie goes to the first host",
       {{"q.local", a}, {"p.local", c}, {"r.local", b}},
       MacLink::OwnCodeChoice{c, {"p.local"}}},
      {"case-sensitive host order", {{"b.local", a}, {"B.local", b}}, MacLink::OwnCodeChoice{b, {"B.local"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(MacLink::chooseOwnCode(k.peers), k.expected);
  }

  FakeDnsSdNetwork network;
  MacLink link(std::make_unique<FakeDnsSd>(network), kOwnHost);
  link.setCodes({QString(), {{"m.local", b}, {"z.local", b}, {"a.local", a}}});
  EXPECT_EQ(link.proposedOwnCode(), (MacLink::OwnCodeChoice{b, {"m.local", "z.local"}}));
  EXPECT_EQ(link.codes().pairing, QString()) << "offered, never taken";
  link.setCodes({QStringLiteral("482193"), {{"m.local", b}}});
  EXPECT_TRUE(link.proposedOwnCode()) << "a legacy code of its own is to be replaced";
  // With a valid code of its own, this computer is offered nothing, whatever the hosts hold.
  link.setCodes({c, {{"m.local", b}}});
  EXPECT_EQ(link.proposedOwnCode(), std::nullopt);
}

// This computer announces the tag of its identity, never the identity; the tags the others announce make the crew
// the station files are checked against, kept while a computer is gone a moment, and none is told while no one
// announces a tag (older versions) or while a computer linked by address, which announces nothing, is listed.
TEST_F(MacLinkTest, TheCrewIsTheComputersThatAnnouncedTheirTags) {
  AppSettings settings;
  MacLink::Hooks hooks;
  // The hook hands out the test's own settings object, so the host added at the end is seen
  // without setting the hooks again.
  hooks.settings = [&]() -> const AppSettings& { return settings; };
  hooks.machineId = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
  link_->setHooks(hooks);
  startLink();
  const QByteArray ours = network_.entries().first().txt;
  EXPECT_EQ(Announcement::machineOf(ours),
            Announcement::machineTag(QStringLiteral("0123456789abcdef0123456789abcdef")));
  EXPECT_FALSE(ours.contains("0123456789abcdef0123456789abcdef"));

  put("Ancien", {"role=poste", "host=ancien.local"});
  link_->refresh();
  settle();
  EXPECT_EQ(link_->crewMachines(), std::nullopt) << "no tag announced";
  put("Montage A", {"role=poste", "host=a.local", "machine=aaaa"});
  put("Montage B", {"role=poste", "host=b.local", "machine=bbbb"});
  link_->refresh();
  settle();
  // "Ancien" has no tag and simply adds nothing: one tagged computer is enough for a crew to be
  // told. This computer's own tag is not in the set.
  EXPECT_EQ(link_->crewMachines(), (QSet<QString>{QStringLiteral("aaaa"), QStringLiteral("bbbb")}));
  network_.drop(QStringLiteral("Montage B"));
  link_->refresh();
  settle();
  // Confirms that the computer has really left the list, so that its tag below can only come from
  // memory.
  ASSERT_EQ(names(), (QStringList{QStringLiteral("Ancien"), QStringLiteral("Montage A")}));
  EXPECT_EQ(link_->crewMachines(), (QSet<QString>{QStringLiteral("aaaa"), QStringLiteral("bbbb")}));
  settings.manualHosts = {QStringLiteral("loin.tailnet.ts.net")};
  EXPECT_EQ(link_->crewMachines(), std::nullopt) << "a computer linked by address";
}
