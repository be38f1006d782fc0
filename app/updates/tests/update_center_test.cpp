#include "app/updates/tests/update_fixture.h"
#include "app/updates/update_center.h"

#include "app/updates/update_transfer.h"
#include "platform/app_paths.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace {

using Kind = UpdateCenter::Phase::Kind;
using vantel::test::readFile;
using vantel::test::waitUntil;

const QString notNewText = QStringLiteral("Ce n'est pas une version plus récente de Vantel Studio.");

TEST(UpdateCenter, ShippedConfigurationRefusesEveryCheckWithoutNetwork) {
  AppSettings settings;
  UpdateCenter::Host host;
  host.settings = [&]() -> const AppSettings& { return settings; };
  host.changeSettings = [&](const std::function<void(AppSettings&)>& change) { change(settings); };
  UpdateConfig shipped = UpdateConfig::shipped();
  ASSERT_TRUE(shipped.announcementKey.isEmpty());  // no key is built in
  UpdateCenter center(host, shipped);
  QSignalSpy alerts(&center, &UpdateCenter::alertWanted);
  EXPECT_FALSE(center.updatesItself());
  // The launch check, on by default, has nothing to look at: it does not even count as done.
  ASSERT_TRUE(settings.updateCheckAtLaunch);
  center.autoCheck();
  EXPECT_FALSE(settings.lastUpdateCheck);
  EXPECT_TRUE(alerts.isEmpty());
  // Asked for, it says in the user's words that this build does not update itself.
  center.manualCheck();
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_EQ(alerts[0][0].toString(), QStringLiteral("Cette version ne se met pas à jour toute seule"));
  EXPECT_EQ(alerts[0][1].toString(), QStringLiteral("Pour passer à une version plus récente, installe-la comme tu as "
                                                    "installé celle-ci. Rien n'a été cherché sur Internet."));
  QTest::qWait(50);
  EXPECT_FALSE(settings.lastUpdateCheck);
  EXPECT_EQ(center.phase().kind, Kind::idle);
  EXPECT_FALSE(center.offer());
  EXPECT_FALSE(center.show());
}

TEST(UpdateCenter, LaunchCheckAtMostOnceADay) {
  UpdateRoad road;
  road.publish(road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new")));
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const struct {
    const char* name;
    bool on;
    std::optional<QDateTime> last;
    bool checks;
  } cases[] = {
      {"never checked", true, std::nullopt, true},
      {"an hour ago", true, now.addSecs(-3600), false},
      {"a day ago", true, now.addSecs(-86400), true},
      {"in the future", true, now.addSecs(3600), false},
      {"stamped by a clock a year ahead, set right since", true, now.addDays(365), true},
      {"switched off", false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    road.settings.updateCheckAtLaunch = c.on;
    road.settings.lastUpdateCheck = c.last;
    UpdateCenter center(road.host, road.config);
    center.autoCheck();
    if (c.checks) {
      ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000)) << c.name;
      EXPECT_EQ(center.phase().kind, Kind::available) << c.name;
      EXPECT_EQ(center.offer()->version, u"9.41") << c.name;
      EXPECT_NE(road.settings.lastUpdateCheck, c.last) << c.name;
    } else {
      QTest::qWait(300);
      EXPECT_FALSE(center.show()) << c.name;
      EXPECT_EQ(road.settings.lastUpdateCheck, c.last) << c.name;
    }
  }
}

