// The remote team across two computers (root only): each computer is a process of this test program with its own
// HOME, driven by its window, in a network namespace of its own (a veth pair between them) with a host name of its
// own and its own avahi-daemon, so that "<name>.local" resolves from one to the other through nss-mdns as on an
// office network. Computer A creates the team hosted on itself by clicks and shows the invitation; computer B types
// the invitation's code, finds the directory through the beacon and joins, shares its plugged-in disk by its switch
// and tags a clip in its detail pane; A then lists B's disk in its sidebar with its holder and finds the clip by
// that keyword; then B leaves by clicks and its sync stops. The two wait for each other through flag files, always
// with a bound.
#include "app/entry/tests/form_steps.h"
#include "app/entry/tests/window_clicks.h"
#include "app/entry/vantel_app.h"
#include "app/model/library_browser_model.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/library/clip_detail_view.h"
#include "app/screens/library/library_panes.h"
#include "app/screens/library/library_results.h"
#include "app/screens/library/library_view.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/team/team_disk_share.h"
#include "app/screens/team/team_disks_sidebar.h"
#include "core/database/database_connection.h"
#include "core/database/tests/library_fixture.h"
#include "app/linking/tests/link_network.h"
#include "app/root/app_model.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/team/team_settings.h"
#include "app/screens/team/team_settings_page.h"
#include "app/screens/team/team_small_views.h"
#include "app/screens/team/team_stop_section.h"
#include "app/state/error_log.h"
#include "app/team/team_beacon.h"
#include "app/team/team_controller.h"
#include "common/platform_words.h"
#include "core/team/team_invitation.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <optional>

namespace {

using formsteps::field;
using formsteps::press;
using formsteps::settle;
using formsteps::typeInto;

using namespace vantel::test;

constexpr int kChildMs = 240000;
const QString kDisk = QStringLiteral("RUSH-B");
const QString kDiskUUID = QStringLiteral("B-0002");
const QString kClip = QStringLiteral("P-Festival/B/CLIP05.mp4");
const QString kKeyword = QStringLiteral("lanterne");

QString roadDir() { return qEnvironmentVariable("VANTEL_ROAD_DIR"); }

void raise(const QString& flag, const QByteArray& content = "1") {
  const QString path = roadDir() + u'/' + flag;
  ASSERT_TRUE(writeFile(path + QStringLiteral(".tmp"), content));
  ASSERT_TRUE(QFile::rename(path + QStringLiteral(".tmp"), path));
}

// The flag's content once raised; nothing when it was not within the time or the other side gave up.
std::optional<QByteArray> awaitFlag(const QString& flag, int timeoutMs = kChildMs) {
  const QString path = roadDir() + u'/' + flag;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    if (QFileInfo::exists(path)) return readFile(path);
    if (QFileInfo::exists(roadDir() + QStringLiteral("/abort"))) return std::nullopt;
    QTest::qWait(100);
  }
  return std::nullopt;
}

void picture(QWidget* w, const QString& name) { formsteps::picture(w, QStringLiteral("team-two-") + name); }

QAbstractButton* sidebarItem(MainWindow& window, const QString& title) {
  for (QAbstractButton* b : window.rootView()->sidebar()->itemButtons())
    if (b->text() == title) return b;
  return nullptr;
}

LibraryView* openSearch(MainWindow& window) {
  QAbstractButton* search = sidebarItem(window, QStringLiteral("Rechercher"));
  EXPECT_NE(search, nullptr);
  if (!search) return nullptr;
  QTest::mouseClick(search, Qt::LeftButton);
  settle();
  return qobject_cast<LibraryView*>(window.rootView()->currentView());
}

void typeSearch(LibraryView* library, const QString& text) {
  library->searchField()->setFocus();
  library->searchField()->selectAll();
  QTest::keyClick(library->searchField(), Qt::Key_Delete);
  QTest::keyClicks(library->searchField(), text);
  settle();
}

