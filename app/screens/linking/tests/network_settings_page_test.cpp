// The network settings page and its advanced options, driven by clicks over a linking on a fake network and a
// fake system: the code shown or the opening offered, a code kept for others only proposed, the computers found,
// the shared disks, the inventory and the addresses.
#include "app/screens/linking/advanced_network_settings.h"
#include "app/state/settings_writer.h"
#include "app/screens/linking/network_settings_page.h"
#include "app/screens/linking/team_code_view.h"
#include "app/screens/linking/tests/link_screen_fixture.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"
#include "core/linking/team_codes.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCode = QStringLiteral("ABCDEFGHJK");
// A second valid code that differs from kCode, for the case where the other computers do not agree
// on one.
const QString kOther = QStringLiteral("ZYXWVUTSRQ");

QString words(const char* text) { return PlatformWords::apply(QString::fromUtf8(text)); }

// Holds one page at a time inside a scroll area, with services that count their calls. The page
// has two owners, its unique_ptr and its parent widget, so open() and the destructor both take it
// out of its parent before anything is deleted.
class NetworkPageTest : public LinkScreenTest {
 protected:
  // Builds the page anew on each call, over the same link and settings. A reference from an
  // earlier call is dead after the next one; use page, or the new result.
  NetworkSettingsPage& open(NetworkSettingsPage::Part part = NetworkSettingsPage::Part::postes) {
    NetworkSettingsPage::Services services;
    // The services read the fixture's members when called, so a test can change work or
    // sharingIndex after the page is built.
    services.workDisk = [this] { return work; };
    services.sharingIndex = [this] { return sharingIndex; };
    services.shareIndex = [this] { ++shareIndexCalls; };
    services.openSync = [this] { ++syncOpened; };
    // The old page goes before the scroll area that held it. Left inside, it would be deleted with
    // its holder, and page would then delete it a second time.
    if (page) page->setParent(nullptr);
    page.reset();
    page = std::make_unique<NetworkSettingsPage>(bench.parts(), *link, chooser, services, part);
    // Held as the settings window holds its pages.
    scroll = std::make_unique<QScrollArea>();
    scroll->setWidgetResizable(true);
    scroll->resize(680, 900);
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(20, 20, 20, 32);
    // The layout makes holder the parent of the page, and setWidget below hands holder to the
    // scroll area: this is where the second owner comes from.
    column->addWidget(page.get());
    scroll->setWidget(holder);
    scroll->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(scroll.get()));
    // The page's own refresh on appearing reads the fake system once.
    EXPECT_TRUE(settle([&] { return link->fileSharingOn().has_value(); }));
    turn();
    return *page;
  }
  // Members are destroyed in reverse order, so scroll goes before page. Without this step the
  // scroll area would delete the page as its child, and page would then delete it again.
  ~NetworkPageTest() override {
    if (page) page->setParent(nullptr);
  }
  // Every such button reads alike, so it is found by its accessible name, such as "Relier Alpha".
  // Null means that the computer is not listed or has no button, as when it is already linked.
  QPushButton* relierOf(const QString& name) {
    for (QWidget* row : page->peerRows())
      for (auto* b : row->findChildren<QPushButton*>())
        if (b->accessibleName() == QStringLiteral("Relier ") + name) return b;
    return nullptr;
  }

  std::unique_ptr<NetworkSettingsPage> page;
  std::unique_ptr<QScrollArea> scroll;
  bool sharingIndex = false;
  int shareIndexCalls = 0;
  int syncOpened = 0;
};

}  // namespace

