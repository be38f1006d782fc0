// The shared-library page driven by clicks and keys on a real team controller: the set-up tiles, the two wizard
// paths page by page, links that reach the page from outside, the beacon's answer on the join page, the connected
// page of an administrator and of a member, and leaving the team through the stop section. The controller keeps
// its files in a folder of the test and finds the local network on a fake one.
#include "app/screens/team/team_settings.h"
#include "app/state/settings_writer.h"

#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/team/team_settings_page.h"
#include "app/settings/tests/settings_bench.h"

#include "app/screens/shell/theme.h"
#include "app/screens/team/team_small_views.h"
#include "app/screens/team/team_stop_section.h"
#include "app/screens/team/tests/team_controller_fixture.h"
#include "app/team/team_beacon.h"
#include "app/team/team_controller.h"
#include "app/team/team_home_host.h"
#include "common/platform_words.h"
#include "app/state/app_settings.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_migrator.h"
#include "core/database/schema.h"
#include "core/team/team_home_server.h"
#include "core/team/team_invitation.h"
#include "core/team/team_store.h"
#include "core/team/tests/local_directory.h"
#include "platform/dns_sd_fake.h"
#include "platform/file_manager.h"
#include "platform/host_name.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSettings>
#include <QSysInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <ostream>

#include <pwd.h>
#include <unistd.h>
#include <utility>

// Drives the team settings page with synthetic clicks and keys, reading results from visible
// labels, buttons and state. The fixture builds its controller once, on the first call to team()
// or page(), so a saved configuration, systemNames_ and directory_ have to be set before that.
// With directory_ set, requests go to a TeamHomeServer in this process and an in-memory database
// backs the controller. Work that ends later is awaited with waitUntil, usually with settle()
// inside the condition so that the page can redraw between two looks.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds PrintTo through the namespace of its argument, so these printers stand in the
// global one, beside QString and QList. Moved into the unnamed namespace below, they would not be
// picked, and a failed comparison would print in GoogleTest's generic form.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QStringLiteral(" | ")).toStdString(); }

namespace {

using vantel::test::waitUntil;

// Handling one event can post another, such as a layout after a text change, so the queue is run
// several times. The six rounds wait for no timer or other thread; results that come from there
// need waitUntil.
void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

// The text must be equal, not merely contained. findChildren also goes down into dialogs parented
// under root, and isVisibleTo alone would accept a button in a window that was never shown, so the
// button's own window must be on screen as well.
QList<QAbstractButton*> shownButtons(const QWidget* root, const QString& text) {
  QList<QAbstractButton*> found;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisibleTo(root->window()) && b->window()->isVisible()) found << b;
  return found;
}

// Null stands for "not shown", which tests use to check that an action is not offered. When
// several buttons share the text only the first is returned; count them with shownButtons(), as
// the pause test does for « Reprendre ».
QAbstractButton* shownButton(const QWidget* root, const QString& text) {
  const QList<QAbstractButton*> found = shownButtons(root, text);
  return found.isEmpty() ? nullptr : found.first();
}

// Looks only at QLabel texts, so words on a button or in a field are not found. The match is a
// case-sensitive substring of the text as it was set, which lets a test give just the stable part
// of a sentence.
bool shows(const QWidget* root, const QString& part) {
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->isVisibleTo(root->window()) && l->text().contains(part)) return true;
  return false;
}

// Fields are known by their accessible name, compared whole. A field that exists but is folded
// away or on a hidden page gives null, the same as one that was never made.
QLineEdit* shownField(const QWidget* root, const QString& name) {
  for (QLineEdit* f : root->findChildren<QLineEdit*>())
    if (f->accessibleName() == name && f->isVisibleTo(root->window())) return f;
  return nullptr;
}

// An ASSERT here ends only this helper, not the test that called it: the test runs on after the
// failure is recorded. Tests that use a pointer again afterwards therefore check it themselves.
void click(QAbstractButton* b) {
  ASSERT_NE(b, nullptr);
  // A disabled button does not react to a mouse click, so without this check the click would do
  // nothing and the test would fail further on, far from the cause.
  ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  settle();
}