TEST(UpdateCenter, ABadAnnouncementIsNeverOffered) {
  UpdateRoad road;
  const UpdateAnnouncement good = road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new"));
  UpdateAnnouncement otherHost = good;
  otherHost.url = QStringLiteral("https://127.0.0.1/vantel-41.tar");
  UpdateAnnouncement same = good;
  same.build = 40;
  const struct {
    const char* name;
    std::function<void()> publish;
    QString told;
  } cases[] = {
      {"wrong signature", [&] { road.publish(good, false); }, QStringLiteral("Annonce refusée")},
      {"address on another host", [&] { road.publish(otherHost); }, QStringLiteral("Annonce refusée")},
      {"not newer", [&] { road.publish(same); }, QStringLiteral("Vantel Studio est à jour")},
      {"longer than an announcement can be",
       [&] { road.site.put(QStringLiteral("annonce.txt"), QByteArray(70000, 'x') + "\nAAAA"); },
       QStringLiteral("Annonce refusée")},
  };
  for (const auto& c : cases) {
    c.publish();
    UpdateCenter center(road.host, road.config);
    QSignalSpy alerts(&center, &UpdateCenter::alertWanted);
    center.manualCheck();
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }, 30000)) << c.name;
    EXPECT_EQ(alerts[0][0].toString(), c.told) << c.name;
    EXPECT_FALSE(center.offer()) << c.name;
  }
  // The announcement itself behind a redirection to another host: the check finds nothing.
  road.publish(good);
  UpdateConfig detour = road.config;
  detour.announcementUrl = road.site.url(QStringLiteral("detour/annonce.txt"));
  UpdateCenter center(road.host, detour);
  QSignalSpy alerts(&center, &UpdateCenter::alertWanted);
  center.manualCheck();
  ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }, 30000));
  EXPECT_EQ(alerts[0][0].toString(), QStringLiteral("Annonce refusée"));
}

// A site that answers the check with an error page, or with anything but the file (no content, a part, "not
// modified", a redirection that leads nowhere or round in a loop), has failed, and says nothing about the
// announcement: the alert tells the site's failure with its code, never a signature problem, which would point at
// tampering.
TEST(UpdateCenter, ASiteThatAnswersAnErrorIsToldAsTheSitesFailure) {
  UpdateRoad road;
  const UpdateAnnouncement good = road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new"));
  road.publish(good, false);
  const QString unreachable = QStringLiteral("Site des mises à jour injoignable");
  const struct {
    const char* name;
    QString address;
    QString title;
    QString informative;
  } cases[] = {
      {"missing", QStringLiteral("absente.txt"), unreachable,
       QStringLiteral("Le site a répondu par une erreur (code HTTP 404). Réessaie plus tard. Rien n'a été modifié.")},
      {"server error", QStringLiteral("code/500/annonce.txt"), unreachable,
       QStringLiteral("Le site a répondu par une erreur (code HTTP 500). Réessaie plus tard. Rien n'a été modifié.")},
      {"unavailable", QStringLiteral("code/503/annonce.txt"), unreachable,
       QStringLiteral("Le site a répondu par une erreur (code HTTP 503). Réessaie plus tard. Rien n'a été modifié.")},
      {"unavailable, with a page longer than an announcement", QStringLiteral("code/503/longue.txt"), unreachable,
       QStringLiteral("Le site a répondu par une erreur (code HTTP 503). Réessaie plus tard. Rien n'a été modifié.")},
      {"no content", QStringLiteral("code/204/annonce.txt"), unreachable,
       QStringLiteral("Le site a répondu par une erreur (code HTTP 204). Réessaie plus tard. Rien n'a été modifié.")},
      {"a part only", QStringLiteral("code/206/annonce.txt"), unreachable,
       QStringLiteral("Le site a répondu par une erreur (code HTTP 206). Réessaie plus tard. Rien n'a été modifié.")},
      {"not modified", QStringLiteral("code/304/annonce.txt"), unreachable,
       QStringLiteral("Le site a répondu par une erreur (code HTTP 304). Réessaie plus tard. Rien n'a été modifié.")},
      {"a redirection with no address", QStringLiteral("code/302/annonce.txt"), unreachable,
       QStringLiteral("Le site a répondu par une erreur (code HTTP 302). Réessaie plus tard. Rien n'a été modifié.")},
      {"a redirection to itself", QStringLiteral("boucle/annonce.txt"), unreachable,
       QStringLiteral("Le site a répondu par une erreur (code HTTP 302). Réessaie plus tard. Rien n'a été modifié.")},
      {"bad signature", QStringLiteral("annonce.txt"), QStringLiteral("Annonce refusée"),
       QStringLiteral("L'annonce lue sur le site n'est pas signée par Vantel Studio ou ne vient pas du bon site : rien "
                      "n'est proposé.")},
      {"redirected to another host", QStringLiteral("detour/annonce.txt"), QStringLiteral("Annonce refusée"),
       QStringLiteral("L'annonce lue sur le site n'est pas signée par Vantel Studio ou ne vient pas du bon site : rien "
                      "n'est proposé.")},
  };
  for (const auto& c : cases) {
    UpdateConfig config = road.config;
    config.announcementUrl = road.site.url(c.address);
    UpdateCenter center(road.host, config);
    QSignalSpy alerts(&center, &UpdateCenter::alertWanted);
    center.manualCheck();
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }, 30000)) << c.name;
    EXPECT_EQ(alerts[0][0].toString().toStdString(), c.title.toStdString()) << c.name;
    EXPECT_EQ(alerts[0][1].toString().toStdString(), c.informative.toStdString()) << c.name;
    EXPECT_FALSE(center.offer()) << c.name;
    EXPECT_FALSE(center.show()) << c.name;
    EXPECT_EQ(center.phase().kind, Kind::idle) << c.name;
  }
  EXPECT_EQ(road.quits, 0);
  EXPECT_TRUE(road.opened.isEmpty());
}

