// The project-server role on a system the test plays: which role, host and library follow from the settings, the
// event and the central computer's status; one notice per loss of the server; the keep-awake token; the backup
// every 30 minutes while Resolve runs; the project folders a backup may write into.
#include "app/editing/resolve_server.h"
#include "core/schedule/heartbeat.h"
#include "tests/support/test_support.h"
#include "tests/support/tricky_names.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>

#include <atomic>
#include <deque>
#include <mutex>

namespace {

using vantel::test::makeTempDir;
using vantel::test::waitUntil;
using Place = ResolveServerPlace;

// The lambdas handed out by inputs() and system() all capture this world by pointer, so it has to
// outlive the server. Each test declares the world first and the server after it: locals are
// destroyed in reverse order, so the server goes first.
struct World {
  AppSettings settings;
  bool event = false;
  std::optional<QJsonObject> status;
  bool installed = false;
  bool running = false;
  // A fixed UTC start: the tests move it by hand, so intervals are exact to the second and no
  // daylight saving change can shift them.
  QDateTime now = QDateTime(QDate(2026, 5, 4), QTime(9, 0), QTimeZone::utc());
  // Held by the probe while it takes from answers and adds to probed. The tests touch those two
  // without it, before the first pass or once the passes have been waited for.
  std::mutex lock;
  std::deque<bool> answers;  // the next probes' answers; false when none is left
  QStringList probed;
  std::atomic<int> probes{0};
  QList<QPair<QString, QString>> notices;
  // Tokens taken and not yet let go; awakeTaken beside it only grows. Together they tell a token
  // that was kept (1 alive, 1 taken) from one dropped and taken again (1 alive, 2 taken).
  int awakeTokens = 0;  // alive
  int awakeTaken = 0;
  std::atomic<int> backups{0};
  ResolveServer::System::BackupOutcome backupOutcome{true, QStringLiteral("Projet sauvegardé.")};
  QMap<QString, QString> backupDirs;

  // The server's reads on the pool call back into this world: it goes only once they have ended, also when a test
  // ends without waiting for them.
  ~World() { QThreadPool::globalInstance()->waitForDone(); }

