// The shoot's DaVinci link view on the real settings part and a server role whose system the test plays: the
// state, its light, line, buttons and library field per role, the probe it asks for on screen, the details.
#include "app/editing/resolve_server.h"
#include "app/model/settings_model.h"
#include "app/screens/editing/davinci_connect_view.h"
#include "app/screens/shell/status_light.h"
#include "app/screens/shell/theme.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <atomic>

namespace {

using vantel::test::waitUntil;
using Kind = DaVinciLink::Kind;

void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

struct Fixture {
  SettingsModel settings;
  bool event = true;
  std::atomic<bool> installed{false};  // read by the server's probes on the pool
  std::atomic<bool> answer{false};
  std::atomic<int> probes{0};
  std::optional<QJsonObject> status;
  QStringList opened;
  int serverOpens = 0;
  std::unique_ptr<ResolveServer> server;

  Fixture() {
    ResolveServer::Inputs in;
    in.settings = [this]() -> const AppSettings& { return settings.settings(); };
    in.changeSettings = [this](const std::function<void(AppSettings&)>& c) { settings.changeSettings(c); };
    in.eventActive = [this] { return event; };
    in.centralStatus = [this] { return status; };
    in.volumes = [] { return QList<VolumeIdentity>(); };
    in.projectDisk = [] { return QMap<QString, QString>(); };
    ResolveServer::System s;
    s.projectServerInstalled = [this] { return installed.load(); };
    s.resolveRunning = [] { return false; };
    s.addresses = [] {
      return QList<ResolveServerProbe::Address>{{QStringLiteral("Câble Thunderbolt"), QStringLiteral("169.254.7.7")}};
    };
    s.probe = [this](const QString&, quint16) {
      ++probes;
      return answer.load();
    };
    s.keepAwake = [](const QString&) { return std::make_shared<int>(0); };
    s.notify = [](const QString&, const QString&) {};
    s.backup = [](const QMap<QString, QString>&, const QDateTime&) { return ResolveServer::System::BackupOutcome{}; };
    s.now = [] { return QDateTime::currentDateTime(); };
    server = std::make_unique<ResolveServer>(in, s);
  }
  // The server's probes run on the pool and read this fixture: the next case's fixture may take its place.
  ~Fixture() { QThreadPool::globalInstance()->waitForDone(); }
  DaVinciConnectView::Actions actions() {
    DaVinciConnectView::Actions a;
    a.openPage = [this](const QString& url) { opened << url; };
    a.openServer = [this] { ++serverOpens; };
    a.stations = [] { return 0; };
    return a;
  }
};

TEST(DaVinciConnectView, EachRoleShowsItsStateButtonsAndLibraryField) {
  Theme::applyToApplication();
  struct Case {
    StationRole role;
    bool installed;
    bool answer;
    std::optional<QJsonObject> status;
    Kind kind;
    bool download, openServer, check, libraryField, details;
  };
  const QJsonObject published{{"resolveHost", "169.254.1.1"}};
  const QList<Case> cases{
      {StationRole::seul, true, true, std::nullopt, Kind::alone, false, false, false, false, false},
      {StationRole::stationArchive, true, true, published, Kind::alone, false, false, false, false, false},
      {StationRole::monteur, false, true, std::nullopt, Kind::noServer, false, false, true, false, false},
      {StationRole::monteur, false, false, published, Kind::unreachable, false, false, true, false, false},
      {StationRole::monteur, false, true, published, Kind::connected, false, false, false, false, true},
      {StationRole::central, false, false, std::nullopt, Kind::notInstalled, true, false, true, false, false},
      {StationRole::central, true, false, std::nullopt, Kind::notRunning, false, true, true, true, false},
      // Not found where we look, but chosen as host and answering: connected.
      {StationRole::central, false, true, std::nullopt, Kind::connected, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    QSettings().clear();
    Fixture f;
    f.settings.changeSettings([&](AppSettings& s) {
      s.eventRole = c.role;
      if (c.role == StationRole::central && !c.installed) s.resolveServerRole = ResolveServerPlace::ceMac;
    });
    f.installed = c.installed;
    f.answer = c.answer;
    f.status = c.status;
    DaVinciConnectView view(f.settings, *f.server, f.actions());
    view.resize(600, 400);
    view.show();
    // On screen, it asks for a probe where there is something to probe.
    ASSERT_TRUE(
        waitUntil([&] { return view.link().kind == c.kind && view.light()->title() == view.link().title(); }, 5000))
        << int(c.kind) << " got " << int(view.link().kind);
    settle();
    EXPECT_EQ(view.line()->text(), view.link().line());
    EXPECT_EQ(view.downloadButton()->isVisible(), c.download) << int(c.kind);
    EXPECT_EQ(view.openServerButton()->isVisible(), c.openServer) << int(c.kind);
    EXPECT_EQ(view.checkButton()->isVisible(), c.check) << int(c.kind);
    EXPECT_EQ(view.libraryRow()->isVisible(), c.libraryField) << int(c.kind);
    EXPECT_EQ(view.detailsButton()->isVisible(), c.details) << int(c.kind);
    EXPECT_EQ(view.stationsLabel()->text(), QStringLiteral("Postes · 1"));  // none seen still counts one
  }
}

TEST(DaVinciConnectView, TheButtonsDoTheirWorkAndTheDetailsCopyTheShownAddress) {
  QSettings().clear();
  Fixture f;
  f.settings.changeSettings([](AppSettings& s) {
    s.eventRole = StationRole::central;
    s.resolveServerRole = ResolveServerPlace::ceMac;
  });
  DaVinciConnectView view(f.settings, *f.server, f.actions());
  view.show();
  // The addresses shown come with the facts the view reads off the main thread as it comes on screen; until then it
  // shows the server's own host.
  ASSERT_TRUE(waitUntil([&] { return view.link().kind == Kind::notInstalled && !f.server->addresses().isEmpty(); }));
  settle();
  QTest::mouseClick(view.downloadButton(), Qt::LeftButton);
  EXPECT_EQ(f.opened, QStringList{DaVinciConnectView::downloadPage()});
  EXPECT_TRUE(
      DaVinciConnectView::downloadPage().endsWith(QStringLiteral("/support/family/davinci-resolve-and-fusion")));

  // The server answers at the next "Vérifier".
  f.answer = true;
  const int before = f.probes;
  QTest::mouseClick(view.checkButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return view.link().kind == Kind::connected; }, 5000));
  EXPECT_GT(f.probes, before);
  settle();
  QTest::mouseClick(view.detailsButton(), Qt::LeftButton);
  // Hosting: the first of this computer's addresses, not the loopback Resolve uses here.
  EXPECT_EQ(view.detailsAddress()->text(), QStringLiteral("169.254.7.7 · Vantel"));
  QTest::mouseClick(view.copyButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("169.254.7.7"));
  // The library's name is edited in place.
  view.libraryField()->selectAll();
  QTest::keyClicks(view.libraryField(), QStringLiteral("Plateau"));
  EXPECT_EQ(f.settings.settings().resolveServerLibrary, QStringLiteral("Plateau"));
  settle();
  EXPECT_EQ(view.detailsAddress()->text(), QStringLiteral("169.254.7.7 · Plateau"));
}

TEST(DaVinciConnectView, OpeningTheServerIsOfferedWhenItIsInstalledButSilent) {
  QSettings().clear();
  Fixture f;
  f.settings.changeSettings([](AppSettings& s) { s.eventRole = StationRole::central; });
  f.installed = true;
  DaVinciConnectView view(f.settings, *f.server, f.actions());
  view.show();
  ASSERT_TRUE(waitUntil([&] { return view.link().kind == Kind::notRunning; }, 5000));
  settle();
  QTest::mouseClick(view.openServerButton(), Qt::LeftButton);
  EXPECT_EQ(f.serverOpens, 1);
}

}  // namespace