TEST(UpdateCenter, PageOfferOpensTheBrowserAndCopyRunningBlocks) {
  UpdateRoad road;
  UpdateAnnouncement page = road.offer(QStringLiteral("telecharger"), 41, road.startsAndStays("new"));
  road.publish(page);
  UpdateCenter center(road.host, road.config);
  center.autoCheck();
  ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
  center.install();
  ASSERT_EQ(road.opened.size(), 1);
  EXPECT_EQ(road.opened[0], road.site.url(QStringLiteral("telecharger")));
  EXPECT_FALSE(center.show());
  EXPECT_EQ(center.phase().kind, Kind::available);

  road.publish(road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new")));
  UpdateCenter second(road.host, road.config);
  second.manualCheck();
  ASSERT_TRUE(waitUntil([&] { return second.show(); }, 30000));
  road.copyRunning = true;
  second.install();
  EXPECT_EQ(second.phase(), UpdateCenter::Phase::failed(UpdateCenter::copyRunningText));
  EXPECT_EQ(road.quits, 0);
}

// From the announcement to the new build running, and each way the install stops on the road, with the old tree
// still the one installed.
TEST(UpdateCenter, InstallStopsWithItsSentenceAndKeepsTheOldTree) {
  UpdateRoad road;
  const QString before = road.oldTreeProgram();
  QJsonArray escape;
  escape.append(package::file(QStringLiteral("../../evil"), QStringLiteral("x")));
  QJsonArray absolute;
  absolute.append(package::file(road.config.layout.appSupport + QStringLiteral("/evil"), QStringLiteral("x")));
  UpdateAnnouncement wrongSha = road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new"));
  wrongSha.sha256 = QString(64, u'a');
  UpdateAnnouncement detour = road.offer(QStringLiteral("detour/ailleurs.tar"), 41, road.startsAndStays("new"));
  UpdateAnnouncement missing = road.offer(QStringLiteral("absent.tar"), 41, road.startsAndStays("new"));
  QFile::remove(road.site.folder() + QStringLiteral("/absent.tar"));
  UpdateAnnouncement small = road.offer(QStringLiteral("petit.tar"), 41, road.startsAndStays("new"));
  road.site.put(QStringLiteral("petit.tar"), QByteArray(1000000, 'x'));
  small.sha256 = UpdateAnnouncement::sha256Hex(road.site.folder() + QStringLiteral("/petit.tar"));
  const struct {
    const char* name;
    UpdateAnnouncement offer;
    QString text;
  } cases[] = {
      {"wrong SHA-256", wrongSha, QStringLiteral("L'empreinte du fichier ne correspond pas à l'annonce.")},
      {"redirect to another host", detour, QStringLiteral("Le site n'a pas donné le fichier.")},
      {"not on the site", missing, QStringLiteral("Le site n'a pas donné le fichier.")},
      {"a million bytes", small, QStringLiteral("Le fichier téléchargé est trop petit.")},
      {"parent path in the archive", road.offer(QStringLiteral("parent.tar"), 41, road.startsAndStays("new"), escape),
       QStringLiteral("Le fichier téléchargé n'a pas pu être ouvert.")},
      {"absolute path in the archive",
       road.offer(QStringLiteral("absolu.tar"), 41, road.startsAndStays("new"), absolute),
       QStringLiteral("Le fichier téléchargé n'a pas pu être ouvert.")},
      {"same build", road.offer(QStringLiteral("vantel-40.tar"), 40, road.startsAndStays("new")), notNewText},
  };
  for (const auto& c : cases) {
    UpdateAnnouncement announced = c.offer;
    announced.build = 41;  // the announcement is newer; what the package holds is checked after
    road.publish(announced);
    UpdateCenter center(road.host, road.config);
    center.manualCheck();
    ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000)) << c.name;
    center.install();
    ASSERT_TRUE(waitUntil([&] { return center.phase().kind == Kind::failed; }, 60000)) << c.name;
    EXPECT_EQ(center.phase().message.toStdString(), c.text.toStdString()) << c.name;
    EXPECT_TRUE(center.offer()) << c.name;
    EXPECT_EQ(road.quits, 0) << c.name;
    EXPECT_EQ(road.oldTreeProgram(), before) << c.name;
    EXPECT_FALSE(QFileInfo::exists(StagedInstall::stagingPath(road.config.layout))) << c.name;
    EXPECT_FALSE(QFileInfo::exists(road.config.layout.appSupport + QStringLiteral("/evil"))) << c.name;
    // The downloaded package does not stay behind.
    EXPECT_TRUE(QDir(road.config.layout.tempDir).entryList({QStringLiteral("Vantel-maj-*.tar")}, QDir::Files).isEmpty())
        << c.name;
  }
}