// Goes through real key events because setText() would not emit textEdited, and handlers that
// follow the user's typing would not run. Whatever the field held is selected and erased first, so
// an empty text simply clears it.
void type(QLineEdit* f, const QString& text) {
  ASSERT_NE(f, nullptr);
  f->setFocus();
  f->selectAll();
  QTest::keyClick(f, Qt::Key_Backspace);
  for (const QChar c : text) {
    // The char form of keyClick is for ASCII. In "Léa", 'L' (76) and 'a' (97) take it, while a
    // precomposed 'é' (233) is sent as an unknown key that carries its text.
    if (c.unicode() < 128)
      QTest::keyClick(f, char(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, f, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  settle();
}

// Does nothing unless VANTEL_SHOTS names a folder, so a test must not count on it to process
// events: its settle() runs only when pictures are wanted. The result of save() is not looked at,
// and a picture that cannot be written fails no test.
void shoot(QWidget* w, const QString& name) {
  const QString folder = qEnvironmentVariable("VANTEL_SHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  settle();
  w->grab().save(folder + QStringLiteral("/team-") + name + QStringLiteral(".png"));
}

// The .example domain is reserved, so no real host has this name. When directory_ is set, the
// in-process transport answers in its place. The connected page shows only the host part,
// "annuaire.example", without scheme or port.
const QUrl kServer(QStringLiteral("https://annuaire.example:8791"));

// GoogleTest makes a new fixture object for each test, so the flags and counters below start from
// their initial values each time. Within a test, the page depends on the controller, and the
// controller on the network, settings and database held here.
class TeamPage : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    folder_ = vantel::test::makeTempDir(QStringLiteral("team-page"));
  }
  // The page goes first because it was built on a reference to the controller. The controller goes
  // next, while the log, settings, database and network that its callbacks and pointers reach are
  // still alive.
  void TearDown() override {
    page_.reset();
    team_.reset();
  }

  // A configuration already saved, as after creating or joining.
  void seedConfig(TeamRole role, std::optional<QDateTime> lastSync = std::nullopt) {
    // Call this before the first team() or page(): a controller that already exists is kept and
    // would not take up the new file. A test that goes through several roles resets team_ before
    // each call.
    TeamController::Config c;
    c.server = kServer;
    c.team = QStringLiteral("T1");
    c.computer = QStringLiteral("AAAA-ME");
    c.role = role;
    c.lastSync = std::move(lastSync);
    ASSERT_TRUE(vantel::test::writeFile(folder_ + u'/' + TeamController::file, c.toJson()));
  }

  // The controller is made on the first call and then returned as it is. systemNames_ and
  // directory_ are read at that moment only, so changing them later has no effect until team_ is
  // reset.
  TeamController& team() {
    if (!team_) {
      // The network is handed over by address, so a service that a test puts on network_ after
      // this point is still found by the running search. The log callback likewise writes into
      // this fixture, which has to outlive the controller.
      team_screens_test::ControllerSetup setup{.folder = folder_,
                                               .keychainTag = QStringLiteral("team-page"),
                                               .network = &network_,
                                               .log = [this](const QString& line) { log_ << line; },
                                               .systemNames = systemNames_};
      if (directory_)
        setup.transport = [this, inner = team_test::inProcess(*directory_)](const TeamClient::Request& r,
                                                                            const std::optional<QString>& pin) {
          // offline_ is read at each request, unlike directory_, so a test can connect normally
          // and then cut the directory off. The empty Reply plays the part of a server that gave
          // no answer.
          return offline_ ? TeamClient::Reply{} : inner(r, pin);
        };
      team_ = std::make_unique<TeamController>(team_screens_test::controllerSetup(setup));
      // Only a test with a directory gets a database and a host. In the others setHost() is not
      // called, so what depends on the application's settings, such as the pause, needs a
      // directory first.
      if (directory_) {
        // The schema is registered on the migrator before the database is opened with it. The
        // team's tables have to be part of it: connectWithASecondComputer() writes into
        // teamComputer directly.
        DatabaseMigrator m;
        Schema::registerCatalogue(m);
        TeamStore::registerIn(m);
        Schema::registerDescriptionTasks(m);
        db_ = AppDatabase::inMemory(m);
        TeamController::Host host;
        host.db = [this] { return db_; };
        // The return type is spelled out because the lambda would otherwise return a copy of the
        // settings. With the reference, an edit made through changeSettings just below is seen at
        // the next read.
        host.settings = [this]() -> const AppSettings& { return settings_; };
        host.changeSettings = [this](const std::function<void(AppSettings&)>& edit) { edit(settings_); };
        team_->setHost(std::move(host));
      }
    }
    return *team_;
  }

  // Fills in only the services that the test left empty, so a test passes just the one it wants to
  // watch. A new page is built before the old one in page_ is destroyed; tests that must not have
  // both alive reset page_ first. The reference returned lasts until page_ is replaced or reset.
  TeamSettings& page(TeamSettings::Services services = {}) {
    // Stands in for the installation window. open() returns at once, where exec() would hold the
    // test in a nested loop. The dialog deletes itself when closed, so tests find it again by its
    // object name instead of keeping the pointer.
    if (!services.installer)
      services.installer = [this](QWidget* parent) {
        ++installers_;
        auto* d = new QDialog(parent);
        d->setObjectName(QStringLiteral("fakeInstaller"));
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->open();
        return d;
      };
    // Reads event_ whenever it is asked, so the page follows the flag's present value rather than
    // the one it had when the page was built.
    if (!services.eventRunning) services.eventRunning = [this] { return event_; };
    // The same folder as the controller's files by default, which is where the test of a stopped
    // directory creates and removes the directory's data.
    if (services.appFolder.isEmpty()) services.appFolder = folder_;
    page_ = std::make_unique<TeamSettings>(team(), std::move(services));
    page_->resize(640, 1100);
    // The page has to be really shown: shownButtons() turns down buttons whose window is not
    // visible, and a pending link is taken when the set-up comes on screen.
    page_->show();
    settle();
    return *page_;
  }

  // Asked again at each use rather than kept in a variable: the sheet goes away when it is closed,
  // and a link from outside can bring up another path. Null means that no wizard is open.
  Shell::AssistantSheet* wizard() { return page_ ? page_->wizard() : nullptr; }
  // These two helpers return void because ASSERT macros need it. A failure inside ends only the
  // helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE and stop before using a page that
  // never connected.
  void connectByLink();
  void connectWithASecondComputer();

  QString folder_;
  QStringList log_;
  // Null for the tests that need no server. Set it before the first team(), which chooses the
  // transport and decides whether to open a database from it.
  std::unique_ptr<TeamHomeServer> directory_;
  // Filled by team() when there is a directory, and null otherwise. The host callback hands out
  // shared ownership, so the test and the controller work on the same database.
  std::shared_ptr<AppDatabase> db_;
  AppSettings settings_;
  // Declared before team_, so it is destroyed after the controller that holds its address.
  FakeDnsSdNetwork network_;
  std::unique_ptr<TeamController> team_;
  std::unique_ptr<TeamSettings> page_;
  // Counts how often the page asked for the installer, so that a test can tell one opening from
  // none or two.
  int installers_ = 0;
  bool event_ = false;
  bool systemNames_ = false;  // the names as this account and this computer give them
  bool offline_ = false;      // the directory out of reach, as without a network
};

}  // namespace

TEST_F(TeamPage, CreatePathAsksTheNamesThenThePlaceThenItsDetails) {
  TeamSettings& p = page();
  EXPECT_EQ(p.diagram()->steps().last().label, QStringLiteral("L'équipe"));
  // Expected sentences that say « Mac » go through PlatformWords::apply, so that they take the
  // same wording as the page wherever the test runs. Comparing with the bare literal would tie the
  // test to one platform.
  EXPECT_TRUE(shows(&p, PlatformWords::apply(QStringLiteral("Rien ne part tant que ce Mac n'est pas connecté."))));
  EXPECT_EQ(wizard(), nullptr);
  shoot(&p, QStringLiteral("setup"));

  // The tile is found by its own type and name, then cast for click(). If it is not there or is
  // not a button, the cast gives null and click() records the failure.
  click(qobject_cast<QAbstractButton*>(p.findChild<TeamChoiceTile*>(QStringLiteral("createTile"))));
  ASSERT_NE(wizard(), nullptr);
  ASSERT_TRUE(wizard()->isVisible());
  EXPECT_EQ(wizard()->windowTitle(), QStringLiteral("Créer l'équipe"));
  // footer() gives the texts in their order on screen. The first page has no « Retour », as there
  // is nothing before it; the last page of this path adds it between « Fermer » and the main
  // action.
  EXPECT_EQ(wizard()->footer(), (QStringList{QStringLiteral("Fermer"), QStringLiteral("Suivant")}));
  EXPECT_TRUE(shows(wizard(), QStringLiteral("Étape 1 sur 3")));
  // Both names are needed to go on; each key goes into the controller.
  type(shownField(wizard(), QStringLiteral("Nom de cet ordinateur")), QString());
  EXPECT_TRUE(team().computerName().isEmpty());
  EXPECT_FALSE(wizard()->nextButton()->isEnabled());
  type(shownField(wizard(), QStringLiteral("Ton nom")), QStringLiteral("Léa"));
  EXPECT_FALSE(wizard()->nextButton()->isEnabled());
  type(shownField(wizard(), QStringLiteral("Nom de cet ordinateur")), QStringLiteral("Fixe"));
  EXPECT_TRUE(wizard()->nextButton()->isEnabled());
  EXPECT_EQ(team().person(), QStringLiteral("Léa"));
  EXPECT_EQ(team().computerName(), QStringLiteral("Fixe"));
  shoot(wizard(), QStringLiteral("create-names"));

  click(wizard()->nextButton());
  EXPECT_TRUE(shows(wizard(), QStringLiteral("Étape 2 sur 3")));
  auto* here = wizard()->findChild<PlaceRow*>(QStringLiteral("placeThisMac"));
  auto* rented = wizard()->findChild<PlaceRow*>(QStringLiteral("placeRented"));
  ASSERT_TRUE(here && rented);
  // This computer is the place chosen at the start, and the two rows exclude each other: turning
  // one on turns the other off, with no separate click.
  EXPECT_TRUE(here->on());
  EXPECT_FALSE(rented->on());
  click(rented);
  EXPECT_TRUE(rented->on());
  EXPECT_FALSE(here->on());
  shoot(wizard(), QStringLiteral("create-place"));

  click(wizard()->nextButton());
  EXPECT_TRUE(shows(wizard(), QStringLiteral("Étape 3 sur 3")));
  EXPECT_EQ(wizard()->footer(), (QStringList{QStringLiteral("Fermer"), QStringLiteral("Retour"),
                                             QStringLiteral("Installer sur mon serveur…")}));
  // No link came in: the connection link's group is not there.
  EXPECT_EQ(shownButton(wizard(), QStringLiteral("Connecter")), nullptr);
  click(wizard()->primaryButton());
  EXPECT_EQ(installers_, 1);
  // Opening the installer is not an exchange with the team, so the controller stays free and no
  // problem is shown, even though nothing has been installed.
  EXPECT_FALSE(team().busy());
  EXPECT_FALSE(p.state().problem.has_value());
  // A dialog shown with open() is modal to its parent window, here the wizard. It is closed before
  // the test goes back to the wizard's own buttons.
  if (auto* installer = wizard()->findChild<QDialog*>(QStringLiteral("fakeInstaller"))) installer->close();
  settle();

  click(wizard()->backButton());
  click(wizard()->findChild<PlaceRow*>(QStringLiteral("placeThisMac")));
  click(wizard()->nextButton());
  EXPECT_EQ(wizard()->primaryButton()->text(), PlatformWords::apply(QStringLiteral("Créer l'équipe sur ce Mac")));
  // The address seen from outside waits behind its fold.
  EXPECT_EQ(shownField(wizard(), QStringLiteral("Adresse vue de l'extérieur")), nullptr);
  click(wizard()->findChild<QToolButton*>(QStringLiteral("outsideFold")));
  type(shownField(wizard(), QStringLiteral("Adresse vue de l'extérieur")), QStringLiteral("studio.tail1234.ts.net"));
  EXPECT_EQ(p.state().publicAddress, QStringLiteral("studio.tail1234.ts.net"));
  shoot(wizard(), QStringLiteral("create-this-computer"));

  // Closing goes back to the tiles; a tile starts again at the first page with what was typed.
  click(wizard()->closeButton());
  // The sheet may outlive the click on « Fermer » for a moment, so its end is awaited. Clicking
  // the tile straight away could otherwise find the old wizard and read its page.
  EXPECT_TRUE(waitUntil([&] { return wizard() == nullptr; }, 2000));
  EXPECT_EQ(p.state().step, TeamSettings::Step::choose);
  click(qobject_cast<QAbstractButton*>(p.findChild<TeamChoiceTile*>(QStringLiteral("createTile"))));
  ASSERT_NE(wizard(), nullptr);
  EXPECT_TRUE(shows(wizard(), QStringLiteral("Étape 1 sur 3")));
  EXPECT_EQ(shownField(wizard(), QStringLiteral("Ton nom"))->text(), QStringLiteral("Léa"));
}

// By keys alone: Return on « Suivant » of each page leaves the keyboard on the next page's first field shown, else on
// the button that goes on, including the one that replaces « Suivant » on the last page.
TEST_F(TeamPage, TheCreatePathGoesOnByReturnWithTheKeyboardOnWhatComesNext) {
  TeamSettings& p = page();
  click(qobject_cast<QAbstractButton*>(p.findChild<TeamChoiceTile*>(QStringLiteral("createTile"))));
  ASSERT_NE(wizard(), nullptr);
  // focusWidget() gives null while the application has no active window, so the focus checks below
  // would fail for that reason alone if the wizard were not active first.
  wizard()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(wizard()));
  type(shownField(wizard(), QStringLiteral("Ton nom")), QStringLiteral("Léa"));
  type(shownField(wizard(), QStringLiteral("Nom de cet ordinateur")), QStringLiteral("Fixe"));
  // The expected widget is given as a function because it is looked up after Return, once the new
  // page is in place. Both pages expect a button: the place page has rows and no field, and the
  // last page's address field is still folded.
  const struct {
    const char* step;
    std::function<QWidget*()> focused;
  } pages[] = {
      {"Étape 2 sur 3", [&] { return static_cast<QWidget*>(wizard()->nextButton()); }},
      {"Étape 3 sur 3", [&] { return static_cast<QWidget*>(wizard()->primaryButton()); }},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.step);
    // On the first round the keyboard is still in the name field typed last. Putting it on the
    // button makes Return act there, as it would after the Tab key.
    wizard()->nextButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(wizard()->nextButton(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(shows(wizard(), QString::fromUtf8(page.step)));
    EXPECT_EQ(QApplication::focusWidget(), page.focused());
  }
  EXPECT_EQ(wizard()->primaryButton()->text(), PlatformWords::apply(QStringLiteral("Créer l'équipe sur ce Mac")));
}

// The names page offers only names a person gave: the account's full name (never its login, such as "root") and the
// computer's pretty name (never its network host name); what the last page's button does is said on that page.
TEST_F(TeamPage, TheNamesPageOffersOnlyGivenNamesAndTheLastPageSaysWhatCreatingDoes) {
  // Set before page(), which builds the controller; afterwards the controller would keep the names
  // it was given at the start.
  systemNames_ = true;
  // The entry belongs to storage that a later passwd call may overwrite, so its strings are copied
  // into QString at once. The full name can be null on some systems and is then read as empty.
  const passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  const QString login = QString::fromLocal8Bit(pw->pw_name);
  // Uses the same function as the controller, whose results are pinned case by case in the test of
  // passwd entries. What is checked here is that the page shows that result and not the login.
  const QString full = TeamController::personOf(QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : ""), login);
  TeamSettings& p = page();
  click(qobject_cast<QAbstractButton*>(p.findChild<TeamChoiceTile*>(QStringLiteral("createTile"))));
  ASSERT_NE(wizard(), nullptr);
  QLineEdit* person = shownField(wizard(), QStringLiteral("Ton nom"));
  QLineEdit* computer = shownField(wizard(), QStringLiteral("Nom de cet ordinateur"));
  ASSERT_TRUE(person && computer);
  EXPECT_EQ(person->text(), full);
  EXPECT_NE(person->text(), login);
  // Whether the account has a full name depends on the machine. Under an account such as root the
  // field is empty, and then the page must give a hint and hold back « Suivant » rather than put
  // in the login.
  if (person->text().isEmpty()) {
    EXPECT_FALSE(person->placeholderText().isEmpty());
    EXPECT_FALSE(wizard()->nextButton()->isEnabled());
  }
  const QString given = HostName::given();
  const QString expected = given.isEmpty() ? PlatformWords::apply(QStringLiteral("Mac")) : given;
  // The name may reach the field after the page is up, so the test waits for it. When the computer
  // has no given name, the expected text is the platform's general word for a computer.
  EXPECT_TRUE(waitUntil([&] { return computer->text() == expected; }, 3000)) << computer->text().toStdString();
  // Compared only when no name was given: a name that someone chose may well be equal to the host
  // name.
  if (given.isEmpty()) {
    EXPECT_NE(computer->text(), QSysInfo::machineHostName());
  }
  shoot(wizard(), QStringLiteral("create-names-given"));

  type(person, QStringLiteral("Léa"));
  // Two steps without touching the place page, so the place chosen at the start, this computer,
  // decides which action the last page offers.
  click(wizard()->nextButton());
  click(wizard()->nextButton());
  EXPECT_TRUE(shows(wizard(), QStringLiteral("Étape 3 sur 3")));
  EXPECT_EQ(wizard()->primaryButton()->text(), PlatformWords::apply(QStringLiteral("Créer l'équipe sur ce Mac")));
  EXPECT_TRUE(shows(wizard(), PlatformWords::apply(QStringLiteral(
                                  "« Créer l'équipe sur ce Mac » : ce Mac garde l'annuaire de l'équipe. Rien à louer "
                                  "ni à installer. Garde ce Mac allumé : les autres Mac se mettent à jour en le "
                                  "joignant."))));
  shoot(wizard(), QStringLiteral("create-this-computer-what"));
}

