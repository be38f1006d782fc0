// The link panel: the action rows for each state of this computer, the shares and the other computers, and what
// its buttons ask of the linking, clicked on the real rows.
#include "app/screens/linking/mac_link_panel.h"
#include "app/state/settings_writer.h"
#include "app/screens/linking/tests/link_screen_fixture.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/settings_row.h"
#include "common/platform_words.h"
#include "core/linking/team_codes.h"

#include <QLabel>
#include <QMessageBox>
#include <QSettings>

namespace {

using Kind = MacLinkPanel::Action::Kind;
// Ten characters, which the labels show in two halves as ABCDE-FGHJK. The tests set it against
// "123456", the older six-digit form that is to be replaced.
const QString kCode = QStringLiteral("ABCDEFGHJK");

// Expected texts go through PlatformWords like this, so that a comparison holds with whatever
// words that function gives on the platform the tests run on.
QString words(const char* text) { return PlatformWords::apply(QString::fromUtf8(text)); }

// Gives the tests two ways to look: kinds() asks the panel's static rule without building a
// widget, while rows() and buttonOf() search the rows of a panel really shown.
class MacLinkPanelTest : public LinkScreenTest {
 protected:
  // The state as a refresh would leave it.
  void state(std::optional<bool> smb, bool account, const QString& code) {
    link->setFileSharingOn(smb);
    link->setAccountReady(account);
    setCodes(code);
  }
  // The kinds come back in the order of the rows, so comparing with an expected list checks the
  // order too. The link, the settings and the mounted volumes are read at the call: change them
  // first, then ask.
  QList<Kind> kinds(const std::optional<QString>& workUUID = std::nullopt) {
    QList<Kind> out;
    for (const MacLinkPanel::Action& a : MacLinkPanel::actions(*link, bench.record(), bench.mounted(), workUUID))
      out << a.kind;
    return out;
  }
  // Searched again at each call, so that a wait on it sees the rows as they are at that moment,
  // after a refresh has changed them.
  QList<SettingsRow*> rows(MacLinkPanel& panel, const QString& name) {
    QList<SettingsRow*> out;
    for (SettingsRow* r : panel.group()->findChildren<SettingsRow*>())
      if (r->objectName() == name) out << r;
    return out;
  }
  // Null for a missing row and also for a row without a button. The second is how a linked
  // computer shows, and click() turns an unexpected null into a test failure.
  QPushButton* buttonOf(SettingsRow* row) { return row ? row->findChild<QPushButton*>() : nullptr; }
};

}  // namespace