TEST(UpdateCenter, InstallDownloadsStagesQuitsAndTheNewBuildStarts) {
  UpdateRoad road;
  road.publish(road.offer(QStringLiteral("ici/vantel-41.tar"), 41, road.startsAndStays("new")));
  UpdateCenter center(road.host, road.config);
  QList<UpdateCenter::Phase> seen;
  QObject::connect(&center, &UpdateCenter::changed, [&] { seen.append(center.phase()); });
  center.manualCheck();
  ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
  center.install();
  ASSERT_TRUE(waitUntil([&] { return road.quits == 1; }, 60000)) << center.phase().message.toStdString();
  EXPECT_EQ(center.phase().kind, Kind::installing);
  // 0, one report for the first full MiB of the package, then the checks.
  ASSERT_GE(seen.size(), 4);
  EXPECT_EQ(seen[1], UpdateCenter::Phase::downloading(0));
  EXPECT_EQ(seen[2].kind, Kind::downloading);
  EXPECT_GT(seen[2].fraction, 0.5);
  EXPECT_EQ(seen[seen.size() - 2].kind, Kind::checking);
  ASSERT_TRUE(waitUntil([&] { return readFile(road.marks).startsWith("new "); }, 30000));
  EXPECT_TRUE(readFile(road.config.layout.tree + QStringLiteral("/share/vantel-studio/version.json")).contains("41"));
  // The old build goes to the kept versions once the new one has stayed up through its watch.
  EXPECT_TRUE(waitUntil(
      [&] {
        return QDir(StagedInstall::keptFolder(road.config.layout))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size() == 1;
      },
      30000));
  EXPECT_TRUE(QDir(road.config.layout.tempDir).entryList({QStringLiteral("Vantel-maj-*.tar")}, QDir::Files).isEmpty());
}