// A passwd entry gives a person's name only when its full name is set and is not the login.
TEST(TeamNames, APasswdEntryGivesItsFullNameOnly) {
  // The rows fix the rule: the part before the first comma, trimmed, and nothing if it equals the
  // login whatever the case. "Léa Martin,Bureau 2,0102030405," gives "Léa Martin"; " ,,," leaves
  // one space, which trims to nothing; "Root" for root is dropped. "Marc" for marc2 stays, because
  // a common beginning is not equality.
  const struct {
    const char* gecos;
    const char* login;
    const char* person;
  } cases[] = {
      {"root", "root", ""},
      {"Root", "root", ""},
      {"", "lea", ""},
      {" ,,,", "lea", ""},
      {"Léa Martin,,,", "lea", "Léa Martin"},
      {"Léa Martin,Bureau 2,0102030405,", "lea", "Léa Martin"},
      {"  Marc  ", "marc2", "Marc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TeamController::personOf(QString::fromUtf8(c.gecos), QString::fromUtf8(c.login)),
              QString::fromUtf8(c.person))
        << c.gecos;
}

TEST_F(TeamPage, JoinPageAsksForTheServerOnlyWhenTheInvitationAndTheNetworkDoNotGiveIt) {
  TeamSettings& p = page();
  click(qobject_cast<QAbstractButton*>(p.findChild<TeamChoiceTile*>(QStringLiteral("joinTile"))));
  ASSERT_NE(wizard(), nullptr);
  EXPECT_EQ(wizard()->windowTitle(), QStringLiteral("Rejoindre une équipe"));
  QLineEdit* invitation = shownField(wizard(), QStringLiteral("Invitation"));
  ASSERT_NE(invitation, nullptr);
  const QString notFound = QStringLiteral("Équipe pas trouvée sur ce réseau : donne l'adresse de son serveur.");

  // A link holds the server's address along with the code, where a code typed by hand holds no
  // address. That difference is what decides whether the page has to ask for one.
  const QString withServer = TeamInvitation::link(kServer, std::nullopt, std::nullopt, QStringLiteral("7KQ2M9XD"));
  // "7KQ2-M9" is too short to be a code, so the page neither goes on nor asks for a server.
  // "7KQ2-M9XD" is whole: « Suivant » is open and the address is asked for, as nothing gives it
  // yet. The link answers both questions alone. The same field is typed over each time, so the
  // address field must also go away again.
  const struct {
    QString text;
    bool next;
    bool askServer;
  } cases[] = {
      {QStringLiteral("7KQ2-M9"), false, false},
      {QStringLiteral("7KQ2-M9XD"), true, true},
      {withServer, true, false},
  };
  for (const auto& c : cases) {
    type(invitation, c.text);
    EXPECT_EQ(wizard()->nextButton()->isEnabled(), c.next) << c.text.toStdString();
    EXPECT_EQ(shows(wizard(), notFound), c.askServer) << c.text.toStdString();
    EXPECT_EQ(shownField(wizard(), QStringLiteral("Adresse du serveur")) != nullptr, c.askServer)
        << c.text.toStdString();
  }

  // A directory announced on the network: its name in green and its fingerprint, no address asked until one is
  // typed, and no going on before the fingerprint is confirmed.
  type(invitation, QStringLiteral("7KQ2-M9XD"));
  shoot(wizard(), QStringLiteral("join-not-found"));
  // 8 digits and 56 times 'e' make 64 hexadecimal digits. The page shows the first 16 in groups of
  // four, "3f2a 9c01 eeee eeee"; the state must keep all 64.
  const QString pin = QStringLiteral("3f2a9c01") + QString(56, QLatin1Char('e'));
  // The service is announced while the page is already open with a code typed in, so the page has
  // to change by itself, without another key.
  network_.put(QStringLiteral("Tom (Portable)"), TeamBeacon::serviceType, TeamBeacon::txt(kServer, pin));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return shows(wizard(), QStringLiteral("Équipe trouvée sur ce réseau (Tom (Portable))."));
      },
      3000));
  EXPECT_FALSE(shows(wizard(), notFound));
  EXPECT_EQ(shownField(wizard(), QStringLiteral("Adresse du serveur")), nullptr);
  EXPECT_TRUE(shows(wizard(), QStringLiteral("Empreinte de son serveur : 3f2a 9c01 eeee eeee")));
  EXPECT_FALSE(wizard()->nextButton()->isEnabled());
  auto* confirm = wizard()->findChild<QCheckBox*>(QStringLiteral("teamFoundConfirmed"));
  ASSERT_NE(confirm, nullptr);
  // click() checks that a button is enabled but not that it can be seen, so that is checked here.
  ASSERT_TRUE(confirm->isVisible());
  click(confirm);
  EXPECT_TRUE(wizard()->nextButton()->isEnabled());
  shoot(wizard(), QStringLiteral("join-found"));
  // Two separate values: what the network announced, and what the person agreed to. Ticking the
  // box must copy the first into the second whole, not the shortened form shown on screen.
  EXPECT_EQ(p.announcedPin(), pin);
  EXPECT_EQ(p.state().confirmedPin, pin);

  click(wizard()->nextButton());
  EXPECT_TRUE(shows(wizard(), QStringLiteral("Étape 2 sur 2")));
  // "Rejoindre" does not need the names.
  ASSERT_EQ(wizard()->primaryButton()->text(), QStringLiteral("Rejoindre"));
  EXPECT_TRUE(wizard()->primaryButton()->isVisible());
  EXPECT_TRUE(wizard()->primaryButton()->isEnabled());
  click(wizard()->backButton());
  // The search stops with the set-up.
  EXPECT_TRUE(team().beacon().searching());
  page_->hide();
  EXPECT_FALSE(team().beacon().searching());
}