QStringList names(const QList<FileRow>& rows) {
  QStringList out;
  for (const FileRow& r : rows) out << QFileInfo(r.file.relativePath).fileName();
  out.sort();
  return out;
}

// "Mettre à jour maintenant", pressed until `done` holds, within the bound.
bool syncUntil(QWidget* settings, const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    settle();
    if (done()) return true;
    if (QAbstractButton* now = button(settings, QStringLiteral("Mettre à jour maintenant")); now && now->isEnabled())
      QTest::mouseClick(now, Qt::LeftButton, {}, now->rect().center());
    QTest::qWait(500);
  }
  return done();
}

// The application started afresh, its main window shown and its library open.
std::unique_ptr<VantelApp> startApp() {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  auto app = std::make_unique<VantelApp>();
  app->window().resize(1280, 900);
  app->window().show();
  EXPECT_TRUE(waitUntil([&] { return app->model().db() != nullptr; }, 30000));
  return app;
}

// The settings opened from the sidebar's button, on "Bibliothèque partagée".
TeamSettings* openTeamSettings(VantelApp& app) {
  QToolButton* open = nullptr;
  for (QToolButton* b : app.window().findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("Réglages")) open = b;
  EXPECT_TRUE(open && open->isVisible());
  if (!open) return nullptr;
  QTest::mouseClick(open, Qt::LeftButton);
  SettingsWindow* settings = app.settingsWindow();
  EXPECT_TRUE(settings && waitUntil([&] { return settings->isVisible(); }, 5000));
  if (!settings) return nullptr;
  settings->resize(860, 1000);
  QListWidget* list = settings->sidebar();
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == QStringLiteral("Bibliothèque partagée"))
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
  settle();
  auto* page = qobject_cast<TeamSettingsPage*>(settings->page());
  EXPECT_NE(page, nullptr);
  return page ? page->teamSettings() : nullptr;
}

// --- Computer A: creates the team hosted here, shows the invitation, waits for B to join and to leave.