// The package and the swap script are written in a folder of the user's own, never in the shared temporary folder:
// another account could read them there, or put its own in their place.
TEST(UpdateCenter, ThePackageGoesToAFolderOfTheUsersOwn) {
  const QString shipped = UpdateConfig::shipped().layout.tempDir;
  EXPECT_NE(QDir::cleanPath(shipped), QDir::tempPath());
  EXPECT_TRUE(shipped.startsWith(AppPaths::caches() + u'/')) << shipped.toStdString();

  {
    // Found open to everyone (made by hand, or by another program): closed before anything is written there.
    UpdateRoad road;
    ASSERT_TRUE(QDir().mkpath(road.config.layout.tempDir));
    ::chmod(QFile::encodeName(road.config.layout.tempDir).constData(), 0777);
    road.publish(road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new")));
    UpdateCenter center(road.host, road.config);
    center.manualCheck();
    ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
    center.install();
    ASSERT_TRUE(waitUntil([&] { return road.quits == 1; }, 60000)) << center.phase().message.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(road.config.layout.tempDir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  {
    // A link in its place, to a folder everyone may write: refused, nothing written where it leads.
    UpdateRoad road;
    const QString shared = vantel::test::makeTempDir(QStringLiteral("partage"));
    ::chmod(QFile::encodeName(shared).constData(), 0777);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(road.config.layout.tempDir).absolutePath()));
    QDir(road.config.layout.tempDir).removeRecursively();
    ASSERT_TRUE(QFile::link(shared, road.config.layout.tempDir));
    road.publish(road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new")));
    UpdateCenter center(road.host, road.config);
    center.manualCheck();
    ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
    center.install();
    ASSERT_TRUE(waitUntil([&] { return center.phase().kind == Kind::failed; }, 60000));
    EXPECT_TRUE(center.phase().message.contains(QStringLiteral("n'est pas à toi seul")))
        << center.phase().message.toStdString();
    EXPECT_EQ(road.quits, 0);
    EXPECT_TRUE(QDir(shared).isEmpty());
  }
}

TEST(UpdateCenter, ACheckDuringTheDownloadLeavesTheInstallAlone) {
  UpdateRoad road;
  road.publish(road.offer(QStringLiteral("lent/vantel-41.tar"), 41, road.startsAndStays("new")));
  UpdateCenter center(road.host, road.config);
  center.manualCheck();
  ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
  center.install();
  ASSERT_EQ(center.phase(), UpdateCenter::Phase::downloading(0));
  QSignalSpy alerts(&center, &UpdateCenter::alertWanted);
  road.publish(road.offer(QStringLiteral("vantel-42.tar"), 42, road.startsAndStays("new")));
  center.manualCheck();
  QList<UpdateCenter::Phase> seen;
  QObject::connect(&center, &UpdateCenter::changed, [&] { seen.append(center.phase()); });
  ASSERT_TRUE(waitUntil([&] { return road.quits == 1; }, 60000)) << center.phase().message.toStdString();
  for (const UpdateCenter::Phase& p : seen) EXPECT_NE(p.kind, Kind::available);
  EXPECT_EQ(center.offer()->build, 41);
  ASSERT_TRUE(waitUntil([&] { return readFile(road.marks).startsWith("new "); }, 30000));
  EXPECT_TRUE(readFile(road.config.layout.tree + QStringLiteral("/share/vantel-studio/version.json")).contains("41"));
}

// A site that never falls silent but sends only a few bytes now and then: the check and the download each give up
// within their deadline and say so, instead of waiting for days with the sheet's buttons greyed.
TEST(UpdateCenter, ASiteThatOnlyTricklesIsGivenUpWithinTheDeadline) {
  UpdateRoad road;
  road.config.stallSeconds = 5;  // the trickled announcement would take some 20 s
  road.publish(road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new")));
  UpdateConfig trickled = road.config;
  trickled.announcementUrl = road.site.url(QStringLiteral("goutte/annonce.txt"));
  {
    UpdateCenter center(road.host, trickled);
    QSignalSpy alerts(&center, &UpdateCenter::alertWanted);
    center.manualCheck();
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }, 15000));
    EXPECT_EQ(alerts[0][0].toString(), QStringLiteral("Site des mises à jour injoignable"));
    EXPECT_FALSE(center.offer());
  }
  const QString before = road.oldTreeProgram();
  road.publish(road.offer(QStringLiteral("goutte/vantel-41.tar"), 41, road.startsAndStays("new")));
  UpdateCenter center(road.host, road.config);
  center.manualCheck();
  ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
  center.install();
  ASSERT_TRUE(waitUntil([&] { return center.phase().kind == Kind::failed; }, 15000));
  EXPECT_EQ(center.phase().message.toStdString(),
            "Téléchargement impossible : le site envoie trop lentement (moins de 1 Mo en 5 secondes)");
  EXPECT_FALSE(center.phase().busy());
  EXPECT_TRUE(center.offer());
  EXPECT_EQ(road.quits, 0);
  EXPECT_EQ(road.oldTreeProgram(), before);
  EXPECT_TRUE(QDir(road.config.layout.tempDir).entryList({QStringLiteral("Vantel-maj-*.tar")}, QDir::Files).isEmpty());
}