TEST_F(TeamPage, ALinkFromOutsideOpensTheRightPathAtTheCurrentPage) {
  // Both names are given beforehand so that « Suivant » is open on the first page; without them
  // the click below would fail on a disabled button.
  team().setPerson(QStringLiteral("Léa"));
  team().setComputerName(QStringLiteral("Fixe"));
  const QString connection = QStringLiteral("vantel://serveur?adresse=https://vps.example:8791&code=VS-AAAA-BBBB-CCCC");
  // Makes sure that the text is a well-formed connection link, so a failure further down comes
  // from the page and not from the link.
  ASSERT_TRUE(TeamInvitation::parseConnection(connection).has_value());
  team().setPendingLink(connection);
  TeamSettings& p = page();
  // Taken when the set-up came on screen.
  EXPECT_FALSE(team().pendingLink().has_value());
  ASSERT_NE(wizard(), nullptr);
  EXPECT_EQ(wizard()->windowTitle(), QStringLiteral("Créer l'équipe"));
  EXPECT_TRUE(shows(wizard(), QStringLiteral("Étape 1 sur 3")));
  click(wizard()->nextButton());
  // Nobody clicked this row: a connection link points to a server that is already set up, so it
  // chooses the rented place by itself.
  EXPECT_TRUE(wizard()->findChild<PlaceRow*>(QStringLiteral("placeRented"))->on());
  click(wizard()->nextButton());
  QLineEdit* link = shownField(wizard(), QStringLiteral("Lien de connexion"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), connection);
  // The link carries its code in the "code" part, so there is no field for it. The field appears
  // only once the text is reduced to a bare address, a few lines below.
  EXPECT_EQ(shownField(wizard(), QStringLiteral("Code d'installation")), nullptr);
  QAbstractButton* connectButton = shownButton(wizard(), QStringLiteral("Connecter"));
  ASSERT_NE(connectButton, nullptr);
  EXPECT_TRUE(connectButton->isEnabled());
  shoot(wizard(), QStringLiteral("create-link"));
  // A bare address needs its installation code beside it.
  type(link, QStringLiteral("vps.example"));
  QLineEdit* code = shownField(wizard(), QStringLiteral("Code d'installation"));
  ASSERT_NE(code, nullptr);
  // The button fetched before the text changed is asked again: its state follows the fields, first
  // off for want of a code, then on once the code is typed.
  EXPECT_FALSE(connectButton->isEnabled());
  type(code, QStringLiteral("VS-AAAA-BBBB-CCCC"));
  EXPECT_TRUE(connectButton->isEnabled());

  // Anything else that arrives goes to the join path, the page unchanged.
  team().setPendingLink(QStringLiteral("pas une invitation"));
  settle();
  EXPECT_FALSE(team().pendingLink().has_value());
  // wizard() is checked inside the condition because the first sheet may be gone before the one of
  // the join path is up.
  ASSERT_TRUE(
      waitUntil([&] { return wizard() && wizard()->windowTitle() == QStringLiteral("Rejoindre une équipe"); }, 2000));
  settle();
  // Page 3 lies past the join path's last: its names page, both steps lit.
  EXPECT_TRUE(shows(wizard(), QStringLiteral("Étape 2 sur 2")));
  // The text is kept as it came although it is no invitation, so it stands in the field for the
  // person to see and change.
  EXPECT_EQ(p.state().invitationText, QStringLiteral("pas une invitation"));
  EXPECT_EQ(wizard()->footer(),
            (QStringList{QStringLiteral("Fermer"), QStringLiteral("Retour"), QStringLiteral("Rejoindre")}));
}

TEST_F(TeamPage, AFailedJoinStaysInTheWizardWithItsReasonInOrange) {
  TeamSettings& p = page();
  click(qobject_cast<QAbstractButton*>(p.findChild<TeamChoiceTile*>(QStringLiteral("joinTile"))));
  type(shownField(wizard(), QStringLiteral("Invitation")), QStringLiteral("7KQ2-M9XD"));
  // The network is empty and the code names no server, so the address field is there. directory_
  // stays null, so no in-process server answers this join.
  type(shownField(wizard(), QStringLiteral("Adresse du serveur")), QStringLiteral("annuaire.example"));
  click(wizard()->nextButton());
  click(wizard()->primaryButton());
  // Waits for both: the problem to be set and the controller to be free again. Looking at the
  // first alone could catch the page in the middle of the attempt.
  ASSERT_TRUE(waitUntil([&] { return p.state().problem.has_value() && !team().busy(); }, 20000));
  EXPECT_FALSE(team().connected());
  ASSERT_NE(wizard(), nullptr);
  EXPECT_TRUE(wizard()->isVisible());
  settle();
  auto* inWizard = wizard()->findChild<QLabel*>(QStringLiteral("wizardProblem"));
  ASSERT_NE(inWizard, nullptr);
  EXPECT_TRUE(inWizard->isVisibleTo(wizard()));
  EXPECT_EQ(inWizard->text(), *p.state().problem);
  EXPECT_EQ(inWizard->palette().color(QPalette::WindowText), Theme::orange());
  // The reason is shown twice, in the wizard and on the page behind it, from the same state.
  // Closing the wizard has to clear both.
  EXPECT_TRUE(p.problemLabel()->isVisibleTo(&p));
  EXPECT_EQ(p.state().invitationText, QStringLiteral("7KQ2-M9XD"));
  EXPECT_EQ(p.state().page, 2);
  shoot(wizard(), QStringLiteral("join-failed"));
  // Closing clears the problem.
  click(wizard()->closeButton());
  EXPECT_FALSE(p.state().problem.has_value());
  EXPECT_FALSE(p.problemLabel()->isVisibleTo(&p));
}

