// The status page as a phone's browser shows it: headless Chromium on a fixture of reports, one card named like
// markup, which must stay text.
#include "app/root/tests/model_fixture.h"
#include "app/status_page/status_page_server.h"
#include "core/status/status_page.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StatusPageBrowserTest : public ModelTest {
 protected:
  static QList<StatusReport> fixture() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    StatusReport me(QStringLiteral("Régie"), QStringLiteral("central"), now,
                    StatusReport::Shoot{QStringLiteral("P-2024-06-01 Mariage Dupont"), true},
                    {{QStringLiteral("A001"), QStringLiteral("P-2024-06-01 Mariage Dupont"), QStringLiteral("import"),
                      12'000'000'000, 30'000'000'000, 420, QStringLiteral("copying")},
                     {QStringLiteral("Sauvegarde"), QStringLiteral("P-2024-06-01 Mariage Dupont"),
                      QStringLiteral("backup"), 5'000'000'000, 20'000'000'000, std::nullopt,
                      QStringLiteral("copying")}},
                    {{QStringLiteral("<img src=x onerror=alert(1)>"), QStringLiteral("green"), QStringLiteral("ok")},
                     {QStringLiteral("B002"), QStringLiteral("orange"), QStringLiteral("Attends")}},
                    StatusReport::Sync{QStringLiteral("3 disques à jour"), now, std::nullopt}, {});
    StatusReport::Disk disk(QStringLiteral("T7 Shield"), QStringLiteral("travail"), 1'200'000'000'000,
                            2'000'000'000'000, true, std::nullopt, std::nullopt);
    me.disks = QList<StatusReport::Disk>{disk};
    me.recentImports = QList<StatusReport::RecentImport>{
        {QStringLiteral("C003"), QStringLiteral("P"), QStringLiteral("FX6"), 10, 10, now, true, 2, "green"}};
    return {me};
  }

  static QByteArray chromium(const QStringList& args) {
    QTemporaryDir profile;
    QProcess p;
    p.start(QStringLiteral("chromium"),
            QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                        QStringLiteral("--user-data-dir=") + profile.path(),
                        QStringLiteral("--virtual-time-budget=4000"), QStringLiteral("--window-size=420,1100")} +
                args);
    if (!p.waitForFinished(90'000)) {
      p.kill();
      p.waitForFinished();
    }
    return p.readAllStandardOutput();
  }
};

TEST_F(StatusPageBrowserTest, APhoneBrowserShowsTheReportsAndNamesStayText) {
  AppModel& m = start();
  m.settingsModel().changeSettings([](AppSettings& s) {
    s.statusPagePort = 0;
    s.eventRole = StationRole::central;
  });
  runningEvent(m);

  QByteArray json = StatusPage::encode(fixture());
  StatusPageServer::Services services;
  services.statusJson = [json] { return json; };
  services.loadKey = [] { return std::optional<QString>(QStringLiteral("abcdefghijkmnopqrstuvw")); };
  StatusPageServer server(StatusPageServer::Parts{m.settingsModel(), m.libraryModel()}, std::move(services));
  server.apply();
  QElapsedTimer t;
  t.start();
  while ((!server.running() || server.key().isEmpty()) && t.elapsed() < 5000) settle();
  ASSERT_TRUE(server.running());
  const QString url = QStringLiteral("http://127.0.0.1:%1/?k=abcdefghijkmnopqrstuvw").arg(server.boundPort());

  // The browser runs in its own process; this thread only waits, the listener answers on its own thread.
  const QString dom = QString::fromUtf8(chromium({QStringLiteral("--dump-dom"), url}));
  ASSERT_FALSE(dom.isEmpty());
  EXPECT_TRUE(dom.contains(QStringLiteral("P-2024-06-01 Mariage Dupont"))) << dom.left(600).toStdString();
  EXPECT_TRUE(dom.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt; · formatable")));
  EXPECT_FALSE(dom.contains(QStringLiteral("<img src=\"x\"")));
  EXPECT_FALSE(dom.contains(QStringLiteral("<img src=x")));
  EXPECT_TRUE(dom.contains(QStringLiteral("À jour · ")));
  EXPECT_TRUE(dom.contains(QStringLiteral("Dernières cartes")));

  if (const QString shots = qEnvironmentVariable("VANTEL_SHOTS"); !shots.isEmpty())
    chromium({QStringLiteral("--screenshot=") + shots + QStringLiteral("/status-page.png"), url});

  // Without the key the page's script says the code is stale and shows nothing of the reports.
  const QString stale = QString::fromUtf8(
      chromium({QStringLiteral("--dump-dom"), QStringLiteral("http://127.0.0.1:%1/?k=zzz").arg(server.boundPort())}));
  EXPECT_FALSE(stale.contains(QStringLiteral("Mariage Dupont")));
}

}  // namespace