// A package larger than any update: refused from the length the site announces, or once the bytes sent without a
// length pass the limit, with the old tree kept and nothing left in the user's folder.
TEST(UpdateCenter, APackageAboveTheLimitIsRefusedBeforeItFillsTheDisk) {
  UpdateRoad road;
  road.config.maxPackageBytes = 3 << 20;
  const QString before = road.oldTreeProgram();
  const struct {
    const char* name;
    QString address;
    qint64 mostWritten;
  } cases[] = {{"a terabyte announced", QStringLiteral("enorme/vantel-41.tar"), 0},
               {"no length and no end", QStringLiteral("sans-fin/vantel-41.tar"), 3 << 20}};
  for (const auto& c : cases) {
    UpdateAnnouncement offer = road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new"));
    offer.url = road.site.url(c.address).toString();
    road.publish(offer);
    UpdateCenter center(road.host, road.config);
    center.manualCheck();
    ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000)) << c.name;
    QList<double> fractions;
    QObject::connect(&center, &UpdateCenter::changed, [&] {
      if (center.phase().kind == Kind::downloading) fractions << center.phase().fraction;
    });
    center.install();
    ASSERT_TRUE(waitUntil([&] { return center.phase().kind == Kind::failed; }, 30000)) << c.name;
    EXPECT_EQ(center.phase().message.toStdString(),
              "Téléchargement impossible : le fichier du site fait plus de 3 Mo, bien trop pour une mise à jour")
        << c.name;
    // Progress is told per MiB written: none for the announced terabyte, at most the limit for the endless one.
    EXPECT_LE(fractions.size(), 1 + c.mostWritten / (1 << 20)) << c.name;
    EXPECT_EQ(road.quits, 0) << c.name;
    EXPECT_EQ(road.oldTreeProgram(), before) << c.name;
    EXPECT_TRUE(QDir(road.config.layout.tempDir).entryList({QStringLiteral("Vantel-maj-*")}, QDir::Files).isEmpty())
        << c.name;
  }
}