TEST_F(TeamPage, ConnectedPageOffersWhatTheRoleAllows) {
  const struct {
    TeamRole role;
    bool admin;
  } cases[] = {{TeamRole::admin, true}, {TeamRole::membre, false}};
  for (const auto& c : cases) {
    // The page is dropped before the controller it refers to, and the controller before the new
    // configuration is written. Without the second reset, the page of the member would be shown
    // with the administrator's role.
    page_.reset();
    team_.reset();
    seedConfig(c.role);
    TeamSettings& p = page();
    ASSERT_TRUE(team().connected());
    ASSERT_NE(p.connectedPage(), nullptr);
    EXPECT_EQ(p.setupPage(), nullptr);
    EXPECT_EQ(wizard(), nullptr);
    EXPECT_TRUE(shows(&p, QStringLiteral("Connecté à annuaire.example")));
    // Each of these three lines checks both ways: the button is there for an administrator and
    // absent for a member. The buttons that follow are the same for both roles.
    EXPECT_EQ(shownButton(&p, QStringLiteral("Inviter un ordinateur")) != nullptr, c.admin);
    EXPECT_EQ(shownButton(&p, QStringLiteral("Lecture seule")) != nullptr, c.admin);
    EXPECT_EQ(shownButton(&p, QStringLiteral("Feuille de secours…")) != nullptr, c.admin);
    EXPECT_NE(shownButton(&p, QStringLiteral("Mettre à jour maintenant")), nullptr);
    EXPECT_EQ(shownButton(&p, QStringLiteral("Reprendre")), nullptr);
    // Not hosted here: only the pause and leave rows.
    EXPECT_NE(shownButton(&p, QStringLiteral("Mettre en pause")), nullptr);
    EXPECT_NE(shownButton(&p, QStringLiteral("Quitter l'équipe…")), nullptr);
    EXPECT_EQ(shownButton(&p, QStringLiteral("Arrêter l'annuaire…")), nullptr);
    EXPECT_FALSE(shows(&p, PlatformWords::apply(QStringLiteral("L'annuaire de l'équipe est sur ce Mac."))));
    EXPECT_EQ(p.findChild<QWidget*>(QStringLiteral("teamProgress")), nullptr);
    EXPECT_EQ(p.diagram()->steps().last().label,
              QStringLiteral("0 ") + PlatformWords::apply(QStringLiteral("autre Mac")));
    shoot(&p, c.admin ? QStringLiteral("connected-admin") : QStringLiteral("connected-member"));
  }
}

TEST_F(TeamPage, IntroductionPausesDuringAnEvent) {
  seedConfig(TeamRole::membre);
  event_ = true;
  TeamSettings& p = page();
  const QList<TeamFlowStep> steps = p.diagram()->steps();
  // The steps alternate node, link, node, link, node. Positions 1 and 3 are the links out and
  // back, and 2 and 4 are the directory and the other computers.
  ASSERT_EQ(steps.size(), 5);
  EXPECT_EQ(steps[1].label, QStringLiteral("en pause pendant le tournage"));
  // ok is optional, so the comparison is with a set value of false. A link with nothing in it
  // would not be equal, and that is a different state from one that is stopped.
  EXPECT_EQ(steps[1].ok, std::optional<bool>(false));
  EXPECT_EQ(steps[3].ok, std::optional<bool>(false));
  EXPECT_FALSE(steps[2].on);
  EXPECT_FALSE(steps[4].on);
  EXPECT_FALSE(shows(&p, PlatformWords::apply(QStringLiteral("Rien ne part tant que ce Mac n'est pas connecté."))));
  // The number given counts every computer, this one included, and the label names the others: 4
  // gives 4 - 1 = 3. A count of 0 must stay 0 and not become -1.
  EXPECT_EQ(TeamSettings::othersLabel(true, 4),
            QStringLiteral("3 ") + PlatformWords::apply(QStringLiteral("autres Mac")));
  EXPECT_EQ(TeamSettings::othersLabel(true, 0),
            QStringLiteral("0 ") + PlatformWords::apply(QStringLiteral("autre Mac")));
}

TEST_F(TeamPage, LeavingByClicksAsksFirstThenShowsTheSetUpAgain) {
  seedConfig(TeamRole::admin);
  TeamSettings& p = page();
  ASSERT_TRUE(team().connected());
  auto* stop = p.findChild<TeamStopSection*>();
  ASSERT_NE(stop, nullptr);
  // Cancelling changes nothing.
  click(shownButton(&p, QStringLiteral("Quitter l'équipe…")));
  ASSERT_TRUE(waitUntil([&] { return stop->confirmation() && stop->confirmation()->isVisible(); }, 2000));
  EXPECT_EQ(stop->confirmation()->windowTitle(), QStringLiteral("Quitter l'équipe ?"));
  click(shownButton(stop->confirmation(), QStringLiteral("Annuler")));
  // The first confirmation has to be gone before the button is clicked again; otherwise the next
  // wait could be met by the dialog that is closing.
  EXPECT_TRUE(waitUntil([&] { return stop->confirmation() == nullptr; }, 2000));
  EXPECT_TRUE(team().connected());

  click(shownButton(&p, QStringLiteral("Quitter l'équipe…")));
  ASSERT_TRUE(waitUntil([&] { return stop->confirmation() && stop->confirmation()->isVisible(); }, 2000));
  shoot(stop->confirmation(), QStringLiteral("leave-confirmation"));
  click(shownButton(stop->confirmation(), QStringLiteral("Quitter")));
  // The directory does not answer; leaving completes all the same.
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return p.setupPage() != nullptr;
      },
      20000));
  EXPECT_FALSE(team().connected());
  // The file goes off the window's thread, soon after.
  EXPECT_TRUE(waitUntil([&] { return !QFile::exists(folder_ + u'/' + TeamController::file); }, 5000));
  EXPECT_NE(p.findChild<TeamChoiceTile*>(QStringLiteral("createTile")), nullptr);
}

// A team made by its server link through the wizard's pages, on a directory in this process: the connected page
// once the computers' list has come.
void TeamPage::connectByLink() {
  // The server comes before any call to team(), which would otherwise build a controller with
  // neither the in-process transport nor a database, and keep it.
  directory_ = std::make_unique<TeamHomeServer>(vantel::test::makeTempDir(QStringLiteral("directory")));
  // The code is asked of this very server, so the server will know it. The fingerprint is 64 times
  // 'c', which the invitation test later looks for as "cccc cccc".
  const QString link = QStringLiteral("vantel://serveur?adresse=") + kServer.toString() + QStringLiteral("&code=") +
                       directory_->newInstallCode() + QStringLiteral("&empreinte=") + QString(64, QLatin1Char('c'));
  team().setPerson(QStringLiteral("Léa"));
  team().setComputerName(QStringLiteral("Fixe"));
  team().setPendingLink(link);
  TeamSettings& p = page();
  ASSERT_NE(wizard(), nullptr);
  // The link has chosen the rented place and the names are set, so two clicks lead from the names
  // past the place to the page with « Connecter ».
  click(wizard()->nextButton());
  click(wizard()->nextButton());
  click(shownButton(wizard(), QStringLiteral("Connecter")));
  // On failure the page's own problem text is printed, which tells a refused connection from one
  // that was merely slow.
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return p.connectedPage() != nullptr;
      },
      30000))
      << p.state().problem.value_or(QString()).toStdString();
  EXPECT_FALSE(team().busy());
  EXPECT_TRUE(waitUntil([&] { return wizard() == nullptr; }, 2000));
  ASSERT_TRUE(team().isAdmin());
  // The connected page can appear before the list of computers has been read. Waiting for a first
  // row lets callers take rows[0] straight after this helper.
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return !p.findChildren<QWidget*>(QStringLiteral("computer")).isEmpty();
      },
      20000));
}

