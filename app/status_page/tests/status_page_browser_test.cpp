// The status page as a phone's browser shows it: headless Chromium on a fixture of reports, one card named like
// markup, which must stay text.
#include "app/root/tests/model_fixture.h"
#include "app/status_page/status_page_server.h"
#include "app/status_page/tests/page_in_browser.h"
#include "core/status/status_page.h"
#include "tests/support/tricky_names.h"

#include <memory>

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

  static QByteArray chromium(const QStringList& args) { return page_in_browser::chromium(args); }

  // The page's server answering these reports under the key « abcdefghijkmnopqrstuvw », once it listens (or after
  // 5 s: the caller checks `running`).
  static std::unique_ptr<StatusPageServer> serving(AppModel& m, const QList<StatusReport>& reports) {
    return page_in_browser::serving(m, reports, &settle, 5000);
  }

  // The page served with these reports, as the browser made it.
  QString served(AppModel& m, const QList<StatusReport>& reports) {
    const auto server = serving(m, reports);
    EXPECT_TRUE(server->running());
    return QString::fromUtf8(
        chromium({QStringLiteral("--dump-dom"),
                  QStringLiteral("http://127.0.0.1:%1/?k=abcdefghijkmnopqrstuvw").arg(server->boundPort())}));
  }
};

// Names typed on cards, disks and other computers: a direction override, an isolate, a line break or a tab is
// written out on the phone as on the computer's screens, and markup stays text.
TEST_F(StatusPageBrowserTest, NamesFromOutsideShowAsWrittenOnThePhone) {
  AppModel& m = start();
  m.settingsModel().changeSettings([](AppSettings& s) {
    s.statusPagePort = 0;
    s.eventRole = StationRole::central;
  });
  runningEvent(m);

  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The shoot's project, the page's title, holds every name; each computer, card and disk has one.
  QString project, projectShown;
  for (const vantel::test::TrickyName& n : vantel::test::trickyNames()) {
    project += n.raw + QStringLiteral(" / ");
    projectShown += n.shown + QStringLiteral(" / ");
  }
  QList<StatusReport> reports;
  for (const vantel::test::TrickyName& n : vantel::test::trickyNames()) {
    StatusReport r(n.raw, QStringLiteral("monteur"), now,
                   reports.isEmpty() ? std::optional(StatusReport::Shoot{project, true}) : std::nullopt,
                   {{n.raw, QStringLiteral("P"), QStringLiteral("import"), 1'000, 3'000, 60,
                     QStringLiteral("copying")}},
                   {{n.raw, QStringLiteral("green"), QStringLiteral("ok")}}, std::nullopt,
                   {QStringLiteral("Carte ") + n.raw + QStringLiteral(" : import en erreur")});
    r.disks = QList<StatusReport::Disk>{StatusReport::Disk(n.raw, QStringLiteral("travail"), 1'000'000'000,
                                                           2'000'000'000, true, std::nullopt, std::nullopt)};
    r.recentImports = QList<StatusReport::RecentImport>{
        {n.raw, QStringLiteral("P"), QStringLiteral("FX6"), 10, 10, now, true, 2, "green"}};
    reports << r;
  }
  const QString dom = served(m, reports);
  ASSERT_TRUE(dom.contains(QStringLiteral("À jour · "))) << dom.left(600).toStdString();
  EXPECT_TRUE(dom.contains(QStringLiteral("<h1 id=\"title\">") + projectShown.toHtmlEscaped()))
      << dom.left(1200).toStdString();
  for (const vantel::test::TrickyName& n : vantel::test::trickyNames()) {
    SCOPED_TRACE(n.why);
    const QString shown = n.shown.toHtmlEscaped();
    for (const QString& where : {shown + QStringLiteral(" : Carte ") + shown,  // computer, card
                                 shown + QStringLiteral(" · formatable"),      // the card's pill
                                 shown + QStringLiteral("</span>")})           // a row's name
      EXPECT_TRUE(dom.contains(where)) << where.toStdString();
    if (n.raw != n.shown) {
      EXPECT_FALSE(dom.contains(n.raw.toHtmlEscaped()));
    }
  }
  EXPECT_FALSE(dom.contains(QStringLiteral("<b>")));
}

TEST_F(StatusPageBrowserTest, APhoneBrowserShowsTheReportsAndNamesStayText) {
  AppModel& m = start();
  m.settingsModel().changeSettings([](AppSettings& s) {
    s.statusPagePort = 0;
    s.eventRole = StationRole::central;
  });
  runningEvent(m);

  const auto server = serving(m, fixture());
  ASSERT_TRUE(server->running());
  const QString url = QStringLiteral("http://127.0.0.1:%1/?k=abcdefghijkmnopqrstuvw").arg(server->boundPort());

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
      chromium({QStringLiteral("--dump-dom"), QStringLiteral("http://127.0.0.1:%1/?k=zzz").arg(server->boundPort())}));
  EXPECT_FALSE(stale.contains(QStringLiteral("Mariage Dupont")));
}

}  // namespace