TEST(UpdateCenter, ABuildThatEndsAtOnceIsRolledBackAndToldAtTheNextStart) {
  UpdateRoad road;
  const QString before = road.oldTreeProgram();
  road.publish(
      road.offer(QStringLiteral("vantel-41.tar"), 41, QStringLiteral("echo broken >> '%1'\nexit 1\n").arg(road.marks)));
  UpdateCenter center(road.host, road.config);
  center.manualCheck();
  ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
  center.install();
  ASSERT_TRUE(waitUntil([&] { return readFile(road.marks).contains("old "); }, 60000));
  EXPECT_TRUE(readFile(road.marks).startsWith("broken"));
  EXPECT_EQ(road.oldTreeProgram(), before);
  // The old build, started again, tells it once and cleans the staged tree.
  UpdateCenter next(road.host, road.config);
  next.start();
  ASSERT_TRUE(waitUntil([&] { return !road.reports.isEmpty(); }, 30000));
  EXPECT_EQ(road.reports,
            QStringList{QStringLiteral("La nouvelle version n'a pas démarré : l'ancienne a été remise en place.")});
  EXPECT_FALSE(QFileInfo::exists(StagedInstall::stagingPath(road.config.layout)));
}

// A download cut short, by a quit or by a crash or a power cut, does not leave its part of the package in the user's
// folder: one more per attempt, up to the size of a package each.
TEST(UpdateCenter, ADownloadCutShortLeavesNoPartOfThePackage) {
  UpdateRoad road;
  road.publish(road.offer(QStringLiteral("goutte/vantel-41.tar"), 41, road.startsAndStays("new")));
  const QDir temp(road.config.layout.tempDir);
  auto packages = [&] {
    return temp.entryList({QStringLiteral("Vantel-maj-*")}, QDir::Files | QDir::Hidden, QDir::Name);
  };
  {
    UpdateCenter center(road.host, road.config);
    center.manualCheck();
    ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
    center.install();
    ASSERT_TRUE(waitUntil([&] { return !packages().isEmpty(); }, 30000));
    EXPECT_EQ(center.phase().kind, Kind::downloading);
  }  // the application quits
  EXPECT_EQ(packages(), QStringList());

  // What an earlier run left when it ended without a word goes at the next start; a swap script waiting for that
  // run to end stays.
  const QString left = temp.filePath(QStringLiteral("Vantel-maj-0F4C2D8E-5B7A-4C1E-9A3B-2D6E8F1A0B4C.tar"));
  const QString script = temp.filePath(QStringLiteral("vantel-maj-0F4C2D8E-5B7A-4C1E-9A3B-2D6E8F1A0B4C.sh"));
  vantel::test::writeFile(left, QByteArray(3 << 20, 'x'));
  vantel::test::writeFile(script, "#!/bin/sh\n");
  for (const QString& path : {left, script}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }
  UpdateCenter next(road.host, road.config);
  next.start();
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(left); }, 30000));
  EXPECT_TRUE(QFileInfo::exists(script));
}

// The disk fills as the last bytes of the package are written: the install says the download failed, not that the
// package differs from its announcement, and keeps nothing of it.
TEST(UpdateCenter, ADiskThatFillsAtThePackagesLastBytesIsToldAsSuch) {
  UpdateRoad road;
  const QString before = road.oldTreeProgram();
  UpdateAnnouncement offer = road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new"));
  const QString served = road.site.folder() + QStringLiteral("/vantel-41.tar");
  ASSERT_TRUE(package::make(served, package::tree(41, road.startsAndStays("new"), 1044000)));
  const qint64 size = QFileInfo(served).size();
  // One whole MiB, then less than a write buffer: the last bytes only reach the disk when the file is flushed.
  ASSERT_GT(size, 1 << 20);
  ASSERT_LT(size - (1 << 20), 16384);
  offer.sha256 = UpdateAnnouncement::sha256Hex(served);
  road.publish(offer);
  UpdateCenter center(road.host, road.config);
  center.manualCheck();
  ASSERT_TRUE(waitUntil([&] { return center.show(); }, 30000));
  {
    // Past this size every write of this process fails, as on a full disk.
    struct Room {
      rlimit saved{};
      Room(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit less = saved;
        less.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &less);
      }
      ~Room() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    } room((1 << 20) + 100);
    center.install();
    ASSERT_TRUE(waitUntil([&] { return center.phase().kind == Kind::failed; }, 30000));
  }
  EXPECT_TRUE(center.phase().message.startsWith(QStringLiteral("Téléchargement impossible : ")))
      << center.phase().message.toStdString();
  EXPECT_EQ(road.quits, 0);
  EXPECT_EQ(road.oldTreeProgram(), before);
  EXPECT_TRUE(QDir(road.config.layout.tempDir).entryList({QStringLiteral("Vantel-maj-*")}, QDir::Files).isEmpty());
}