void runHost() {
  auto app = startApp();
  ASSERT_TRUE(app);
  TeamController& team = app->model().teamController();
  TeamSettings* teamSettings = openTeamSettings(*app);
  ASSERT_NE(teamSettings, nullptr);
  SettingsWindow* settings = app->settingsWindow();

  press(teamSettings->findChild<TeamChoiceTile*>(QStringLiteral("createTile")));
  Shell::AssistantSheet* wizard = teamSettings->wizard();
  ASSERT_TRUE(wizard && wizard->isVisible());
  typeInto(field(wizard, QStringLiteral("Ton nom")), QStringLiteral("Lea"));
  typeInto(field(wizard, QStringLiteral("Nom de cet ordinateur")), QStringLiteral("Fixe"));
  press(wizard->nextButton());
  ASSERT_TRUE(wizard->findChild<PlaceRow*>(QStringLiteral("placeThisMac"))->on());
  press(wizard->nextButton());
  ASSERT_EQ(wizard->primaryButton()->text(), PlatformWords::apply(QStringLiteral("Créer l'équipe sur ce Mac")));
  press(wizard->primaryButton());
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return team.connected() && teamSettings->connectedPage() != nullptr;
      },
      60000))
      << teamSettings->state().problem.value_or(QString()).toStdString();
  // The directory's address is this computer's name on the local network.
  ASSERT_TRUE(team.config().has_value());
  EXPECT_EQ(team.config()->server.host(), QSysInfo::machineHostName() + QStringLiteral(".local"));

  // The connected page can draw its actions after it first shows, on a busy machine later still.
  QAbstractButton* invite = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        invite = button(settings, QStringLiteral("Inviter un ordinateur"));
        return invite && invite->isEnabled();
      },
      60000));
  press(invite);
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return teamSettings->findChild<QWidget*>(QStringLiteral("invitationPanel")) != nullptr;
      },
      60000))
      << teamSettings->state().problem.value_or(QString()).toStdString();
  auto* code = teamSettings->findChild<QLabel*>(QStringLiteral("invitationCode"));
  ASSERT_NE(code, nullptr);
  ASSERT_TRUE(team.invitation().has_value());
  ASSERT_EQ(code->text(), team.invitation()->code);
  picture(settings, QStringLiteral("a-invitation"));
  // What the user reads out to the other computer: the code as shown.
  raise(QStringLiteral("a.code"), code->text().toUtf8());

  // B's computer becomes a member of the team A hosts.
  ASSERT_TRUE(awaitFlag(QStringLiteral("b.joined")).has_value()) << "B did not join";
  ASSERT_TRUE(awaitFlag(QStringLiteral("b.shared")).has_value()) << "B did not share its disk";
  // B's disk in the sidebar, with the computer that holds it.
  MainWindow& window = app->window();
  const auto row = [&]() -> TeamDiskRow* {
    for (TeamDiskRow* r : window.findChildren<TeamDiskRow*>())
      if (r->name() == kDisk && r->isVisibleTo(&window)) return r;
    return nullptr;
  };
  ASSERT_TRUE(syncUntil(
      settings, [&] { return row() != nullptr; }, 90000))
      << "no row for B's disk; holders: " << team.holders().size() << "\n"
      << readFile(ErrorLog::path()).right(3000).toStdString();
  EXPECT_EQ(row()->chez(), QStringLiteral("chez Portable"));
  EXPECT_EQ(TeamDisksSidebar::whoHolds(team, kDiskUUID), QStringLiteral("Hugo (Portable)"));
  // The keyword B typed finds B's clip here.
  settings->hide();
  LibraryView* library = openSearch(window);
  ASSERT_NE(library, nullptr);
  typeSearch(library, kKeyword);
  EXPECT_TRUE(waitUntil(
      [&] {
        settle();
        return names(app->model().libraryBrowser().state().rows) == QStringList{QStringLiteral("CLIP05.mp4")};
      },
      30000))
      << names(app->model().libraryBrowser().state().rows).join(u' ').toStdString();
  picture(&window, QStringLiteral("a-found"));
  raise(QStringLiteral("a.seen"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("b.left")).has_value()) << "B did not leave";
  raise(QStringLiteral("a.done"));
  settings->close();
  app.reset();
}

// --- Computer B: joins by typing the code, then leaves by clicks.

class MemberComputer : public ModelTest {
 protected:
  void run();
};