TEST(TeamCodeBoxes, OneBoxACharacterAndTheWiderGapBeforeTheSecondHalf) {
  struct Case {
    const char* code;
    int gapBefore;  // -1: no box at all
  };
  // gapBefore is the index of the first box of the second half, the length divided by two and
  // rounded down: 10 gives 5, 9 gives 4, 6 gives 3. So an odd code has its longer half last.
  const Case cases[] = {{"ABCDEFGHJK", 5}, {"ABCDEFGHJ", 4}, {"123456", 3}, {"", -1}};
  for (const Case& c : cases) {
    const QString code = QString::fromUtf8(c.code);
    TeamCode view(code);
    view.resize(600, 80);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Asserted because the loop indexes the boxes by the characters of the code. The empty code
    // has no box and skips the loop.
    ASSERT_EQ(view.boxes().size(), code.size()) << c.code;
    for (int i = 0; i < code.size(); ++i) {
      QLabel* box = view.boxes()[i];
      EXPECT_EQ(box->text(), code.mid(i, 1)) << c.code;
      EXPECT_EQ(box->size(), QSize(TeamCode::boxWidth, TeamCode::boxHeight)) << c.code;
      EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse) << c.code;
      if (i == 0) continue;
      // Measured on screen: 6 between boxes, 16 before the second half.
      const int gap = box->x() - view.boxes()[i - 1]->geometry().right() - 1;
      // QRect::right() is the last pixel inside the box, hence the 1 taken off above. A box 40
      // wide at 0 ends at 39, so a neighbour at 46 gives 46 - 39 - 1 = 6.
      EXPECT_EQ(gap, i == c.gapBefore ? 16 : 6) << c.code << " box " << i;
    }
    EXPECT_EQ(view.accessibleName(), TeamCodes::pretty(code)) << c.code;
  }
}

TEST_F(NetworkPageTest, AnOpenComputerShowsItsCodeInBoxesAndCopiesIt) {
  // Sharing, the account and a valid code are together what makes the page count as open. They are
  // set before open(), since the page reads the system as it appears.
  system->smb = true;
  system->account = true;
  setCodes(kCode);
  NetworkSettingsPage& p = open();
  ASSERT_TRUE(p.open());
  EXPECT_TRUE(p.teamCode()->isVisible());
  EXPECT_EQ(p.teamCode()->code(), kCode);
  ASSERT_EQ(p.teamCode()->boxes().size(), 10);
  EXPECT_FALSE(p.openButton()->isVisible());
  EXPECT_EQ(p.codeLine()->text(), words("Ce code relie les Mac de l'équipe : à taper une fois sur chaque autre Mac."));
  EXPECT_EQ(p.copyButton()->text(), QStringLiteral("Copier"));
  shot(scroll.get(), QStringLiteral("network-code-boxes"));

  // Other text goes in first, so that the check below cannot pass on a code left in the clipboard
  // earlier.
  QApplication::clipboard()->setText(QStringLiteral("autre chose"));
  click(p.copyButton());
  // The clipboard gets the bare ten characters, without the hyphen of the displayed form.
  EXPECT_EQ(QApplication::clipboard()->text(), kCode);
  EXPECT_EQ(p.copyButton()->text(), QStringLiteral("Copié"));
  // Copying again leaves the same code and the same word.
  click(p.copyButton());
  EXPECT_EQ(QApplication::clipboard()->text(), kCode);
  EXPECT_EQ(p.copyButton()->text(), QStringLiteral("Copié"));
  // Built anew, the page offers the copy again.
  open();
  // Read through page, since p refers to the page that open() has just destroyed.
  EXPECT_EQ(page->copyButton()->text(), QStringLiteral("Copier"));
}

TEST_F(NetworkPageTest, WhatKeepsThisComputerClosedOffersToOpenIt) {
  struct Case {
    const char* what;
    bool smb, account;
    QString code;
  };
  // Each case breaks one of the three conditions and keeps the other two. A six-digit code counts
  // as no code here, though sharing and the account are ready.
  const Case cases[] = {{"sharing off", false, true, kCode},
                        {"no account", true, false, kCode},
                        {"no code", true, true, QString()},
                        {"six-digit code", true, true, QStringLiteral("123456")}};
  for (const Case& c : cases) {
    system->smb = c.smb;
    system->account = c.account;
    setCodes(c.code);
    NetworkSettingsPage& p = open();
    EXPECT_FALSE(p.open()) << c.what;
    EXPECT_TRUE(p.openButton()->isVisible()) << c.what;
    EXPECT_TRUE(p.openButton()->isEnabled()) << c.what;
    EXPECT_EQ(p.openButton()->text(), words("Ouvrir ce Mac")) << c.what;
    EXPECT_FALSE(p.teamCode()->isVisible()) << c.what;
    // Proposing a code needs one kept for another computer, and none is set in these cases.
    EXPECT_FALSE(p.proposal()->isVisible()) << c.what;
    EXPECT_EQ(p.codeLine()->text(), words("Ouvre ce Mac aux autres : ton mot de passe est demandé une fois."))
        << c.what;
  }
  // Showing the page four times asked nothing of the privileged helper: that takes a click.
  EXPECT_TRUE(system->taken().isEmpty());
}