// Connected as above, then a second computer joins by an invitation; its name is in the library, as after its
// first update, and the page lists both.
void TeamPage::connectWithASecondComputer() {
  ASSERT_NO_FATAL_FAILURE(connectByLink());
  TeamSettings& p = *page_;
  click(shownButton(&p, QStringLiteral("Inviter un ordinateur")));
  ASSERT_TRUE(waitUntil([&] { return team().invitation().has_value(); }, 30000));
  const auto keys = TeamInvitation::keys(team().invitation()->code);
  ASSERT_TRUE(keys);
  // The second computer speaks to the directory directly, by the lookup key drawn from the code,
  // and not through the controller. The page therefore knows nothing of it until its next update.
  TeamClient(kServer, std::nullopt, std::nullopt, team_test::inProcess(*directory_))
      .join(keys->lookup, QStringLiteral("PORTABLE-B"), TeamClient::newToken());
  // The other computer's name, as the library has it from its last update.
  db_->queue().write([](DatabaseConnection& c) {
    c.prepare("INSERT INTO teamComputer(id, person, name) VALUES (?, ?, ?)")
        .bind(QStringLiteral("PORTABLE-B"), QStringLiteral("Marc"), QStringLiteral("Portable"))
        .run();
  });
  click(shownButton(&p, QStringLiteral("Mettre à jour maintenant")));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        const QList<QWidget*> rows = p.findChildren<QWidget*>(QStringLiteral("computer"));
        // The order of the two rows is not assumed, so the name is looked for in both. The
        // controller must also be free, or an action that the caller starts next could find it
        // busy.
        return rows.size() == 2 && !team().busy() &&
               (shows(rows[0], QStringLiteral("Portable")) || shows(rows[1], QStringLiteral("Portable")));
      },
      20000));
}

TEST_F(TeamPage, AnAdministratorConnectsByLinkThenInvitesAndManagesTheComputers) {
  ASSERT_NO_FATAL_FAILURE(connectByLink());
  TeamSettings& p = *page_;
  // The computers come with the page: this one, marked, with its role menu and no removal.
  QList<QWidget*> rows = p.findChildren<QWidget*>(QStringLiteral("computer"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(shows(rows[0], PlatformWords::apply(QStringLiteral(" · ce Mac"))));
  EXPECT_TRUE(shows(rows[0], QStringLiteral("Administrateur")));
  EXPECT_EQ(shownButton(rows[0], QStringLiteral("Retirer…")), nullptr);
  auto* roleMenu = rows[0]->findChild<QToolButton*>(QStringLiteral("roleMenu"));
  ASSERT_NE(roleMenu, nullptr);
  // The role that the computer already has is not among the choices that can be used: for an
  // administrator only the other two remain enabled.
  QStringList enabled;
  for (QAction* a : roleMenu->menu()->actions())
    if (a->isEnabled()) enabled << a->text();
  EXPECT_EQ(enabled, (QStringList{QStringLiteral("Membre"), QStringLiteral("Lecture seule")}));

  // An invitation: its QR code, its code, and the link copied.
  click(shownButton(&p, QStringLiteral("Inviter un ordinateur")));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return p.findChild<QWidget*>(QStringLiteral("invitationPanel")) != nullptr;
      },
      30000))
      << p.state().problem.value_or(QString()).toStdString();
  ASSERT_TRUE(team().invitation().has_value());
  const TeamController::Invitation invitation = *team().invitation();
  auto* code = p.findChild<QLabel*>(QStringLiteral("invitationCode"));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->text(), invitation.code);
  auto* qr = p.findChild<QLabel*>(QStringLiteral("invitationQr"));
  ASSERT_NE(qr, nullptr);
  EXPECT_EQ(qr->size(), QSize(132, 132));
  EXPECT_TRUE(TeamInvitation::parse(invitation.link).has_value());
  // The fingerprint a computer joining through the network compares.
  ASSERT_TRUE(team().config()->pin);
  // The beginning of the fingerprint given in the connection link, 64 times 'c', in the same
  // groups of four as on the join page.
  EXPECT_TRUE(shows(&p, QStringLiteral("Empreinte du serveur : cccc cccc")));
  shoot(&p, QStringLiteral("invitation"));
  click(shownButton(&p, QStringLiteral("Copier l'invitation")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), invitation.link);
  // No mail program on this desktop: « Envoyer… » says so rather than doing nothing.
  {
    // An empty folder as the whole PATH makes the opening of a mailto address fail on any machine.
    // The old value is put back before the first ASSERT of this block, because an early return
    // would leave the tests that follow without their programs.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", vantel::test::makeTempDir(QStringLiteral("nomail")).toUtf8());
    QStringList told;
    FileManager::setFailureReporter([&](const QString& message) { told << message; });
    click(shownButton(&p, QStringLiteral("Envoyer…")));
    EXPECT_TRUE(waitUntil([&] { return !told.isEmpty(); }, 10000));
    // The reporter holds a reference to told, which ends with this block, so it is taken away
    // before that.
    FileManager::setFailureReporter({});
    qputenv("PATH", path);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Impossible d'ouvrir « mailto:"))) << told[0].toStdString();
  }
  // Closing the panel also makes the controller forget the invitation; it is not just hidden.
  click(shownButton(&p, QStringLiteral("Fermer")));
  EXPECT_FALSE(team().invitation().has_value());
  EXPECT_EQ(p.findChild<QWidget*>(QStringLiteral("invitationPanel")), nullptr);

  // A role chosen in the menu reaches the directory, and the row follows the list read back.
  roleMenu =
      p.findChildren<QWidget*>(QStringLiteral("computer"))[0]->findChild<QToolButton*>(QStringLiteral("roleMenu"));
  // The menu was looked up again because the rows can be made anew each time the list is read
  // back; the pointer from the start of the test may no longer be valid.
  ASSERT_NE(roleMenu, nullptr);
  // trigger() runs the action without opening the menu, whose popup would wait for the mouse or
  // the keyboard.
  for (QAction* a : roleMenu->menu()->actions())
    if (a->text() == QStringLiteral("Lecture seule")) a->trigger();
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        const QList<QWidget*> now = p.findChildren<QWidget*>(QStringLiteral("computer"));
        return !team().busy() && now.size() == 1 && shows(now[0], QStringLiteral("Lecture seule"));
      },
      30000))
      << p.state().problem.value_or(QString()).toStdString();
  EXPECT_FALSE(p.state().problem.has_value());
  shoot(&p, QStringLiteral("connected-role"));
}

// The administrator's page stays open while the invited computer joins: the next update lists it, as the page then
// says the team is up to date.
// The directory out of reach: the time of the last news reads in 24 hours in any session language, no « 4:05 PM »
// under LANG=en_US.
TEST_F(TeamPage, TheOfflineLineSaysTheLastNewsTimeTheFrenchWay) {
  // The default locale belongs to the whole process. The destructor restores it even when an
  // ASSERT leaves the test early, so later tests do not run in English.
  struct SessionLocale {
    SessionLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~SessionLocale() { QLocale::setDefault(QLocale::system()); }
  } english;
  ASSERT_NO_FATAL_FAILURE(connectByLink());
  TeamSettings& p = *page_;
  // The first update must have finished, for it is what stores lastSync. Without that time there
  // would be nothing to compare the offline line with.
  ASSERT_TRUE(waitUntil([&] { return !team().busy() && team().config() && team().config()->lastSync; }));
  // An explicit pattern, so the expected text does not follow the locale set above: five past four
  // in the afternoon is 16:05. It is read before the cut, as the failed update must not move the
  // time of the last news.
  const QString last = team().config()->lastSync->toLocalTime().toString(QStringLiteral("HH:mm"));
  offline_ = true;
  click(shownButton(&p, QStringLiteral("Mettre à jour maintenant")));
  ASSERT_TRUE(waitUntil([&] { return team().status().kind == TeamController::Status::Kind::offline; }))
      << TeamSettings::statusText(team()).toStdString();
  settle();
  EXPECT_TRUE(shows(&p, QStringLiteral("Annuaire hors ligne · dernières infos de ") + last + u'.'))
      << TeamSettings::statusText(team()).toStdString();
}