// The threads of this process with that name, and whether one of them waits inside a write.
struct Threads {
  int count = 0;
  bool writing = false;
};
Threads threadsNamed(const QByteArray& name) {
  Threads found;
  for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString task = QStringLiteral("/proc/self/task/") + tid;
    if (readFile(task + QStringLiteral("/comm")).trimmed() != name) continue;
    ++found.count;
    if (readFile(task + QStringLiteral("/syscall")).startsWith("1 ")) found.writing = true;  // write(2)
  }
  return found;
}

// The user's cache disk stops answering while the package is written to it, and the application quits: the quit
// goes on within its limit instead of waiting for the disk, and once the disk answers again the download's thread
// ends and leaves no part of the package on it, whether the write held was one of its pieces or its last bytes,
// after which the package is whole.
TEST(UpdateCenter, AQuitDoesNotWaitForACacheDiskThatStopsAnswering) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const struct {
    const char* name;
    qint64 padding;
  } cases[] = {
      {"held in a piece of more to come", 1100000},
      {"held in the last bytes, under a piece in all", 1010000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateRoad road;
    road.publish(road.offer(QStringLiteral("lent/vantel-41.tar"), 41, road.startsAndStays("new"), {}, c.padding));
    const QString cache = vantel::test::makeTempDir(QStringLiteral("cache"));
    vantel::test::FaultyDisk disk(cache);
    ASSERT_TRUE(disk.mount());
    UpdateConfig config = road.config;
    config.layout.tempDir = cache + QStringLiteral("/mises-a-jour");
    const auto parts = [&] {
      std::lock_guard guard(disk.lock);
      QByteArrayList names;
      for (const QByteArray& path : disk.nodes.keys())
        if (path.contains("/Vantel-maj-")) names.append(path.mid(path.lastIndexOf('/') + 1));
      return names;
    };
    auto center = std::make_unique<UpdateCenter>(road.host, config);
    center->manualCheck();
    ASSERT_TRUE(waitUntil([&] { return center->show(); }, 30000));
    center->install();
    // The file is made at once, and the site sends its bytes two seconds later: into a disk that holds them.
    ASSERT_TRUE(waitUntil([&] { return !parts().isEmpty(); }, 30000));
    disk.holdWrites(parts().first(), 0);
    ASSERT_TRUE(waitUntil([&] { return threadsNamed("vantel-maj").writing; }, 30000));

    // Without a limit, the quit would last until the disk answers, here after twenty seconds.
    std::mutex lock;
    std::condition_variable quitDone;
    bool done = false;
    std::thread disk_answers([&] {
      std::unique_lock guard(lock);
      quitDone.wait_for(guard, std::chrono::seconds(20), [&] { return done; });
      disk.release();
    });
    QElapsedTimer quitting;
    quitting.start();
    center.reset();  // the application quits
    const qint64 took = quitting.elapsed();
    {
      std::lock_guard guard(lock);
      done = true;
    }
    quitDone.notify_all();
    disk_answers.join();
    EXPECT_LT(took, UpdateTransfer::endWaitMs + 5000);
    EXPECT_TRUE(waitUntil([&] { return threadsNamed("vantel-maj").count == 0 && parts().isEmpty(); }, 30000))
        << parts().join(' ').toStdString();
    EXPECT_EQ(road.quits, 0);
  }
}

}  // namespace