TEST_F(NetworkPageTest, OpeningSharesOnlyTheWorkDiskAndShowsTheCodeItMade) {
  // A work disk, a personal disk and a network volume are all mounted, so that a request sharing
  // more than the work disk would show.
  bench.setMounted({volume(QStringLiteral("w-1"), QStringLiteral("TRAVAIL"), QStringLiteral("/media/u/TRAVAIL")),
                    volume(QStringLiteral("o-2"), QStringLiteral("PERSO"), QStringLiteral("/media/u/PERSO")),
                    volume(QStringLiteral("net:régie/B"), QStringLiteral("B"), QStringLiteral("/run/user/1/gvfs/B"))});
  work = QStringLiteral("w-1");
  NetworkSettingsPage& p = open();
  click(p.openButton());
  // Nothing can be asked twice while the helper runs.
  EXPECT_FALSE(p.openButton()->isEnabled());
  // The fake turns sharing and the account on when it handles the request. The page becomes open
  // once a later probe has read both and the new code is kept.
  ASSERT_TRUE(settle([&] { return p.open(); }));
  const QList<LinkSystem::AdminRequest> taken = system->taken();
  ASSERT_EQ(taken.size(), 1);
  EXPECT_EQ(taken[0].kind, LinkSystem::AdminRequest::Kind::open);
  // No code was set before, so this one was made for the opening.
  EXPECT_TRUE(TeamCodes::isValid(taken[0].code));
  const QList<QPair<QString, QString>> onlyWork{{QStringLiteral("/media/u/TRAVAIL"), QStringLiteral("TRAVAIL")}};
  EXPECT_EQ(taken[0].shares, onlyWork);
  // The code sent to the helper and the one kept must be the same, because the kept one is shown
  // for others to type and has to match what was set up.
  EXPECT_EQ(link->codes().pairing, taken[0].code);
  EXPECT_TRUE(p.teamCode()->isVisible());
  EXPECT_EQ(p.teamCode()->code(), taken[0].code);
  EXPECT_FALSE(p.openButton()->isVisible());
  EXPECT_TRUE(p.messageLine()->isVisible());
  EXPECT_TRUE(p.messageLine()->text().contains(TeamCodes::pretty(taken[0].code)));
}