TEST_F(TeamPage, AComputerThatJoinsWhileThePageIsShownIsListedAtTheNextUpdate) {
  ASSERT_NO_FATAL_FAILURE(connectByLink());
  TeamSettings& p = *page_;
  // The update started by connecting must be over first, so that the invitation is asked of a
  // controller at rest.
  ASSERT_TRUE(waitUntil([&] { return team().status().kind == TeamController::Status::Kind::idle; }, 20000));
  click(shownButton(&p, QStringLiteral("Inviter un ordinateur")));
  ASSERT_TRUE(waitUntil([&] { return team().invitation().has_value(); }, 30000));
  // The invited computer joins by the code, from elsewhere.
  const auto keys = TeamInvitation::keys(team().invitation()->code);
  ASSERT_TRUE(keys);
  TeamClient(kServer, std::nullopt, std::nullopt, team_test::inProcess(*directory_))
      .join(keys->lookup, QStringLiteral("PORTABLE-B"), TeamClient::newToken());
  // Still 0: the directory has the second computer, but the page shows the last list it read. The
  // 1 after the update proves that the update brought it.
  EXPECT_EQ(p.diagram()->steps().last().label,
            QStringLiteral("0 ") + PlatformWords::apply(QStringLiteral("autre Mac")));

  click(shownButton(&p, QStringLiteral("Mettre à jour maintenant")));
  EXPECT_TRUE(waitUntil(
      [&] {
        settle();
        return p.findChildren<QWidget*>(QStringLiteral("computer")).size() == 2 &&
               team().status().kind == TeamController::Status::Kind::idle;
      },
      20000));
  EXPECT_EQ(p.diagram()->steps().last().label,
            QStringLiteral("1 ") + PlatformWords::apply(QStringLiteral("autre Mac")));
  EXPECT_TRUE(shows(&p, QStringLiteral(" · mis à jour à l'instant")));
}

// Every row of the computers' list has the same « Rôle » and « Retirer… » buttons: a screen reader hears each with
// the computer it acts on, so two rows are never heard alike.
TEST_F(TeamPage, EachComputersButtonsAreHeardWithTheirComputer) {
  ASSERT_NO_FATAL_FAILURE(connectWithASecondComputer());
  TeamSettings& p = *page_;
  // Reads the name through the accessibility interface, as a screen reader does. accessibleName()
  // would give only a name that was set by hand and be empty for one that Qt takes from the
  // button's text.
  const auto heard = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  QStringList all;
  for (QWidget* row : p.findChildren<QWidget*>(QStringLiteral("computer"))) {
    const QString name = row->findChild<QLabel*>(QStringLiteral("computerName"))->text();
    const bool mine = row->property("computerId").toString() == team().config()->computer;
    SCOPED_TRACE(name.toStdString());
    auto* role = row->findChild<QToolButton*>(QStringLiteral("roleMenu"));
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->text(), QStringLiteral("Rôle"));
    EXPECT_TRUE(heard(role).contains(QStringLiteral("Rôle"))) << heard(role).toStdString();
    EXPECT_TRUE(heard(role).contains(name)) << heard(role).toStdString();
    all << heard(role);
    QAbstractButton* remove = shownButton(row, QStringLiteral("Retirer…"));
    // The removal button must be absent on this computer's own row and present on the other; one
    // comparison covers both cases.
    EXPECT_EQ(remove == nullptr, mine);
    if (!remove) continue;
    EXPECT_TRUE(heard(remove).startsWith(QStringLiteral("Retirer"))) << heard(remove).toStdString();
    EXPECT_TRUE(heard(remove).contains(name)) << heard(remove).toStdString();
    all << heard(remove);
  }
  // Three names are expected: « Rôle » on both rows and « Retirer… » on the other computer's only.
  // If two were alike, removing duplicates would leave fewer than 3.
  ASSERT_EQ(all.size(), 3);
  all.removeDuplicates();
  EXPECT_EQ(all.size(), 3) << all.join(QStringLiteral(" | ")).toStdString();
}

// The rows are made again when the list read back changes: the keyboard on a row's « Rôle » menu stays on that
// computer's menu once its new role is shown, rather than being dropped.
TEST_F(TeamPage, TheKeyboardStaysOnAComputersRoleMenuWhenItsRowIsMadeAgain) {
  ASSERT_NO_FATAL_FAILURE(connectWithASecondComputer());
  TeamSettings& p = *page_;
  // Rows are found by the computer's identifier because neither their order nor their pointers can
  // be relied on once the list is rebuilt. Null when that computer has no row at the moment.
  const auto rowOf = [&](const QString& id) -> QWidget* {
    for (QWidget* row : p.findChildren<QWidget*>(QStringLiteral("computer")))
      if (row->property("computerId").toString() == id) return row;
    return nullptr;
  };
  QApplication::setActiveWindow(&p);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  auto* menu = rowOf(QStringLiteral("PORTABLE-B"))->findChild<QToolButton*>(QStringLiteral("roleMenu"));
  ASSERT_NE(menu, nullptr);
  menu->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), menu);
  // The action is triggered without a popup, which would take the keyboard itself, so the focus is
  // still on the button when the new role is sent.
  for (QAction* a : menu->menu()->actions())
    if (a->text() == QStringLiteral("Lecture seule")) a->trigger();
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        QWidget* row = rowOf(QStringLiteral("PORTABLE-B"));
        return !team().busy() && row && shows(row, QStringLiteral("Lecture seule"));
      },
      30000))
      << p.state().problem.value_or(QString()).toStdString();
  settle();
  // The focused widget is compared with a menu looked up now. The pointer held in menu may belong
  // to the row that was replaced and must not be used any more.
  QWidget* at = QApplication::focusWidget();
  ASSERT_NE(at, nullptr) << "the keyboard was dropped";
  EXPECT_EQ(at, rowOf(QStringLiteral("PORTABLE-B"))->findChild<QToolButton*>(QStringLiteral("roleMenu")))
      << at->objectName().toStdString() << " " << at->accessibleName().toStdString();
}

TEST_F(TeamPage, TheRescueSheetRunsOnceAtATimeAndItsFailureIsSaid) {
  seedConfig(TeamRole::admin);
  // Keeps the page's completion callback, so the test decides when the rescue sheet ends and can
  // look at the page while it is still running.
  std::function<void(const std::optional<QString>&)> pending;
  int asked = 0;
  TeamSettings::Services services;
  services.rescue = [&](QWidget*, std::function<void(const std::optional<QString>&)> done) {
    ++asked;
    pending = std::move(done);
  };
  TeamSettings& p = page(std::move(services));
  QAbstractButton* rescue = shownButton(&p, QStringLiteral("Feuille de secours…"));
  QAbstractButton* invite = shownButton(&p, QStringLiteral("Inviter un ordinateur"));
  ASSERT_TRUE(rescue && invite);
  click(rescue);
  EXPECT_EQ(asked, 1);
  // The controller counts as busy from the click until the callback is called, which is what holds
  // back both buttons. A rescue service that never called it would leave them disabled.
  EXPECT_TRUE(team().busy());
  // Neither can start again while it runs.
  EXPECT_FALSE(rescue->isEnabled());
  EXPECT_FALSE(invite->isEnabled());
  const QString reason =
      QStringLiteral("La nouvelle feuille n'a pas pu être écrite : l'ancienne ne permet plus d'entrer.");
  // A text means failure and is shown as it stands; nullopt means that there is nothing to report.
  pending(reason);
  settle();
  EXPECT_FALSE(team().busy());
  EXPECT_TRUE(rescue->isEnabled());
  EXPECT_EQ(p.state().problem, std::optional<QString>(reason));
  EXPECT_TRUE(p.problemLabel()->isVisibleTo(&p));
  EXPECT_EQ(p.problemLabel()->text(), reason);
  // Written (or cancelled): the line clears at the next action.
  click(rescue);
  pending(std::nullopt);
  settle();
  EXPECT_FALSE(p.state().problem.has_value());
  EXPECT_FALSE(p.problemLabel()->isVisibleTo(&p));
}