void MemberComputer::run() {
  // B's disk, plugged in, with one clip in its library.
  const QString root = volumeFolder(kDisk, false);
  ASSERT_TRUE(writeFile(root + u'/' + kClip, QByteArray(4096, 'v')));
  mount(root, kDiskUUID, 4'000'000'000'000);
  auto app = startApp();
  ASSERT_TRUE(app);
  TeamController& team = app->model().teamController();
  {
    std::shared_ptr<AppDatabase> db = app->model().db();
    db->upsertVolume({kDiskUUID, kDisk, true, root}, std::nullopt);
    fixture::addFile(*db, kDiskUUID, kClip, 4096, MediaKind::video);
    // Read through once, as after its first scan: only disks read are offered to the team.
    db->queue().write([](DatabaseConnection& c) {
      c.prepare("UPDATE volume SET lastScan = ? WHERE uuid = ?").bind(QDateTime::currentDateTimeUtc(), kDiskUUID).run();
    });
  }
  const std::optional<QByteArray> typed = awaitFlag(QStringLiteral("a.code"));
  ASSERT_TRUE(typed.has_value()) << "A shows no invitation";
  const QString code = QString::fromUtf8(*typed);
  ASSERT_TRUE(TeamInvitation::normalize(code).has_value()) << code.toStdString();

  TeamSettings* teamSettings = openTeamSettings(*app);
  ASSERT_NE(teamSettings, nullptr);
  SettingsWindow* settings = app->settingsWindow();
  press(teamSettings->findChild<TeamChoiceTile*>(QStringLiteral("joinTile")));
  Shell::AssistantSheet* wizard = teamSettings->wizard();
  ASSERT_TRUE(wizard && wizard->isVisible());
  auto* invitation = wizard->findChild<QLineEdit*>(QStringLiteral("invitation"));
  ASSERT_NE(invitation, nullptr);
  typeInto(invitation, code);
  // A code names no server: the team's directory is found on this network by its beacon.
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        auto* found = wizard->findChild<QLabel*>(QStringLiteral("teamFound"));
        return found && found->isVisibleTo(wizard);
      },
      60000))
      << "the team's beacon was not found";
  EXPECT_TRUE(team.beacon().found().has_value());
  picture(wizard, QStringLiteral("b-found"));
  // The server's fingerprint is shown, and confirmed as the one on the administrator's invitation, before the code
  // is used.
  auto* pin = wizard->findChild<QLabel*>(QStringLiteral("teamFoundPin"));
  ASSERT_TRUE(pin && pin->isVisibleTo(wizard) && !pin->text().isEmpty());
  press(wizard->findChild<QCheckBox*>(QStringLiteral("teamFoundConfirmed")));
  press(wizard->nextButton());
  typeInto(field(wizard, QStringLiteral("Ton nom")), QStringLiteral("Hugo"));
  typeInto(field(wizard, QStringLiteral("Nom de cet ordinateur")), QStringLiteral("Portable"));
  ASSERT_EQ(wizard->primaryButton()->text(), QStringLiteral("Rejoindre"));
  press(wizard->primaryButton());
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return team.connected() && teamSettings->connectedPage() != nullptr;
      },
      90000))
      << teamSettings->state().problem.value_or(QString()).toStdString();
  ASSERT_TRUE(team.config().has_value());
  EXPECT_TRUE(team.config()->server.host().endsWith(QStringLiteral(".local")))
      << team.config()->server.host().toStdString();
  EXPECT_FALSE(team.isAdmin());
  picture(settings, QStringLiteral("b-joined"));
  raise(QStringLiteral("b.joined"));

  // The disk shared with the team by its switch.
  auto* share = teamSettings->findChild<TeamDiskShare*>();
  ASSERT_NE(share, nullptr);
  QCheckBox* toggle = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        for (QCheckBox* c : share->switches())
          if (c->accessibleName() == kDisk) toggle = c;
        return toggle != nullptr;
      },
      10000))
      << "no switch for the disk";
  if (!toggle->isChecked()) {
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
  }
  settle();
  ASSERT_TRUE(toggle->isChecked());

  // A keyword on the clip, typed in its detail pane.
  settings->hide();
  MainWindow& window = app->window();
  LibraryView* library = openSearch(window);
  ASSERT_NE(library, nullptr);
  typeSearch(library, QStringLiteral("CLIP05"));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return names(app->model().libraryBrowser().state().rows) == QStringList{QStringLiteral("CLIP05.mp4")};
      },
      20000))
      << names(app->model().libraryBrowser().state().rows).join(u' ').toStdString();
  LibraryGridView* grid = library->results()->grid();
  QTest::mouseClick(library->findChild<QToolButton*>(QStringLiteral("gridButton")), Qt::LeftButton);
  settle();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->tileRect(app->model().libraryBrowser().state().rows.first().identity()).center());
  settle();
  ClipDetailView* detail = LibraryPanes::of(*library).detail;
  ASSERT_NE(detail, nullptr);
  ASSERT_TRUE(waitUntil([&] { return detail->keywordField()->isVisible(); }, 10000));
  QTest::mouseClick(detail->keywordField(), Qt::LeftButton);
  QTest::keyClicks(detail->keywordField(), kKeyword);
  QTest::keyClick(detail->keywordField(), Qt::Key_Return);
  const qint64 id = *app->model().libraryBrowser().state().rows.first().file.id;
  ASSERT_TRUE(waitUntil([&] { return app->model().db()->keywords(id).contains(kKeyword); }, 10000));
  picture(&window, QStringLiteral("b-keyword"));

  // Sent with the next cycles, until A has seen it.
  settings->show();
  raise(QStringLiteral("b.shared"));
  ASSERT_TRUE(syncUntil(
      settings,
      [&] {
        return QFileInfo::exists(roadDir() + QStringLiteral("/a.seen")) ||
               QFileInfo::exists(roadDir() + QStringLiteral("/abort"));
      },
      kChildMs));
  ASSERT_TRUE(QFileInfo::exists(roadDir() + QStringLiteral("/a.seen")))
      << "A did not find B's disk and keyword\n"
      << readFile(ErrorLog::path()).right(3000).toStdString();

  // Leaving: asked, then the set-up again, and no more syncing.
  auto* stop = teamSettings->findChild<TeamStopSection*>();
  ASSERT_NE(stop, nullptr);
  press(button(settings, QStringLiteral("Quitter l'équipe…")));
  ASSERT_TRUE(waitUntil([&] { return stop->confirmation() != nullptr; }, 5000));
  press(button(stop->confirmation(), QStringLiteral("Quitter")));
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return !team.connected() && teamSettings->setupPage() != nullptr;
      },
      30000));
  // The file goes off the window's thread, soon after.
  EXPECT_TRUE(
      waitUntil([] { return !QFile::exists(QDir(AppPaths::appSupport()).filePath(TeamController::file)); }, 5000));
  bool ended = false;
  team.sync([&] { ended = true; });
  EXPECT_TRUE(waitUntil([&] { return ended; }, 10000));
  EXPECT_FALSE(team.config().has_value());
  picture(settings, QStringLiteral("b-left"));
  raise(QStringLiteral("b.left"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("a.done"), 60000).has_value());
  settings->close();
  app.reset();
}