// « Ouvrir ce Mac » pressed by keys is greyed while it works: the keyboard then goes to the code's copy once the
// computer is open, or back to the button when the opening fails, not to the next control for good.
TEST_F(NetworkPageTest, TheKeyboardFollowsTheOpeningToItsResult) {
  // With no answer set, the fake carries the opening out. With a text it returns before changing
  // anything, so sharing stays off and the page stays closed.
  const struct {
    const char* what;
    std::optional<QString> answer;
    bool opens;
  } cases[] = {{"opened", std::nullopt, true}, {"refused", QStringLiteral("Ouverture impossible"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first round leaves the fake open and a code kept; both are cleared so that the second
    // starts with the button on offer again.
    system->smb = system->account = false;
    system->adminAnswer = c.answer;
    setCodes(QString());
    NetworkSettingsPage& p = open();
    // Keyboard focus exists only in the active window; without this focusWidget() could stay null
    // and the wait would fail for the wrong reason.
    scroll->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(scroll.get()));
    p.openButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(p.openButton(), Qt::Key_Space);
    // Shows that the key press started the opening. Qt moves the focus off a widget when it is
    // disabled, which is why the page has to put it back itself.
    ASSERT_FALSE(p.openButton()->isEnabled());
    QWidget* expected = c.opens ? static_cast<QWidget*>(p.copyButton()) : p.openButton();
    // Both parts are needed: in the refused case the page is closed from the start, so the return
    // of the focus is what shows that the answer has come.
    EXPECT_TRUE(settle([&] { return p.open() == c.opens && QApplication::focusWidget() == expected; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nowhere");
  }
}

TEST_F(NetworkPageTest, ACodeKeptForOthersIsShownAndTakenOnlyOnTheUsersWord) {
  // Two computers share one code, a third has another: the rule picks the shared one, whatever the order.
  setCodes(QString(), {{QStringLiteral("c.local"), kOther},
                       {QStringLiteral("a.local"), kCode},
                       {QStringLiteral("b.local"), kCode}});
  NetworkSettingsPage& p = open();
  ASSERT_TRUE(p.proposal()->isVisible());
  const QString line = p.proposalLine()->text();
  EXPECT_TRUE(line.contains(TeamCodes::pretty(kCode))) << line.toStdString();
  // The computers that share the code are named in the order of their hosts, not in the order they
  // were given.
  EXPECT_TRUE(line.contains(QStringLiteral("a.local, b.local"))) << line.toStdString();
  EXPECT_FALSE(line.contains(TeamCodes::pretty(kOther))) << line.toStdString();
  // Shown is not taken: no helper run, no code of its own.
  turn();
  EXPECT_TRUE(system->taken().isEmpty());
  // Until the user accepts, the code belongs to the other computers and this one's own stays
  // empty.
  EXPECT_TRUE(link->codes().pairing.isEmpty());

  click(p.takeCodeButton());
  ASSERT_TRUE(settle([&] { return !system->taken().isEmpty(); }));
  // The opening runs with the code already kept for the others, not with a fresh one, so they have
  // nothing new to type.
  EXPECT_EQ(system->taken()[0].code, kCode);
  ASSERT_TRUE(settle([&] { return p.open(); }));
  EXPECT_EQ(link->codes().pairing, kCode);
  EXPECT_FALSE(p.proposal()->isVisible());
  EXPECT_EQ(p.teamCode()->code(), kCode);
}

TEST_F(NetworkPageTest, FoundComputersAreListedLinkedOrWithTheirRelier) {
  NetworkSettingsPage& p = open();
  // Nobody yet: the search row, one station drawn, the link undecided.
  EXPECT_TRUE(p.searchingRow()->isVisible());
  EXPECT_TRUE(p.peerRows().isEmpty());
  EXPECT_EQ(p.diagram()->property("postes").toInt(), 1);
  // The property has three states: absent while nothing is decided, then true or false. Reading it
  // as a bool would hide the first, so its validity is checked.
  EXPECT_FALSE(p.diagram()->property("linkOk").isValid());

  const MacLink::Peer regie{QStringLiteral("Régie"), QStringLiteral("central"), QStringLiteral("regie.local"), {}, {}};
  const MacLink::Peer alpha{QStringLiteral("Alpha"), QStringLiteral("poste"), QStringLiteral("alpha.local"), {}, {}};
  // An empty role is read as an editing station, as the table of rows below expects for Beta.
  const MacLink::Peer beta{QStringLiteral("Beta"), QString(), QStringLiteral("beta.local"), {}, {}};
  link->setRemotePeers({regie, alpha, beta});
  turn();
  EXPECT_FALSE(p.searchingRow()->isVisible());
  ASSERT_EQ(p.peerRows().size(), 3);
  EXPECT_EQ(p.diagram()->property("postes").toInt(), 3);
  struct Row {
    const char* name;
    const char* kind;
  };
  const Row rows[] = {{"Régie", "Ordinateur central"}, {"Alpha", "Poste de montage"}, {"Beta", "Poste de montage"}};
  for (int i = 0; i < 3; ++i) {
    QStringList texts;
    // All the labels of a row are gathered, so that the check does not depend on their place or
    // order in it.
    for (QLabel* l : p.peerRows()[i]->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(rows[i].name))) << i;
    EXPECT_TRUE(texts.contains(QString::fromUtf8(rows[i].kind))) << i;
  }

  // Without any code, "Relier" asks for the other's.
  click(relierOf(QStringLiteral("Alpha")));
  ASSERT_TRUE(link->askingCode().has_value());
  EXPECT_EQ(link->askingCode()->host, alpha.host);
  // The question is withdrawn by hand, so that it does not stay open through the rest of the test.
  link->setAskingCode(std::nullopt);

  // The codes agree with the central computer (which shares nothing): it is linked, the diagram says so.
  setCodes(kCode, {{regie.host, kCode}});
  turn();
  // This computer's code equals the one kept for regie.local, which is enough to count as linked;
  // no shared disk is required.
  EXPECT_EQ(relierOf(QStringLiteral("Régie")), nullptr);
  EXPECT_NE(p.peerRows()[0]->findChild<QLabel*>(QStringLiteral("peerLinked")), nullptr);
  EXPECT_EQ(p.peerRows()[0]->findChild<ColourDot*>()->colour(), Theme::greenDot());
  // Alpha has no code kept for it, so its dot must not turn green along with Régie's.
  EXPECT_NE(p.peerRows()[1]->findChild<ColourDot*>()->colour(), Theme::greenDot());
  EXPECT_EQ(p.diagram()->property("linkOk"), QVariant(true));

  // While a connection runs no second one can start.
  link->setBusy(true);
  turn();
  // Régie is left out here: being linked, it has no button and relierOf would return null.
  EXPECT_FALSE(relierOf(QStringLiteral("Alpha"))->isEnabled());
  EXPECT_FALSE(relierOf(QStringLiteral("Beta"))->isEnabled());
  link->setBusy(false);
  turn();
  EXPECT_TRUE(relierOf(QStringLiteral("Beta"))->isEnabled());

  // The message belongs to the link, not to the page, so a text set by any part of the linking
  // reaches this line.
  link->setMessage(QStringLiteral("Relié à Alpha."));
  turn();
  EXPECT_TRUE(p.messageLine()->isVisible());
  EXPECT_EQ(p.messageLine()->text(), QStringLiteral("Relié à Alpha."));
}

TEST_F(NetworkPageTest, TheFoldStaysAsLeftAndSharedDisksAreChosenOnTheirTiles) {
  // The fixture's link takes its home folder from QDir::homePath, so this path is recognised as
  // the exchange folder and its tile gets a title of its own in place of the share's name.
  const QString exchange = QDir::home().filePath(QStringLiteral("Vantel-Reseau"));
  bench.setMounted({volume(QStringLiteral("w-1"), QStringLiteral("TRAVAIL"), QStringLiteral("/media/u/TRAVAIL")),
                    volume(QStringLiteral("o-2"), QStringLiteral("PERSO"), QStringLiteral("/media/u/PERSO")),
                    volume(QStringLiteral("net:régie/B"), QStringLiteral("B"), QStringLiteral("/run/user/1/gvfs/B"))});
  system->smb = true;
  // The shares are put into the fake directly as (name, folder), before the page appears, so that
  // no helper run is counted for them.
  system->points = {{QStringLiteral("Vantel-Reseau"), exchange},
                    {QStringLiteral("TRAVAIL"), QStringLiteral("/media/u/TRAVAIL")}};
  NetworkSettingsPage& p = open();
  EXPECT_FALSE(p.shareHint()->isVisible());  // folded
  click(p.fold()->button());
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_TRUE(QSettings().value(NetworkSettingsPage::foldKey()).toBool());
  ASSERT_TRUE(settle([&] { return p.shareTiles().size() == 2; }));
  EXPECT_EQ(p.shareTiles()[0]->title(), QStringLiteral("Dossier d'échange"));
  EXPECT_EQ(p.shareTiles()[0]->icon(), QStringLiteral("folder.fill"));
  EXPECT_EQ(p.shareTiles()[1]->title(), QStringLiteral("TRAVAIL"));
  for (ChoiceTile* t : p.shareTiles()) {
    EXPECT_EQ(t->subtitle(), QStringLiteral("Partagé"));
    EXPECT_TRUE(t->on());
    EXPECT_FALSE(t->dashed());
  }
  EXPECT_TRUE(p.shareHint()->isVisible());
  shot(scroll.get(), QStringLiteral("network-shared-disks"));

  // Only the disk plugged in and not shared is offered: never the network one.
  ASSERT_NE(p.addShareTile(), nullptr);
  EXPECT_TRUE(p.addShareTile()->dashed());
  click(p.addShareTile());
  // TRAVAIL is already shared and the "net:" volume belongs to another computer, which leaves
  // PERSO.
  EXPECT_EQ(entries(p.openMenu()), QStringList{QStringLiteral("PERSO")});
  choose(p.openMenu(), QStringLiteral("PERSO"));
  ASSERT_TRUE(settle([&] { return system->taken().size() == 1; }));
  EXPECT_EQ(system->taken()[0].kind, LinkSystem::AdminRequest::Kind::share);
  const QList<QPair<QString, QString>> perso{{QStringLiteral("/media/u/PERSO"), QStringLiteral("PERSO")}};
  EXPECT_EQ(system->taken()[0].shares, perso);
  // Once shared, nothing is left to offer.
  ASSERT_TRUE(settle([&] { return p.shareTiles().size() == 3; }));
  EXPECT_EQ(p.addShareTile(), nullptr);

  // A right click on a tile stops sharing it, by its name.
  ChoiceTile* travail = p.shareTiles()[1];
  // The event is built and sent straight to the tile. It carries the point twice, in the tile's
  // own coordinates and on the screen.
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, travail->rect().center(),
                              travail->mapToGlobal(travail->rect().center()));
  QApplication::sendEvent(travail, &menuEvent);
  EXPECT_EQ(entries(p.openMenu()), QStringList{QStringLiteral("Ne plus partager « TRAVAIL »")});
  choose(p.openMenu(), QStringLiteral("Ne plus partager « TRAVAIL »"));
  ASSERT_TRUE(settle([&] { return system->taken().size() == 2; }));
  EXPECT_EQ(system->taken()[1].kind, LinkSystem::AdminRequest::Kind::unshare);
  // A share is stopped by name alone; its folder is not part of what is checked.
  EXPECT_EQ(system->taken()[1].name, QStringLiteral("TRAVAIL"));

  // Made again, the page keeps the fold open.
  open();
  EXPECT_TRUE(page->fold()->isOpen());
  EXPECT_TRUE(page->shareHint()->isVisible());
}

TEST_F(NetworkPageTest, SharingOffLeavesTheAddTileShownButShut) {
  bench.setMounted({volume(QStringLiteral("o-2"), QStringLiteral("PERSO"), QStringLiteral("/media/u/PERSO"))});
  // The shared disks sit under the fold, so it is opened through the setting before the page is
  // built.
  SettingsWriter::set(NetworkSettingsPage::foldKey(), true);
  NetworkSettingsPage& p = open();
  ASSERT_NE(p.addShareTile(), nullptr);
  EXPECT_TRUE(p.addShareTile()->isVisible());
  // With sharing off the tile stays in view but disabled, unlike the case where no disk is left to
  // share and there is no tile at all.
  EXPECT_FALSE(p.addShareTile()->isEnabled());
  EXPECT_TRUE(p.shareTiles().isEmpty());
  EXPECT_FALSE(p.shareHint()->isVisible());
}

TEST_F(NetworkPageTest, TheInventoryAndTheSyncBlocks) {
  SettingsWriter::set(NetworkSettingsPage::foldKey(), true);
  NetworkSettingsPage& p = open();
  // Not found yet: the button is shut, no last time.
  EXPECT_FALSE(p.inventoryLine()->property("found").toBool());
  EXPECT_EQ(p.inventoryLine()->text(), QStringLiteral("Pas encore trouvé : il le sera tout seul dès que le partage "
                                                      "de l'ordinateur central est branché."));
  EXPECT_FALSE(p.inventoryButton()->isEnabled());
  EXPECT_EQ(p.inventoryButton()->text(), QStringLiteral("Reprendre maintenant"));
  EXPECT_FALSE(p.lastExchangeLine()->isVisible());

  // One change sets three things: the folder makes the inventory found, studio mode turns the
  // button from taking in to publishing, and the date brings up the last exchange line.
  bench.changeSettings([](AppSettings& s) {
    s.sharedIndexFolder = QStringLiteral("/run/user/1/gvfs/Vantel-Reseau/Vantel-Index");
    s.studioMode = true;
    s.lastSharedIndex = QDateTime(QDate(2026, 12, 27), QTime(18, 5));
  });
  turn();
  EXPECT_TRUE(p.inventoryLine()->property("found").toBool());
  EXPECT_EQ(p.inventoryButton()->text(), QStringLiteral("Publier maintenant"));
  EXPECT_TRUE(p.lastExchangeLine()->isVisible());
  EXPECT_EQ(p.lastExchangeLine()->text(), QStringLiteral("Dernière fois : 27 déc. 2026 18:05"));
  {
    // A session in English (LANG=en_US.UTF-8) leaves the line French: no « Dec », no « 6:05 PM ».
    struct SessionLocale {
      // The default locale belongs to the whole process. The destructor puts the system's back
      // when the block ends, so later tests do not inherit the English one.
      SessionLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
      ~SessionLocale() { QLocale::setDefault(QLocale::system()); }
    } english;
    // The minute moves from 5 to 6 so that the line has to be written again under the English
    // locale; with an unchanged time the old French text could pass.
    bench.changeSettings([](AppSettings& s) { s.lastSharedIndex = QDateTime(QDate(2026, 12, 27), QTime(18, 6)); });
    turn();
    EXPECT_EQ(p.lastExchangeLine()->text(), QStringLiteral("Dernière fois : 27 déc. 2026 18:06"));
  }
  click(p.inventoryButton());
  EXPECT_EQ(shareIndexCalls, 1);
  // The last time is forgotten first, so a station takes the inventory in again.
  EXPECT_FALSE(bench.record().lastSharedIndex.has_value());
  // Changing the member signals nothing. touch() is what makes the page ask its service again and
  // show the run in progress.
  sharingIndex = true;
  bench.touch();
  turn();
  EXPECT_FALSE(p.inventoryButton()->isEnabled());
  EXPECT_TRUE(p.inventoryProgress()->isVisible());

  click(p.syncButton());
  EXPECT_EQ(syncOpened, 1);
  EXPECT_FALSE(p.syncCaption()->isVisible());
  // During an event the sync button is shut, and the caption, hidden until then, appears beside
  // it.
  bench.setEvent(true);
  turn();
  EXPECT_FALSE(p.syncButton()->isEnabled());
  EXPECT_TRUE(p.syncCaption()->isVisible());
}

TEST_F(NetworkPageTest, AddressesAreLinkedAndForgottenFromTheAdvancedOptions) {
  SettingsWriter::set(NetworkSettingsPage::foldKey(), true);
  NetworkSettingsPage& p = open();
  AdvancedNetworkSettings* a = p.advanced();
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->linkButton()->isEnabled());
  EXPECT_EQ(a->addressField()->placeholderText(), QStringLiteral("ordinateur-central"));
  QTest::keyClicks(a->addressField(), QStringLiteral("  smb://regie.tail.ts.net "));
  EXPECT_TRUE(a->linkButton()->isEnabled());
  click(a->linkButton());
  // The field empties once the address is taken, and an empty field shuts the button again.
  EXPECT_TRUE(a->addressField()->text().isEmpty());
  EXPECT_FALSE(a->linkButton()->isEnabled());
  ASSERT_TRUE(settle([&] { return bench.record().manualHosts.size() == 1; }));
  EXPECT_EQ(bench.record().manualHosts, QStringList{QStringLiteral("regie.tail.ts.net")});
  // Return in the field sends it too.
  QTest::keyClicks(a->addressField(), QStringLiteral("100.64.0.7"));
  QTest::keyClick(a->addressField(), Qt::Key_Return);
  ASSERT_TRUE(settle([&] { return a->forgetButtons().size() == 2; }));
  click(a->forgetButtons()[1]);
  EXPECT_EQ(bench.record().manualHosts, QStringList{QStringLiteral("regie.tail.ts.net")});
  // The record has changed as soon as the click returns; the list of buttons is checked after the
  // pending events have run.
  turn();
  EXPECT_EQ(a->forgetButtons().size(), 1);
}

TEST_F(NetworkPageTest, TheInventoryFolderIsTypedOrChosen) {
  SettingsWriter::set(NetworkSettingsPage::foldKey(), true);
  NetworkSettingsPage& p = open();
  AdvancedNetworkSettings* a = p.advanced();
  // Each key is saved as it is typed, with no Return needed: "/mnt/i" is in the settings at once,
  // and Backspace leaves "/mnt/".
  QTest::keyClicks(a->inventoryField(), QStringLiteral("/mnt/i"));
  EXPECT_EQ(bench.record().sharedIndexFolder, QStringLiteral("/mnt/i"));
  QTest::keyClick(a->inventoryField(), Qt::Key_Backspace);
  EXPECT_EQ(bench.record().sharedIndexFolder, QStringLiteral("/mnt/"));
  a->inventoryField()->selectAll();
  QTest::keyClick(a->inventoryField(), Qt::Key_Delete);
  EXPECT_TRUE(bench.record().sharedIndexFolder.isEmpty());
  // A cancelled panel changes nothing; a chosen folder replaces the text.
  click(a->chooseButton());
  // The chooser has no answer prepared yet, which stands for a cancelled panel.
  EXPECT_TRUE(bench.record().sharedIndexFolder.isEmpty());
  chooser.answers = {QStringLiteral("/media/u/REGIE/Vantel-Index")};
  click(a->chooseButton());
  turn();
  EXPECT_EQ(bench.record().sharedIndexFolder, QStringLiteral("/media/u/REGIE/Vantel-Index"));
  // The choice has to reach the field as well as the settings, or the next key typed would save a
  // text built on the old path.
  EXPECT_EQ(a->inventoryField()->text(), QStringLiteral("/media/u/REGIE/Vantel-Index"));
}

TEST_F(NetworkPageTest, ANewCodeIsMadeOnlyOnceConfirmed) {
  SettingsWriter::set(NetworkSettingsPage::foldKey(), true);
  setCodes(kCode);
  NetworkSettingsPage& p = open();
  AdvancedNetworkSettings* a = p.advanced();
  // Without sharing there is no code to renew.
  EXPECT_FALSE(a->newCodeRow()->isVisible());
  system->smb = true;
  system->account = true;
  // Changing the fake's members is not noticed by itself; the link has to probe the system again.
  link->refresh();
  ASSERT_TRUE(settle([&] { return a->newCodeRow()->isVisible(); }));

  click(a->createButton());
  ASSERT_NE(a->confirmation(), nullptr);
  QMessageBox* box = a->confirmation();
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Créer un nouveau code ?"));
  EXPECT_EQ(box->informativeText(), words("Les Mac déjà reliés devront taper le nouveau code une fois. Ton mot de "
                                          "passe sera demandé."));
  // The way out is found by object name, while its label spells out the code that would be kept.
  auto* keep = box->findChild<QPushButton*>(QStringLiteral("keepCode"));
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(keep->text(), QStringLiteral("Garder ABCDE-FGHJK"));
  click(keep);
  // The box must be gone before the second round, so that confirmation() cannot return the refused
  // one.
  ASSERT_TRUE(settle([&] { return a->confirmation() == nullptr; }));
  turn();
  EXPECT_TRUE(system->taken().isEmpty());
  EXPECT_EQ(link->codes().pairing, kCode);

  click(a->createButton());
  click(a->confirmation()->findChild<QPushButton*>(QStringLiteral("confirmNewCode")));
  // Two waits, because the fake records the request when its run begins, while the code may change
  // only after the answer is back.
  ASSERT_TRUE(settle([&] { return system->taken().size() == 1; }));
  ASSERT_TRUE(settle([&] { return link->codes().pairing != kCode; }));
  EXPECT_TRUE(TeamCodes::isValid(link->codes().pairing));
  EXPECT_EQ(system->taken()[0].code, link->codes().pairing);
}

TEST_F(NetworkPageTest, TheRolePartShowsNoLinkingAndThePostesPartNoRole) {
  // Each reference is checked before the next open(), which destroys the page behind it.
  NetworkSettingsPage& role = open(NetworkSettingsPage::Part::role);
  EXPECT_NE(role.findChild<QWidget*>(QStringLiteral("roleBlock")), nullptr);
  // Null means that the part was not built at all, which is stricter than being hidden.
  EXPECT_EQ(role.diagram(), nullptr);
  EXPECT_EQ(role.fold(), nullptr);
  NetworkSettingsPage& postes = open(NetworkSettingsPage::Part::postes);
  EXPECT_EQ(postes.findChild<QWidget*>(QStringLiteral("roleBlock")), nullptr);
  EXPECT_NE(postes.diagram(), nullptr);
  // The whole page has both the role block and the linking, so neither part shuts the other out.
  NetworkSettingsPage& all = open(NetworkSettingsPage::Part::all);
  EXPECT_NE(all.findChild<QWidget*>(QStringLiteral("roleBlock")), nullptr);
  EXPECT_NE(all.diagram(), nullptr);
}