TEST_F(TeamPage, TheSettingsWindowListsTheSharedLibraryAndItsTeamBlocksFollowTheMembership) {
  // The window remembers its last section in QSettings, which outlives a test, so it starts here
  // from empty settings.
  QSettings().clear();
  seedConfig(TeamRole::admin);
  SettingsBench bench;
  FakeFolderChooser chooser;
  SettingsWindow window(bench.parts(), chooser);
  // The section is listed only once a function that makes its page has been given, so a window
  // without a team page does not show an empty entry.
  EXPECT_FALSE(window.listed().contains(SettingsSection::equipe));
  window.setTeamPage([&]() -> SettingsPage* {
    TeamSettings::Services services;
    services.eventRunning = [] { return false; };
    return new TeamSettingsPage(bench.parts(), team(), std::move(services), {});
  });
  window.show();
  const int row = int(window.listed().indexOf(SettingsSection::equipe));
  ASSERT_EQ(row, 5);
  QListWidget* list = window.sidebar();
  EXPECT_EQ(list->item(row)->text(), QStringLiteral("Bibliothèque partagée"));
  // The entries of the list are not widgets: the click goes to the viewport, at the middle of the
  // entry's rectangle, which is given in the viewport's coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  settle();
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(QStringLiteral("settingsTab")).toString(), QStringLiteral("equipe"));
  auto* teamPage = qobject_cast<TeamSettingsPage*>(window.page());
  ASSERT_NE(teamPage, nullptr);
  // A member: the shared descriptions under the team's page, then the names behind their fold.
  ASSERT_NE(teamPage->sharedDescriptions(), nullptr);
  EXPECT_TRUE(
      teamPage->sharedDescriptions()->status()->text().startsWith(QStringLiteral("Par le serveur de l'équipe")));
  ASSERT_NE(teamPage->namesFold(), nullptr);
  EXPECT_FALSE(teamPage->namesFold()->isOpen());
  EXPECT_EQ(shownField(&window, QStringLiteral("Ton nom")), nullptr);
  click(teamPage->namesFold()->button());
  QLineEdit* person = shownField(&window, QStringLiteral("Ton nom"));
  ASSERT_NE(person, nullptr);
  type(person, QStringLiteral("Tom"));
  EXPECT_EQ(team().person(), QStringLiteral("Tom"));
  shoot(&window, QStringLiteral("window-member"));

  // Leaving takes both away at once.
  click(shownButton(&window, QStringLiteral("Quitter l'équipe…")));
  auto* stop = window.findChild<TeamStopSection*>();
  ASSERT_TRUE(stop && waitUntil([&] { return stop->confirmation() != nullptr; }, 2000));
  click(shownButton(stop->confirmation(), QStringLiteral("Quitter")));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return !team().connected();
      },
      20000));
  settle();
  // The same page object stays in the window; only its two blocks for members are gone. They are
  // asked for again, since pointers taken before leaving would be stale.
  EXPECT_EQ(teamPage->sharedDescriptions(), nullptr);
  EXPECT_EQ(teamPage->namesFold(), nullptr);
  EXPECT_NE(teamPage->teamSettings()->setupPage(), nullptr);
  shoot(&window, QStringLiteral("window-not-member"));
}

TEST_F(TeamPage, ADirectoryStoppedHereIsOfferedAgainOnlyWhileItsDataIsThere) {
  seedConfig(TeamRole::admin);
  const QString stopped = PlatformWords::apply(QStringLiteral("L'annuaire de l'équipe a été arrêté sur ce Mac."));
  // Starts without the data, then with it. Only the page is made again: the controller and its
  // membership stay the same, so the folder is the one thing that differs between the rounds.
  for (const bool data : {false, true}) {
    page_.reset();
    const QString dataFolder = QDir(folder_).filePath(TeamHomeHost::folder());
    if (data)
      ASSERT_TRUE(QDir().mkpath(dataFolder));
    else
      QDir(dataFolder).removeRecursively();
    TeamSettings& p = page();
    // Whether the folder is there is read off the main thread.
    const bool shown = waitUntil(
        [&] {
          settle();
          return shows(&p, stopped);
        },
        data ? 5000 : 500);
    // Without data the wait is meant to run out, so it is kept to 500 ms. With data, 5000 ms is
    // only a ceiling for the answer from the other thread.
    EXPECT_EQ(shown, data);
    EXPECT_EQ(shownButton(&p, QStringLiteral("Relancer")) != nullptr, data);
    EXPECT_FALSE(shows(&p, PlatformWords::apply(QStringLiteral("L'annuaire de l'équipe est sur ce Mac."))));
  }
}

TEST_F(TeamPage, PausingStopsTheExchangesAndOneClickResumesThem) {
  // A directory in the process, so the controller has the settings it keeps the pause in.
  directory_ = std::make_unique<TeamHomeServer>(vantel::test::makeTempDir(QStringLiteral("directory")));
  seedConfig(TeamRole::membre);
  TeamSettings& p = page();
  auto* stop = p.findChild<TeamStopSection*>();
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->pauseButton()->text(), QStringLiteral("Mettre en pause"));
  click(stop->pauseButton());
  EXPECT_TRUE(team().isPaused());
  EXPECT_EQ(stop->pauseButton()->text(), QStringLiteral("Reprendre"));
  EXPECT_TRUE(stop->pauseButton()->isEnabled());
  EXPECT_TRUE(
      shows(&p, QStringLiteral("En pause : rien n'est envoyé ni reçu. Tout reprend en cliquant sur « Reprendre ».")));
  // The status section offers "Reprendre" in place of the update.
  EXPECT_EQ(shownButton(&p, QStringLiteral("Mettre à jour maintenant")), nullptr);
  // One in the stop section, where the pause button has changed its text, and one in the status
  // section, in place of the update button.
  EXPECT_EQ(shownButtons(&p, QStringLiteral("Reprendre")).size(), 2);
  shoot(&p, QStringLiteral("paused"));
  // Resuming from the status section: the pause is gone and a sync starts at once.
  QAbstractButton* resume = p.findChild<QPushButton*>(QStringLiteral("resume"));
  ASSERT_NE(resume, nullptr);
  click(resume);
  EXPECT_FALSE(team().isPaused());
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return stop->pauseButton()->text() == QStringLiteral("Mettre en pause");
      },
      5000));
  EXPECT_NE(shownButton(&p, QStringLiteral("Mettre à jour maintenant")), nullptr);
  // Only the pause is ruled out. The sync that has just begun may be running, finished or failed
  // by now, so no exact state can be expected.
  EXPECT_NE(team().status().kind, TeamController::Status::Kind::userPaused);
}

TEST_F(TeamPage, AQrCodeReadByTheCameraReplacesTheInvitationOnTheJoinPage) {
  // Keeps the function that the page gives to the scanner; calling it later plays the part of the
  // camera reading a code.
  std::function<void(const QString&)> handOver;
  int opened = 0;
  TeamSettings::Services services;
  services.scanner = [&](std::function<void(const QString&)> onCode, QWidget* parent) -> QDialog* {
    ++opened;
    handOver = std::move(onCode);
    auto* sheet = new QDialog(parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
  };
  TeamSettings& p = page(std::move(services));
  click(qobject_cast<QAbstractButton*>(p.findChild<TeamChoiceTile*>(QStringLiteral("joinTile"))));
  type(shownField(wizard(), QStringLiteral("Invitation")), QStringLiteral("tapé à la main"));
  click(shownButton(wizard(), QStringLiteral("Lire un QR code avec la caméra…")));
  // An ASSERT because handOver is still empty if the scanner was not opened, and calling an empty
  // std::function throws.
  ASSERT_EQ(opened, 1);
  EXPECT_TRUE(p.state().scanning);
  const QString link = TeamInvitation::link(kServer, std::nullopt, std::nullopt, QStringLiteral("7KQ2M9XDP4RT"));
  handOver(link);
  settle();
  EXPECT_EQ(p.state().step, TeamSettings::Step::join);
  // The scanned link takes the place of the text typed before and is not added to it. The field
  // and the state must agree, since « Suivant » is judged from them.
  EXPECT_EQ(p.state().invitationText, link);
  EXPECT_EQ(shownField(wizard(), QStringLiteral("Invitation"))->text(), link);
  EXPECT_TRUE(wizard()->nextButton()->isEnabled());
  // Without a camera sheet in this build, the button is there but cannot be used.
  page_.reset();
  TeamSettings& plain = page();
  click(qobject_cast<QAbstractButton*>(plain.findChild<TeamChoiceTile*>(QStringLiteral("joinTile"))));
  QAbstractButton* scan = shownButton(wizard(), QStringLiteral("Lire un QR code avec la caméra…"));
  ASSERT_NE(scan, nullptr);
  EXPECT_FALSE(scan->isEnabled());
}