TEST_F(MacLinkPanelTest, TheActionRowsFollowThisComputersState) {
  const QString exchange = QDir::home().filePath(QStringLiteral("Vantel-Reseau"));
  // Two volumes carry the identifier w-1, one has a "net:" identifier and one will have no folder.
  // Of the four, the first w-1 alone gives a share row.
  QList<VolumeIdentity> mounted = {
      volume(QStringLiteral("w-1"), QStringLiteral("TRAVAIL"), QStringLiteral("/srv/TRAVAIL")),
      volume(QStringLiteral("w-1"), QStringLiteral("AUTRE"), QStringLiteral("/media/u/AUTRE")),
      volume(QStringLiteral("net:h/N"), QStringLiteral("N"), QStringLiteral("/run/user/1/gvfs/N")),
      volume(QStringLiteral("nr"), QStringLiteral("SANS"), QString())};
  // volume() always fills the root path, here with an empty text. The reset removes the value
  // itself, which makes "nr" a mounted volume with no folder known.
  mounted[3].rootPath.reset();
  bench.setMounted(mounted);
  const std::optional<QString> w = QStringLiteral("w-1");
  struct Case {
    const char* what;
    std::optional<bool> smb;
    bool account;
    QString code;
    bool central;
    std::optional<QString> work;
    QList<Kind> expected;
  };
  // The share row depends on file sharing, not on the account: "no account" has sharing on and
  // keeps shareWork beside open, while "sharing off" has the account and gives open alone. Sharing
  // not yet known counts as off. For "valid code, central", the code gives newCode, the central
  // role adds prepare, and w-1 being mounted adds shareWork, in that order.
  const Case cases[] = {
      {"before the first refresh", std::nullopt, true, kCode, false, w, {Kind::open}},
      {"sharing off", false, true, kCode, true, w, {Kind::open}},
      {"no account", true, false, kCode, false, w, {Kind::open, Kind::shareWork}},
      {"valid code, station", true, true, kCode, false, w, {Kind::newCode, Kind::shareWork}},
      {"valid code, central", true, true, kCode, true, w, {Kind::newCode, Kind::prepare, Kind::shareWork}},
      {"legacy code, central", true, true, QStringLiteral("123456"), true, std::nullopt, {Kind::newCode}},
      {"empty code", true, true, QString(), false, std::nullopt, {Kind::open}},
      {"work disk unknown", true, true, kCode, false, QStringLiteral("zz"), {Kind::newCode}},
      {"work disk on the network", true, true, kCode, false, QStringLiteral("net:h/N"), {Kind::newCode}},
      {"work disk without a folder", true, true, kCode, false, QStringLiteral("nr"), {Kind::newCode}},
  };
  // The cases share one link, so each round sets sharing, account, code and role again; a value
  // left out would come from the case before.
  for (const Case& c : cases) {
    state(c.smb, c.account, c.code);
    link->setSituation({QStringLiteral("Moi"), false, false, QString(), c.central, {}});
    EXPECT_EQ(kinds(c.work), c.expected) << c.what;
  }
  // The first volume of that identifier is the one offered, outside any mount root too.
  state(true, true, kCode);
  link->setSituation({QStringLiteral("Moi"), false, false, QString(), false, {}});
  const QList<MacLinkPanel::Action> acts = MacLinkPanel::actions(*link, bench.record(), bench.mounted(), w);
  // Asserted, not just expected, because the lines below index both actions.
  ASSERT_EQ(acts.size(), 2);
  EXPECT_EQ(acts[0].label, words("Code de ce Mac : ABCDE-FGHJK (à taper sur les autres Mac)"));
  EXPECT_EQ(acts[0].button, QStringLiteral("Nouveau code"));
  EXPECT_EQ(acts[1].label, QStringLiteral("Partager TRAVAIL"));
  EXPECT_EQ(acts[1].path, QStringLiteral("/srv/TRAVAIL"));

  // On the central computer, the prepare row goes once the exchange folder is shared and is the inventory.
  link->setSituation({QStringLiteral("Moi"), false, false, QString(), true, {}});
  link->setMyShares(
      {{QStringLiteral("Vantel-Reseau"), exchange}, {QStringLiteral("TRAVAIL"), QStringLiteral("/srv/TRAVAIL")}});
  // TRAVAIL is among the shares now, so its row is gone. Prepare stays: the exchange folder is
  // shared, but the settings do not name it as the inventory yet.
  EXPECT_EQ(kinds(w), (QList<Kind>{Kind::newCode, Kind::prepare}));
  bench.changeSettings([&](AppSettings& s) { s.sharedIndexFolder = exchange; });
  EXPECT_EQ(kinds(w), QList<Kind>{Kind::newCode});
  // A six-digit code gives the same kind, newCode, as a valid one. The label is what tells the
  // user why to change it.
  state(true, true, QStringLiteral("123456"));
  EXPECT_EQ(MacLinkPanel::actions(*link, bench.record(), bench.mounted(), w)[0].label,
            words("Ancien code à 6 chiffres, trop facile à deviner : crée un code de 10 caractères (à retaper sur "
                  "les autres Mac)"));
}