  ResolveServer::Inputs inputs() {
    ResolveServer::Inputs in;
    // The return type has to be spelled out: without it the lambda would return a copy, and the
    // reference passed on would point to a temporary already gone. As it is, a setting changed in
    // the middle of a test is what the next read gives.
    in.settings = [this]() -> const AppSettings& { return settings; };
    // Applied at once to the same settings, so a test can read back what the server stored, such
    // as lastResolveBackup.
    in.changeSettings = [this](const std::function<void(AppSettings&)>& change) { change(settings); };
    in.eventActive = [this] { return event; };
    in.centralStatus = [this] { return status; };
    in.volumes = [] { return QList<VolumeIdentity>(); };
    in.projectDisk = [] { return QMap<QString, QString>(); };
    return in;
  }
  ResolveServer::System system() {
    ResolveServer::System s;
    s.projectServerInstalled = [this] { return installed; };
    s.resolveRunning = [this] { return running; };
    s.addresses = [] { return QList<ResolveServerProbe::Address>{}; };
    // Answers come in the order they were queued: with {true, false}, the first probe succeeds,
    // the second fails, and a third finds the queue empty and fails too. The host and port are
    // noted even when the answer is a failure.
    s.probe = [this](const QString& host, quint16 port) {
      std::lock_guard g(lock);
      probed << host + QLatin1Char(':') + QString::number(port);
      bool answer = false;
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
      // Raised last, so whoever sees the new count also finds the address noted and the answer
      // taken. The caller has not received the answer yet at this point.
      ++probes;
      return answer;
    };
    s.keepAwake = [this](const QString&) {
      ++awakeTokens;
      ++awakeTaken;
      // The deleter runs when the last copy of the pointer goes, so awakeTokens falls exactly when
      // the server lets go of the token. The pointed-to int carries no meaning.
      return std::shared_ptr<void>(new int(0), [this](void* p) {
        delete static_cast<int*>(p);
        --awakeTokens;
      });
    };
    s.notify = [this](const QString& title, const QString& body) { notices.append({title, body}); };
    // The folders are stored before the count goes up, and the count goes up before the outcome is
    // returned. A test that waits for the count alone could therefore look before the server has
    // the outcome, hence the extra wait on backingUp().
    s.backup = [this](const QMap<QString, QString>& dirs, const QDateTime&) {
      backupDirs = dirs;
      ++backups;
      return backupOutcome;
    };
    s.now = [this] { return now; };
    return s;
  }
};

// A pass, and its probe's answer stored.
void passAndWait(ResolveServer& server, World& w) {
  // Read before the tick: the probe may run at once on another thread, and a count read afterwards
  // could already include it, leaving the wait below to run out for nothing.
  const int before = w.probes;
  server.tick();
  // A pass that probes ends with the answer stored; one that does not clears the answer.
  waitUntil([&] { return w.probes > before; }, 500);
  // The count rises inside the probe, before its answer is back with the server. These turns of
  // the event loop let queued results through; callers still wait on reachable() for the state
  // they need.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(ResolveServer, RoleHostAndLibraryFollowTheSettingsTheEventAndTheCentralStatus) {
  // The fields from setting to status are what the world is given; the last three are what the
  // server must conclude. The label is printed with a failed expectation, since all cases share
  // the same three checks.
  struct Case {
    const char* what;
    Place setting;
    QString typed;
    bool event;
    StationRole eventRole;
    bool installed;
    std::optional<QJsonObject> status;
    Place role;
    QString host;
    QString library;
  };
  const QJsonObject published{{"resolveHost", "169.254.9.9"}, {"resolveLibrary", "Plateau"}};
  // The line break would start a second key=value line wherever the host is written into such a
  // text. The whole host is refused rather than cut at the break, so the station ends with no
  // server, while the library published beside it is still taken.
  const QJsonObject hostile{{"resolveHost", "169.254.9.9\nserverHost=evil"}, {"resolveLibrary", "Plateau"}};
  // Read in pairs, the cases show what decides. A central hosts only if the project server is
  // installed, but the explicit choice ceMac hosts without it. A typed address beats the published
  // one and loses its surrounding blanks. Once the event is over the published host no longer
  // counts, though the published library does. The explicit choice autreMac stays even with no
  // address, leaving the host empty.
  const QList<Case> cases{
      {"nothing", Place::aucun, {}, false, StationRole::seul, true, {}, Place::aucun, {}, QStringLiteral("Vantel")},
      {"central with the server",
       Place::aucun,
       {},
       true,
       StationRole::central,
       true,
       {},
       Place::ceMac,
       QStringLiteral("127.0.0.1"),
       QStringLiteral("Vantel")},
      {"central without it",
       Place::aucun,
       {},
       true,
       StationRole::central,
       false,
       {},
       Place::aucun,
       {},
       QStringLiteral("Vantel")},
      {"station, published",
       Place::aucun,
       {},
       true,
       StationRole::monteur,
       false,
       published,
       Place::autreMac,
       QStringLiteral("169.254.9.9"),
       QStringLiteral("Plateau")},
      {"station, typed wins", Place::aucun, QStringLiteral(" \t10.0.0.5 "), true, StationRole::monteur, false,
       published, Place::autreMac, QStringLiteral("10.0.0.5"), QStringLiteral("Plateau")},
      {"station, hostile host",
       Place::aucun,
       {},
       true,
       StationRole::monteur,
       false,
       hostile,
       Place::aucun,
       {},
       QStringLiteral("Plateau")},
      {"station after the event",
       Place::aucun,
       {},
       false,
       StationRole::monteur,
       false,
       published,
       Place::aucun,
       {},
       QStringLiteral("Plateau")},
      {"typed role, no address",
       Place::autreMac,
       {},
       false,
       StationRole::seul,
       false,
       {},
       Place::autreMac,
       {},
       QStringLiteral("Vantel")},
      {"hosting by choice",
       Place::ceMac,
       {},
       false,
       StationRole::seul,
       false,
       {},
       Place::ceMac,
       QStringLiteral("127.0.0.1"),
       QStringLiteral("Vantel")},
  };
  for (const Case& c : cases) {
    World w;
    w.settings.resolveServerRole = c.setting;
    w.settings.resolveServerAddress = c.typed;
    w.settings.eventRole = c.eventRole;
    w.event = c.event;
    w.installed = c.installed;
    w.status = c.status;
    ResolveServer server(w.inputs(), w.system());
    bool read = false;
    // The role of a central depends on whether the project server is installed, which is one of
    // the facts read here. Checking before the callback could see the role as it was before that
    // read.
    server.refreshFacts([&] { read = true; });
    ASSERT_TRUE(waitUntil([&] { return read; }, 5000));
    EXPECT_EQ(server.role(), c.role) << c.what;
    EXPECT_EQ(server.host(), c.host) << c.what;
    EXPECT_EQ(server.library(), c.library) << c.what;
  }
}

TEST(ResolveServer, OneNoticePerLossOfTheServerNamingWhoStopped) {
  // Both roles go through the same answers; only the address probed and the words of the notice
  // differ.
  for (const bool hosting : {false, true}) {
    World w;
    w.settings.resolveServerRole = hosting ? Place::ceMac : Place::autreMac;
    w.settings.resolveServerAddress = QStringLiteral("10.0.0.5");
    // Traced through: false with nothing known gives no notice, true makes the server known, false
    // gives the first notice, the next false is the same loss and stays quiet, true ends that
    // loss, and the last false gives the second notice. Six answers, two notices.
    w.answers = {false, true, false, false, true, false};  // the first failure comes before anything was known
    ResolveServer server(w.inputs(), w.system());
    std::vector<std::optional<bool>> seen;
    for (int i = 0; i < 6; ++i) {
      passAndWait(server, w);
      // An empty answer means not known, which is different from false. After the first pass a
      // value is there and each later pass replaces it.
      ASSERT_TRUE(waitUntil([&] { return server.reachable().has_value(); }, 5000));
      seen.push_back(server.reachable());
    }
    EXPECT_EQ(seen, (std::vector<std::optional<bool>>{false, true, false, false, true, false}));
    // A fatal check, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(w.notices.size(), 2);
    EXPECT_EQ(w.notices[0].first, QStringLiteral("⚠️ Serveur Resolve injoignable"));
    EXPECT_EQ(w.notices[0].second,
              hosting ? QStringLiteral("Le serveur de projets ne répond plus sur cet ordinateur. Relance « DaVinci "
                                       "Resolve Project Server ».")
                      : QStringLiteral("L'ordinateur central (10.0.0.5) ne répond plus : vérifie le câble ou qu'il "
                                       "est allumé."));
    // The typed address is set in both rounds, so the hosting round also shows that a computer
    // hosting the server probes itself and ignores that address.
    const QString where = hosting ? QStringLiteral("127.0.0.1:5432") : QStringLiteral("10.0.0.5:5432");
    EXPECT_EQ(w.probed, QStringList(6, where));
  }
}

// The central's address as typed or as the central published it: a line break or a direction mark in it is written
// out in the notice, not acted on.
TEST(ResolveServer, TheCentralsNameIsWrittenOutInTheNotice) {
  for (const vantel::test::TrickyName& name : vantel::test::trickyNames()) {
    SCOPED_TRACE(name.why);
    World w;
    w.settings.resolveServerRole = Place::autreMac;
    w.settings.resolveServerAddress = name.raw;
    // The server has to answer once before it can be lost: with {false} alone there would be no
    // notice to look at.
    w.answers = {true, false};
    ResolveServer server(w.inputs(), w.system());
    for (int i = 0; i < 2; ++i) {
      passAndWait(server, w);
      ASSERT_TRUE(waitUntil([&] { return server.reachable().has_value(); }, 5000));
    }
    ASSERT_EQ(w.notices.size(), 1);
    // The setting holds the raw name, the notice must hold its shown form. Comparing the whole
    // sentence also catches a stray character left outside the brackets.
    EXPECT_EQ(w.notices[0].second, QStringLiteral("L'ordinateur central (") + name.shown +
                                       QStringLiteral(") ne répond plus : vérifie le câble ou qu'il est allumé."));
  }
}

TEST(ResolveServer, NothingToProbeClearsTheAnswerAndEndsTheKeepAwake) {
  World w;
  w.settings.resolveServerRole = Place::ceMac;
  w.answers = {true, true};
  ResolveServer server(w.inputs(), w.system());
  passAndWait(server, w);
  ASSERT_TRUE(waitUntil([&] { return server.reachable() == true; }, 5000));
  // The first pass that reaches the hosted server takes the token. The answer is waited for before
  // this check because it arrives after tick() has returned.
  EXPECT_EQ(w.awakeTokens, 1);
  passAndWait(server, w);  // a second pass takes no second token
  EXPECT_EQ(w.awakeTaken, 1);

  // With no address typed and no event to supply one, the host is empty. The tick then has nothing
  // to probe: the answer goes back to unknown instead of false, and the token is released.
  w.settings.resolveServerRole = Place::autreMac;  // no address typed, no event
  server.tick();
  ASSERT_TRUE(waitUntil([&] { return !server.reachable().has_value(); }, 5000));
  EXPECT_EQ(w.awakeTokens, 0);
  // Still the two probes of the first two passes, so the last tick asked nobody. Going from
  // reachable to unknown is not a loss either, hence no notice below.
  EXPECT_EQ(w.probes, 2);
  EXPECT_TRUE(w.notices.isEmpty());
}

// One heartbeat: the facts read, the tick and its backup ended, and the facts the tick reads again on the pool read
// too, before the test changes the world.
static void tickAndSettle(ResolveServer& server) {
  bool read = false;
  // Whether Resolve runs is one of the facts, and the tick acts on the facts last read. Without
  // this step, a change the test has just made to running could go unnoticed until the following
  // tick.
  server.refreshFacts([&] { read = true; });
  ASSERT_TRUE(waitUntil([&] { return read; }, 5000));
  server.tick();
  ASSERT_TRUE(waitUntil([&] { return !server.backingUp(); }, 5000));
  // Work ended on the pool may leave a result queued for this thread, and handling that result may
  // start more work on the pool. Alternating the two several times drains such a chain, which a
  // single round could leave half done.
  for (int i = 0; i < 5; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

TEST(ResolveServer, TheBackupRunsEvery30MinutesWhileResolveRuns) {
  World w;
  w.running = true;
  ResolveServer server(w.inputs(), w.system());
  const auto pass = [&] { tickAndSettle(server); };
  // A copy, because now is moved below while every later time is counted from this one.
  const QDateTime start = w.now;
  pass();
  ASSERT_TRUE(waitUntil([&] { return w.backups == 1 && !server.backingUp(); }, 5000));
  EXPECT_EQ(server.backupMessage(), QStringLiteral("Projet sauvegardé."));
  EXPECT_EQ(w.settings.lastResolveBackup, start);
  // One second short of the 1800 that make half an hour, so nothing is due yet.
  w.now = start.addSecs(1799);
  pass();
  EXPECT_EQ(w.backups, 1);
  w.running = false;  // closed at the half hour: nothing
  // The time is now due, so the closed Resolve is the one thing holding the backup back. The
  // missed backup is not lost: at 2000 seconds, with Resolve open again, it starts without waiting
  // for another half hour.
  w.now = start.addSecs(1800);
  pass();
  EXPECT_EQ(w.backups, 1);
  w.running = true;  // opened again: at once
  w.backupOutcome = {false, QStringLiteral("Resolve ne répond pas.")};
  w.now = start.addSecs(2000);
  pass();
  ASSERT_TRUE(waitUntil([&] { return w.backups == 2 && !server.backingUp(); }, 5000));
  EXPECT_EQ(server.backupMessage(), QStringLiteral("Sauvegarde Resolve impossible : Resolve ne répond pas."));
  // Two times are kept apart: the setting holds the last success, still the start, while
  // lastBackupAttempt() also moves on a failure, here to 2000 seconds.
  EXPECT_EQ(w.settings.lastResolveBackup, start);  // unchanged by a failure
  EXPECT_EQ(server.lastBackupAttempt(), start.addSecs(2000));
  // The setting off: nothing, whatever the time.
  w.settings.resolveBackup = false;
  // 7000 seconds after the last attempt and with Resolve running, a backup would be long overdue;
  // only the setting stops it.
  w.now = start.addSecs(9000);
  pass();
  EXPECT_EQ(w.backups, 2);
}

// The clock set back (an hour, a day) does not stop the half-hourly backup until it comes back to the last attempt.
TEST(ResolveServer, TheBackupGoesOnAfterTheClockIsSetBack) {
  for (const int back : {3600, 86400}) {
    SCOPED_TRACE(back);
    World w;
    w.running = true;
    ResolveServer server(w.inputs(), w.system());
    const auto pass = [&] { tickAndSettle(server); };
    const QDateTime start = w.now;
    pass();
    ASSERT_TRUE(waitUntil([&] { return w.backups == 1 && !server.backingUp(); }, 5000));
    // The last attempt now lies in the future. Measured plainly, the time since it is -3600 or
    // -86400 seconds, below 1800 until the clock has caught up; the backup must start at once
    // instead.
    w.now = start.addSecs(-back);
    pass();
    ASSERT_TRUE(waitUntil([&] { return w.backups == 2 && !server.backingUp(); }, 5000));
    // Counted from the backup just made at the earlier time: 1799 seconds later nothing is due,
    // and the one second added below makes the full 1800.
    w.now = w.now.addSecs(1799);
    pass();
    EXPECT_EQ(w.backups, 2) << "then every 30 minutes from the new time";
    w.now = w.now.addSecs(1);
    pass();
    ASSERT_TRUE(waitUntil([&] { return w.backups == 3 && !server.backingUp(); }, 5000));
  }
}

TEST(ResolveServer, ABackupAskedWhileOneRunsChangesNothing) {
  World w;
  // Set by the test and read by the backup on another thread, hence atomic. It keeps the first
  // backup running for as long as the test needs.
  std::atomic<bool> release{false};
  ResolveServer::System s = w.system();
  s.backup = [&](const QMap<QString, QString>&, const QDateTime&) {
    while (!release) QThread::msleep(5);
    return ResolveServer::System::BackupOutcome{true, QStringLiteral("ok")};
  };
  ResolveServer server(w.inputs(), s);
  server.backupNow();
  // True as soon as backupNow() returns, with no wait: the flag is set by the call itself, so a
  // second request right behind it already meets it.
  EXPECT_TRUE(server.backingUp());
  const auto first = server.lastBackupAttempt();
  // The clock moves so that a second request, if accepted, would show as a new attempt time. With
  // the clock standing still both attempts would look the same.
  w.now = w.now.addSecs(60);
  server.backupNow();
  EXPECT_EQ(server.lastBackupAttempt(), first);
  release = true;
  EXPECT_TRUE(waitUntil([&] { return !server.backingUp(); }, 5000));
}

TEST(ResolveServer, ProjectFoldersComeFromTheFirstDiskUnlessTheProjectIsRecordedOnAnother) {
  const QString a = makeTempDir(QStringLiteral("diskA"));
  const QString b = makeTempDir(QStringLiteral("diskB"));
  const QString c = makeTempDir(QStringLiteral("diskC"));
  // P-Film lies on both A and C, so the scan has to choose, and the order of the volumes decides.
  for (const QString& root : {a, c}) QDir(root).mkpath(QStringLiteral("P-Film"));
  QDir(a).mkpath(QStringLiteral("Divers"));
  QDir(b).mkpath(QStringLiteral("P_Court"));
  // The name would fit, but it is a plain file, so it must not appear. Divers above is the
  // opposite case: a folder whose name does not fit.
  vantel::test::writeFile(b + QStringLiteral("/P-Fichier"), "x");
  const QList<VolumeIdentity> volumes{{QStringLiteral("A"), QStringLiteral("A"), true, a},
                                      {QStringLiteral("NOROOT"), QStringLiteral("N"), false, std::nullopt},
                                      {QStringLiteral("B"), QStringLiteral("B"), true, b},
                                      {QStringLiteral("C"), QStringLiteral("C"), true, c}};
  const QMap<QString, QString> expectedScan{{QStringLiteral("P-Film"), a + QStringLiteral("/P-Film")},
                                            {QStringLiteral("P_Court"), b + QStringLiteral("/P_Court")}};
  EXPECT_EQ(ResolveServer::projectDirs(volumes, {}), expectedScan);
  QMap<QString, QString> recorded = expectedScan;
  // The record beats the order of the disks: P-Film moves from A to C although A comes first.
  // P_Court has no record and keeps the folder found by the scan.
  recorded[QStringLiteral("P-Film")] = c + QStringLiteral("/P-Film");
  recorded[QStringLiteral("P-Absent")] = c + QStringLiteral("/P-Absent");  // not checked on disk
  // The last two records add nothing: NOROOT is listed but has no root to build a path from, and
  // UNKNOWN matches no volume. Neither gives an empty path, which a backup could take for a
  // folder.
  EXPECT_EQ(ResolveServer::projectDirs(volumes, {{QStringLiteral("P-Film"), QStringLiteral("C")},
                                                 {QStringLiteral("P-Absent"), QStringLiteral("C")},
                                                 {QStringLiteral("P-Nulle"), QStringLiteral("NOROOT")},
                                                 {QStringLiteral("P-Ailleurs"), QStringLiteral("UNKNOWN")}}),
            recorded);
}

TEST(ResolveServer, StartRegistersTheMinuteJob) {
  World w;
  Heartbeat beat;
  ResolveServer server(w.inputs(), w.system());
  // Registration alone is checked. The heartbeat is never run here, so no tick, probe or backup
  // follows.
  server.start(beat);
  ASSERT_EQ(beat.jobs().size(), 1);
  EXPECT_EQ(beat.jobs()[0].name, QStringLiteral("Serveur Resolve"));
  EXPECT_EQ(beat.jobs()[0].every, 60);
}

}  // namespace