// One computer's namespace: its own /run (avahi's socket, which nss-mdns asks), its own host name, its avahi-daemon
// on its own system bus, then this program as that computer.
QString computerLine(const LinkNetwork& net, char side, const QString& role) {
  const QString here = net.dir() + u'/' + QLatin1Char(side);
  return QStringLiteral(
             "mount -t tmpfs none /run && mkdir -p /run/avahi-daemon && hostname %1 && "
             "export DBUS_SYSTEM_BUS_ADDRESS=unix:path=%2 && "
             "/usr/sbin/avahi-daemon -D -f %3/avahi.conf --no-drop-root --no-chroot --no-rlimits && "
             "exec '%4' --gtest_also_run_disabled_tests --gtest_filter=*.DISABLED_%5")
      .arg(net.ns(side), net.bus(side), here, QCoreApplication::applicationFilePath(), role);
}

bool writeConfigs(const LinkNetwork& net, char side) {
  const QString here = net.dir() + u'/' + QLatin1Char(side);
  QDir().mkpath(here);
  const QByteArray busConfig =
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
      "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>system</type><listen>unix:"
      "path=" +
      net.bus(side).toUtf8() +
      "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
      "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
  const QByteArray avahiConfig = "[server]\nhost-name=" + net.ns(side).toUtf8() +
                                 "\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=" + net.ns(side).toUtf8() +
                                 "\nenable-dbus=yes\n[publish]\npublish-hinfo=no\npublish-workstation=no\n";
  return writeFile(here + QStringLiteral("/bus.conf"), busConfig) &&
         writeFile(here + QStringLiteral("/avahi.conf"), avahiConfig);
}

}  // namespace