TEST_F(MacLinkPanelTest, RowsSharesAndComputersDriveTheLinking) {
  bench.setMounted({volume(QStringLiteral("w-1"), QStringLiteral("TRAVAIL"), QStringLiteral("/media/u/TRAVAIL"))});
  MacLinkPanel panel(bench.parts(), *link, QStringLiteral("w-1"));
  panel.resize(640, 400);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  EXPECT_EQ(panel.group()->title()->text(), words("Connexion des Mac"));
  EXPECT_EQ(panel.group()->footer(), nullptr);
  // The fake system starts with sharing off and no account, so opening is the one thing offered,
  // even with the work disk mounted.
  ASSERT_EQ(rows(panel, QStringLiteral("actionRow")).size(), 1);
  // The one row is the last of the group: no divider under it.
  EXPECT_EQ(rows(panel, QStringLiteral("actionRow"))[0]->divider(), nullptr);
  EXPECT_EQ(rows(panel, QStringLiteral("actionRow"))[0]->label()->text(),
            words("Ouvrir ce Mac aux autres (ton mot de passe sera demandé une fois)"));

  // "Ouvrir" opens this computer; its work disk is the one shared.
  click(buttonOf(rows(panel, QStringLiteral("actionRow"))[0]));
  // The helper's run records the request, and it may do so after the click has returned, hence the
  // wait. taken() copies the list under the fake's lock.
  ASSERT_TRUE(settle([&] { return system->taken().size() == 1; }));
  EXPECT_EQ(system->taken()[0].kind, LinkSystem::AdminRequest::Kind::open);
  // A request lists its shares as (folder, name), the reverse of the (name, folder) pairs the fake
  // keeps in points.
  const QList<QPair<QString, QString>> travail{{QStringLiteral("/media/u/TRAVAIL"), QStringLiteral("TRAVAIL")}};
  EXPECT_EQ(system->taken()[0].shares, travail);
  // The outcome and the refresh that follows: the code row, the share row, the message as footer.
  ASSERT_TRUE(settle([&] {
    // The footer and the rows are waited for together, since the lines below read them all.
    // value(0) gives a default action on an empty list, where an index would be out of range.
    return !rows(panel, QStringLiteral("shareRow")).isEmpty() && panel.group()->footer() &&
           panel.shownActions().value(0).kind == Kind::newCode;
  }));
  // The opening made this code. It is kept here because the peer's code must equal it further down
  // for the two computers to count as linked.
  const QString code = link->codes().pairing;
  EXPECT_TRUE(panel.group()->footer()->text().contains(TeamCodes::pretty(code)));
  EXPECT_EQ(rows(panel, QStringLiteral("shareRow"))[0]->label()->text(), QStringLiteral("« TRAVAIL » est partagé"));

  // A new code is asked once more first; keeping it changes nothing.
  click(buttonOf(rows(panel, QStringLiteral("actionRow"))[0]));
  ASSERT_NE(panel.confirmation(), nullptr);
  click(panel.confirmation()->findChild<QPushButton*>(QStringLiteral("keepCode")));
  turn();
  // Still the one request of the opening. The turn before it lets queued events run, so a request
  // wrongly sent by "keepCode" has a chance to show.
  EXPECT_EQ(system->taken().size(), 1);

  // The other computers: "Relier" asks for a code nobody gave; a busy link shuts every "Relier".
  const MacLink::Peer alpha{QStringLiteral("Alpha"), QString(), QStringLiteral("alpha.local"), {}, {}};
  const MacLink::Peer regie{QStringLiteral("Régie"), QStringLiteral("central"), QStringLiteral("regie.local"), {}, {}};
  link->setRemotePeers({regie, alpha});
  // The rows keep the order given to setRemotePeers, Régie then Alpha. Alpha has an empty role and
  // is shown as an editing station.
  ASSERT_TRUE(settle([&] { return rows(panel, QStringLiteral("peerRow")).size() == 2; }));
  QList<SettingsRow*> peers = rows(panel, QStringLiteral("peerRow"));
  EXPECT_EQ(peers[0]->label()->text(), QStringLiteral("Régie · Ordinateur central"));
  EXPECT_EQ(peers[1]->label()->text(), QStringLiteral("Alpha · poste de montage"));
  EXPECT_NE(peers[0]->divider(), nullptr);
  EXPECT_EQ(peers[1]->divider(), nullptr);
  // The share row was followed by nothing before; with computers listed under it, it now needs its
  // divider.
  EXPECT_NE(rows(panel, QStringLiteral("shareRow"))[0]->divider(), nullptr);
  click(buttonOf(peers[1]));
  ASSERT_TRUE(link->askingCode().has_value());
  EXPECT_EQ(link->askingCode()->name, QStringLiteral("Alpha"));
  link->setBusy(true);
  // The rows are looked up anew inside the wait, as the list in peers was taken before the link
  // became busy.
  ASSERT_TRUE(settle([&] { return !buttonOf(rows(panel, QStringLiteral("peerRow"))[0])->isEnabled(); }));
  EXPECT_FALSE(buttonOf(rows(panel, QStringLiteral("peerRow"))[1])->isEnabled());
  link->setBusy(false);

  // The codes agree with the central computer: "Relié", no button.
  setCodes(code, {{regie.host, code}});
  // Peer codes are kept by host, not by name: "regie.local" now holds the same code as this
  // computer's own, and that takes the button away.
  ASSERT_TRUE(settle([&] { return buttonOf(rows(panel, QStringLiteral("peerRow"))[0]) == nullptr; }));
  EXPECT_NE(rows(panel, QStringLiteral("peerRow"))[0]->findChild<QWidget*>(QStringLiteral("peerLinked")), nullptr);

  // "Ne plus partager" stops that share.
  click(buttonOf(rows(panel, QStringLiteral("shareRow"))[0]));
  ASSERT_TRUE(settle([&] { return system->taken().size() == 2; }));
  // The second request, after the opening. It carries the share's name, which is what the fake
  // removes from its points by.
  EXPECT_EQ(system->taken()[1].kind, LinkSystem::AdminRequest::Kind::unshare);
  EXPECT_EQ(system->taken()[1].name, QStringLiteral("TRAVAIL"));
  shot(&panel, QStringLiteral("mac-link-panel"));
}

TEST_F(MacLinkPanelTest, TheSetUpSectionKeepsTheUsersChoiceOfTheFullList) {
  // Written before the section is built, so that it opens on the full list with its way back to
  // the assistant.
  SettingsWriter::set(MacLinkSection::detailsKey(), true);
  bench.setMounted({volume(QStringLiteral("w-1"), QStringLiteral("TRAVAIL"), QStringLiteral("/media/u/TRAVAIL"))});
  link->setFileSharingOn(true);
  std::optional<QString> chosen;
  // The section is given a function, not a value, so it can read the form's disk again later.
  // Changing chosen tells it nothing by itself: workChanged() has to follow.
  MacLinkSection section({bench.parts(), *link, {}}, [&] { return chosen; });
  section.resize(640, 400);
  section.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
  ASSERT_NE(section.panel(), nullptr);
  ASSERT_NE(section.backButton(), nullptr);
  EXPECT_EQ(section.backButton()->text(), QStringLiteral("Revenir à l'assistant"));
  // The form's work disk is the one the panel offers to share.
  EXPECT_EQ(section.panel()->shownActions().size(), 1);
  chosen = QStringLiteral("w-1");
  section.workChanged();
  // With no code set the first action is still the opening; the share row comes second, allowed by
  // file sharing being on.
  ASSERT_EQ(section.panel()->shownActions().size(), 2);
  EXPECT_EQ(section.panel()->shownActions()[1].label, QStringLiteral("Partager TRAVAIL"));

  click(section.backButton());
  ASSERT_TRUE(settle([&] { return section.backButton() == nullptr; }));
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_FALSE(QSettings().value(MacLinkSection::detailsKey()).toBool());
}

// With another disk of the work disk's name plugged, its share row says which of the two it shares; the share
// itself keeps the disk's name, which the other computers see.
TEST_F(MacLinkPanelTest, TheShareRowSaysWhichOfTwoDisksOfOneNameItShares) {
  const VolumeIdentity work =
      volume(QStringLiteral("3f2a91c0-1111"), QStringLiteral("TRAVAIL"), QStringLiteral("/media/u/TRAVAIL"));
  // The same name in another case: "travail" against "TRAVAIL" must count as a clash, so the names
  // are compared without regard to case.
  const VolumeIdentity twin =
      volume(QStringLiteral("77d0e5b2-2222"), QStringLiteral("travail"), QStringLiteral("/media/u/travail"));
  const VolumeIdentity other =
      volume(QStringLiteral("9c01d2e4-3333"), QStringLiteral("AUTRE"), QStringLiteral("/media/u/AUTRE"));
  state(true, true, kCode);
  link->setSituation({QStringLiteral("Moi"), false, false, QString(), false, {}});
  bench.setMounted({work});
  MacLinkPanel panel(bench.parts(), *link, work.uuid);
  panel.resize(640, 400);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  // One panel goes through all three lists, so its row has to follow the volumes as they change.
  // In the last, the label gains "3f2a", the first four characters of the identifier
  // 3f2a91c0-1111.
  const struct {
    const char* what;
    QList<VolumeIdentity> mounted;
    QString label;
  } cases[] = {
      {"alone", {work}, "Partager TRAVAIL"},
      {"beside another disk", {work, other}, "Partager TRAVAIL"},
      {"beside a disk of its name", {other, work, twin}, "Partager TRAVAIL · 3f2a"},
  };
  SettingsRow* row = nullptr;
  for (const auto& c : cases) {
    bench.setMounted(c.mounted);
    // The code row is an actionRow too, so the share row is told apart by the text of its button.
    const auto shareRow = [&]() -> SettingsRow* {
      for (SettingsRow* r : rows(panel, QStringLiteral("actionRow")))
        if (buttonOf(r) && buttonOf(r)->text() == QStringLiteral("Partager")) return r;
      return nullptr;
    };
    // The condition also stores the row it found, so that after the wait row points to the one
    // just matched, for the message here and for the click after the loop.
    EXPECT_TRUE(settle([&] { return (row = shareRow()) && row->label()->text() == c.label; }, 60'000))
        << c.what << ": " << (row ? row->label()->text().toStdString() : "no share row");
  }
  ASSERT_NE(row, nullptr);
  click(buttonOf(row));
  ASSERT_TRUE(settle([&] { return system->taken().size() == 1; }, 60'000));
  EXPECT_EQ(system->taken()[0].kind, LinkSystem::AdminRequest::Kind::share);
  // The label shown at the click was "Partager TRAVAIL · 3f2a", yet the share is named plain
  // TRAVAIL.
  EXPECT_EQ(system->taken()[0].shares,
            (QList<QPair<QString, QString>>{{QStringLiteral("/media/u/TRAVAIL"), QStringLiteral("TRAVAIL")}}));
}