TEST(TeamTwoComputers, BJoinsByTheCodeItsDiskAndKeywordReachAThenItLeaves) {
  if (!isRoot()) GTEST_SKIP() << "network namespaces need root";
  for (const QString& tool : {QStringLiteral("/usr/sbin/avahi-daemon"), QStringLiteral("/usr/bin/dbus-daemon"),
                              QStringLiteral("/usr/bin/unshare"), kIp})
    if (!QFile::exists(tool)) GTEST_SKIP() << tool.toStdString() << " is not installed";
  if (!QFile::exists(QStringLiteral("/lib/x86_64-linux-gnu/libnss_mdns4_minimal.so.2")) &&
      !QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/libnss_mdns4_minimal.so.2")))
    GTEST_SKIP() << "nss-mdns (libnss-mdns) is not installed: '.local' names do not resolve";
  if (!readFile(QStringLiteral("/etc/nsswitch.conf")).contains("mdns"))
    GTEST_SKIP() << "/etc/nsswitch.conf does not ask mdns for host names";

  const QString base = makeTempDir(QStringLiteral("team-two"));
  const QString road = base + QStringLiteral("/road");
  ASSERT_TRUE(QDir().mkpath(road));
  LinkNetwork net(base + QStringLiteral("/net"));
  ASSERT_TRUE(net.up(false)) << "no veth pair between two namespaces";
  for (char side : {'a', 'b'}) {
    ASSERT_TRUE(writeConfigs(net, side));
    ASSERT_TRUE(net.start(QStringLiteral("/usr/bin/dbus-daemon"),
                          {"--nofork", "--config-file=" + net.dir() + u'/' + QLatin1Char(side) + "/bus.conf"}));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(net.bus(side)); }, 5000));
  }
  qputenv("VANTEL_ROAD_DIR", road.toUtf8());
  struct Computer {
    char side;
    QString role;
    QProcess* process = nullptr;
    QString log;
  };
  Computer a{'a', QStringLiteral("Host"), nullptr, {}}, b{'b', QStringLiteral("Member"), nullptr, {}};
  for (Computer* c : {&a, &b}) {
    c->log = base + u'/' + c->role + QStringLiteral(".log");
    c->process = net.start(kIp, {"netns", "exec", net.ns(c->side), "/usr/bin/unshare", "-m", "-u", "/bin/sh", "-c",
                                 computerLine(net, c->side, c->role)});
    ASSERT_NE(c->process, nullptr);
  }
  QElapsedTimer clock;
  clock.start();
  QByteArray out[2];
  auto drain = [&] {
    out[0] += a.process->readAll();
    out[1] += b.process->readAll();
  };
  while ((a.process->state() != QProcess::NotRunning || b.process->state() != QProcess::NotRunning) &&
         clock.elapsed() < kChildMs + 60000) {
    QTest::qWait(200);
    drain();
    for (const Computer* c : {&a, &b})
      if (c->process->state() == QProcess::NotRunning && c->process->exitCode() != 0)
        writeFile(road + QStringLiteral("/abort"), c->role.toUtf8());
  }
  writeFile(road + QStringLiteral("/abort"), "test");
  for (Computer* c : {&a, &b}) c->process->waitForFinished(30000);
  drain();
  int i = 0;
  for (const Computer* c : {&a, &b}) {
    const bool ok = c->process->state() == QProcess::NotRunning && c->process->exitStatus() == QProcess::NormalExit &&
                    c->process->exitCode() == 0;
    EXPECT_TRUE(ok) << "computer " << c->side << " failed:\n"
                    << out[i].right(20000).toStdString()
                    << c->process->readAllStandardError().right(8000).toStdString();
    if (qEnvironmentVariableIsSet("VANTEL_TEAM_TWO_VERBOSE")) std::fputs(out[i].constData(), stderr);
    ++i;
  }
}

// The two computers, each run by the test above in its own namespace.
TEST(TeamTwoComputers, DISABLED_Host) { runHost(); }
TEST_F(MemberComputer, DISABLED_Member) { run(); }
