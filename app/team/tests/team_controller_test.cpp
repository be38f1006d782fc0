// The controller's files, names, error texts and membership operations against a directory in this process.
#include "app/team/tests/team_controller_fixture.h"

#include "core/schedule/heartbeat.h"
#include "core/team/team_invitation.h"
#include "tests/support/absent_disk.h"
#include "platform/tests/loop_image.h"
#include "tests/support/disk_room.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <utility>

#include <unistd.h>

using namespace Qt::StringLiterals;
using team_test::Computer;
using team_test::Directory;
using vantel::test::makeTempDir;
using vantel::test::readFile;
using vantel::test::runProgram;
using vantel::test::writeFile;

namespace {

const QByteArray kConfig =
    R"({"server":"https://annuaire.example:8791","team":"T1","computer":"C-1","role":"admin","since":7})";

}  // namespace

// The configuration file: read with its optional keys absent, refused when a required one is missing or the text is
// no JSON, and the first unreadable version kept aside while later starts leave that copy alone.
TEST(TeamController, ReadsTheConfigurationAndKeepsTheFirstUnreadableCopy) {
  struct Case {
    const char* what;
    QByteArray bytes;
    bool connected;
  };
  const QList<Case> cases{
      {"without pin, fallback, lastSync", kConfig, true},
      {"not JSON", "équipe{", false},
      {"without team", R"({"server":"https://a.example","computer":"C","role":"membre","since":0})", false},
      {"unknown role", R"({"server":"https://a.example","team":"T","computer":"C","role":"chef","since":0})", false},
      {"fractional since", R"({"server":"https://a.example","team":"T","computer":"C","role":"membre","since":1.5})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Computer a(u"a"_s, nullptr);
    ASSERT_TRUE(writeFile(a.path(TeamController::file), c.bytes));
    a.make(nullptr);
    EXPECT_EQ(a.team->connected(), c.connected);
    EXPECT_EQ(QFile::exists(a.path(TeamController::file + u".illisible"_s)), !c.connected);
    if (c.connected) {
      EXPECT_EQ(a.team->config()->since, 7);
      EXPECT_FALSE(a.team->config()->pin);
      EXPECT_FALSE(a.team->config()->fallback);
      EXPECT_FALSE(a.team->config()->lastSync);
      EXPECT_TRUE(a.team->isAdmin());
      continue;
    }
    ASSERT_EQ(a.logged.size(), 1);
    EXPECT_TRUE(a.logged[0].startsWith(u"Équipe à distance : equipe-a-distance.json illisible ("_s))
        << a.logged[0].toStdString();
    EXPECT_TRUE(a.logged[0].endsWith(u"), copie gardée"_s));
    EXPECT_EQ(readFile(a.path(TeamController::file + u".illisible"_s)), c.bytes);
    // A second bad start does not replace the first copy.
    ASSERT_TRUE(writeFile(a.path(TeamController::file), "{autre"));
    a.make(nullptr);
    EXPECT_EQ(readFile(a.path(TeamController::file + u".illisible"_s)), c.bytes);
  }
}

TEST(TeamController, ConfigurationRoundTripsWithItsDates) {
  TeamController::Config c;
  c.server = QUrl(u"https://annuaire.example:8791"_s);
  c.team = u"T"_s;
  c.computer = u"ABC"_s;
  c.role = TeamRole::lecture;
  c.pin = QString(64, u'f');
  c.fallback = QUrl(u"https://192.168.1.4:8791"_s);
  c.since = 42;
  c.lastSync = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 250), Qt::UTC);
  const auto o = QJsonDocument::fromJson(c.toJson()).object();
  // Seconds since 2001-01-01 UTC.
  EXPECT_DOUBLE_EQ(o.value(u"lastSync").toDouble(),
                   QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).msecsTo(*c.lastSync) / 1000.0);
  EXPECT_EQ(o.value(u"role").toString(), u"lecture"_s);
  EXPECT_EQ(TeamController::Config::fromJson(c.toJson()), c);
}

// The names: defaults from the user and the host ("ordinateur" when the host has none), a missing key alone falls
// back, and an assignment of the same value still writes the file.
TEST(TeamController, NamesFallBackAndEveryAssignmentIsWritten) {
  Computer a(u"a"_s, nullptr);
  EXPECT_EQ(a.team->person(), u"Léa a"_s);
  EXPECT_EQ(a.team->computerName(), u"poste-a"_s);
  EXPECT_FALSE(QFile::exists(a.path(TeamController::namesFile)));  // creation writes nothing

  ASSERT_TRUE(writeFile(a.path(TeamController::namesFile), R"({"personne":"Marc"})"));
  a.make(nullptr);
  EXPECT_EQ(a.team->person(), u"Marc"_s);
  EXPECT_EQ(a.team->computerName(), u"poste-a"_s);

  QFile::remove(a.path(TeamController::namesFile));
  a.team->setPerson(u"Léa a"_s);  // unchanged, still written
  const auto o = QJsonDocument::fromJson(readFile(a.path(TeamController::namesFile))).object();
  EXPECT_EQ(o.value(u"personne").toString(), u"Léa a"_s);
  EXPECT_EQ(o.value(u"ordinateur").toString(), u"poste-a"_s);

  TeamController::Setup s;
  s.appFolder = a.folder;
  s.log = [](const QString&) {};
  s.hostName = [] { return QString(); };
  QFile::remove(a.path(TeamController::namesFile));
  TeamController bare(std::move(s));
  EXPECT_EQ(bare.computerName(), u"ordinateur"_s);
}

// A disk that fills while the names are written: the last whole file stays for the next start.
TEST(TeamController, NamesWrittenOnAFullDiskLeaveTheLastFile) {
  Computer a(u"a"_s, nullptr);
  a.team->setPerson(u"Léa"_s);
  const QByteArray before = readFile(a.path(TeamController::namesFile));
  ASSERT_FALSE(before.isEmpty());
  {
    const DiskRoom room(before.size() + 8);
    ASSERT_TRUE(room.ok());
    a.team->setPerson(QString(200, u'x'));
    a.team->waitForWrites();
  }
  EXPECT_EQ(QString::fromUtf8(readFile(a.path(TeamController::namesFile))), QString::fromUtf8(before));
}

// The application folder on a disk that stops answering for a while (frozen): the names typed and a team made
// hold the window for no more than a moment, and once the disk answers again the files hold the last values.
TEST(TeamController, AFolderOnADiskThatStopsAnsweringNeverHoldsTheWindow) {
  if (::geteuid() != 0) GTEST_SKIP() << "root only: a loop-mounted disk";
  const LoopImage disk(makeTempDir(u"disque"_s) + u"/LIB"_s, u"LIB"_s);
  ASSERT_TRUE(disk.ok());
  Directory directory;
  Computer a(u"a"_s, &directory);
  a.folder = disk.mountPoint();
  a.make(&directory);
  const QString install = directory.server.newInstallCode();
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<void()> check;
  };
  const QList<Case> cases{
      {"names typed",
       [&] {
         for (const QString& typed : {u"L"_s, u"Lé"_s, u"Léa"_s}) a.team->setPerson(typed);
         a.team->setComputerName(u"Régie"_s);
       },
       [&] {
         const QJsonObject o = QJsonDocument::fromJson(readFile(a.path(TeamController::namesFile))).object();
         EXPECT_EQ(o.value(u"personne").toString(), u"Léa"_s);
         EXPECT_EQ(o.value(u"ordinateur").toString(), u"Régie"_s);
       }},
      {"team made",
       [&] { EXPECT_FALSE(a.wait([&](auto done) { a.team->connect(u"annuaire.example:8791"_s, install, done); })); },
       [&] {
         ASSERT_TRUE(a.team->config());
         EXPECT_EQ(TeamController::Config::fromJson(readFile(a.path(TeamController::file)))->team,
                   a.team->config()->team);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A process of its own thaws the disk, whatever becomes of this one.
    ASSERT_EQ(runProgram(u"fsfreeze"_s, {u"--freeze"_s, disk.mountPoint()}), 0);
    ASSERT_TRUE(
        QProcess::startDetached(u"sh"_s, {u"-c"_s, u"sleep 3; fsfreeze --unfreeze \"$0\""_s, disk.mountPoint()}));
    QElapsedTimer held;
    held.start();
    c.act();
    EXPECT_LT(held.elapsed(), 1500);
    c.check();
    EXPECT_TRUE(a.logged.isEmpty()) << a.logged.join(u'\n').toStdString();
  }
}

// The application folder on a disk that is not plugged in: the team's files are not written in the disk's empty
// folder, and the log says which disk is missing.
TEST(TeamController, NothingIsWrittenOnTheApplicationFoldersDiskNotPluggedIn) {
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  Computer a(u"a"_s, nullptr);
  a.folder = AppPaths::appSupport();
  a.make(nullptr);
  a.team->setPerson(u"Léa"_s);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !a.logged.isEmpty(); }));
  EXPECT_EQ(disk.written(), QStringList());
  EXPECT_EQ(a.logged, QStringList{u"Équipe à distance : noms non enregistrés : le disque « LIB » de la mémoire de "
                                  u"l'app n'est pas branché"_s});
}

TEST(TeamController, GivesOneFrenchTextPerError) {
  const QList<std::pair<TeamError, QString>> cases{
      {TeamError(TeamError::Kind::offline), u"Le serveur ne répond pas. Vérifie l'adresse et la connexion Internet."_s},
      {TeamError(TeamError::Kind::badInvitation), u"Invitation invalide : vérifie les 12 caractères du code."_s},
      {TeamError::server(403, "reserve-admin"), u"Seul l'administrateur de l'équipe peut faire ça."_s},
      {TeamError::server(429, "trop-de-requetes"), u"Trop d'essais. Attends 10 minutes, puis recommence."_s},
      {TeamError::server(403, "ordinateur-retire"), u"Cet ordinateur a été retiré de l'équipe."_s},
      {TeamError::server(403, "lecture-seule"), u"Le serveur a refusé (lecture-seule)."_s},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(TeamController::message(std::make_exception_ptr(error)), text);
  EXPECT_EQ(TeamController::message(std::make_exception_ptr(std::runtime_error("disque plein"))),
            u"Erreur inattendue : disque plein"_s);
}

// Creating, inviting read-only and joining: the configuration saved on both sides, the secrets in the keychain,
// the invitation link carrying the server and code; the joined computer is a reader.
TEST(TeamController, CreatesInvitesAndJoins) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  const QString install = directory.server.newInstallCode();
  // A typed install code is not used when the address is a server-connection link... here it is a plain address.
  ASSERT_FALSE(a.wait([&](auto done) { a.team->connect(u"annuaire.example:8791"_s, install, done); }));
  ASSERT_TRUE(a.team->isAdmin());
  EXPECT_EQ(a.team->config()->server, QUrl(u"https://annuaire.example:8791"_s));
  EXPECT_EQ(a.team->config()->since, 0);
  EXPECT_TRUE(QFile::exists(a.path(TeamController::file)));
  ASSERT_TRUE(a.team->token());
  EXPECT_EQ(a.team->token()->size(), 44);
  ASSERT_TRUE(a.team->key());

  ASSERT_FALSE(a.wait([&](auto done) { a.team->invite(true, done); }));
  ASSERT_TRUE(a.team->invitation());
  const auto parsed = TeamInvitation::parse(a.team->invitation()->link);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->server, a.team->config()->server);
  EXPECT_EQ(*TeamInvitation::normalize(a.team->invitation()->code), parsed->code);

  ASSERT_FALSE(b.wait([&](auto done) { b.team->join(a.team->invitation()->link, QString(), QString(), done); }));
  ASSERT_TRUE(b.team->connected());
  EXPECT_EQ(b.team->config()->role, TeamRole::lecture);
  EXPECT_EQ(b.team->config()->team, a.team->config()->team);
  EXPECT_EQ(b.team->key()->data(), a.team->key()->data());  // the team key came inside the invitation
  EXPECT_NE(b.team->config()->computer, a.team->config()->computer);

  // The admin makes b a member: b's role follows the directory once it lists the computers.
  ASSERT_FALSE(a.wait([&](auto done) { a.team->setRole(b.team->config()->computer, TeamRole::membre, done); }));
  EXPECT_EQ(a.team->computers().size(), 2);
  bool listed = false;
  b.team->refreshComputers([&] { listed = true; });
  ASSERT_TRUE(vantel::test::waitUntil([&] { return listed; }));
  EXPECT_EQ(b.team->config()->role, TeamRole::membre);

  // The same invitation does not serve twice; the failed join leaves b's configuration as it was.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return b.team->status().kind != TeamController::Status::Kind::syncing; }));
  const auto before = b.team->config();
  const auto again = b.wait([&](auto done) { b.team->join(a.team->invitation()->link, QString(), QString(), done); });
  EXPECT_EQ(TeamController::message(again),
            u"Invitation inconnue, déjà utilisée ou plus vieille que 24 h. Demande-en une nouvelle."_s);
  EXPECT_EQ(b.team->config(), before);
}

TEST(TeamController, RefusesBadAddressesAndCodesBeforeAnyRequest) {
  Directory directory;
  Computer a(u"a"_s, &directory);
  const auto kind = [](std::exception_ptr e) {
    try {
      std::rethrow_exception(std::move(e));
    } catch (const TeamError& t) {
      return int(t.kind);
    } catch (...) {
    }
    return -1;
  };
  EXPECT_EQ(kind(a.wait([&](auto done) { a.team->connect(u"ftp://annuaire.example"_s, u"X"_s, done); })),
            int(TeamError::Kind::badAddress));
  EXPECT_EQ(kind(a.wait([&](auto done) { a.team->join(u"abc"_s, QString(), QString(), done); })),
            int(TeamError::Kind::badInvitation));
  // A bare code with no address and nothing found on the local network.
  EXPECT_EQ(kind(a.wait([&](auto done) { a.team->join(TeamInvitation::newCode(12), QString(), QString(), done); })),
            int(TeamError::Kind::badAddress));
  EXPECT_EQ(directory.requests, 0);
  EXPECT_FALSE(a.team->connected());
}

// Joining when the link's server does not answer: the fallback that answered becomes the first address.
TEST(TeamController, JoiningThroughTheFallbackSwapsTheAddresses) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  ASSERT_FALSE(a.wait([&](auto done) {
    a.team->connect(team_test::directoryUrl().toString(), directory.server.newInstallCode(), done);
  }));
  ASSERT_FALSE(a.wait([&](auto done) { a.team->invite(false, done); }));
  const QUrl second(u"https://192.168.1.20:8791"_s);
  const QString link = TeamInvitation::link(a.team->config()->server, second, std::nullopt, a.team->invitation()->code);
  directory.down.insert(u"annuaire.example"_s);
  ASSERT_FALSE(b.wait([&](auto done) { b.team->join(link, QString(), QString(), done); }));
  EXPECT_EQ(b.team->config()->server, second);
  EXPECT_EQ(b.team->config()->fallback, a.team->config()->server);
}

// The rescue sheet: nothing registered without a chosen file; a file that cannot be written after registration is
// said, with the printed sheet no longer valid; a written one is a PDF.
TEST(TeamController, RescueSheetRegistersOnlyOnceTheFileIsChosen) {
  Directory directory;
  Computer a(u"a"_s, &directory);
  ASSERT_FALSE(a.wait([&](auto done) {
    a.team->connect(team_test::directoryUrl().toString(), directory.server.newInstallCode(), done);
  }));
  const auto run = [&](const QString& path) {
    std::optional<TeamController::RescueOutcome> got;
    a.team->rescueSheet(path, [&](const TeamController::RescueOutcome& o) { got = o; });
    EXPECT_TRUE(vantel::test::waitUntil([&] { return got.has_value(); }));
    return got.value_or(TeamController::RescueOutcome{});
  };
  const int before = directory.invites();
  const auto cancelled = run(QString());
  EXPECT_FALSE(cancelled.registered);
  EXPECT_EQ(directory.invites(), before);

  ASSERT_TRUE(writeFile(a.path(u"bloc"_s), "un fichier, pas un dossier"));
  const auto blocked = run(a.path(u"bloc/fiche.pdf"_s));
  EXPECT_TRUE(blocked.registered);
  EXPECT_FALSE(blocked.written);
  ASSERT_TRUE(blocked.error);
  EXPECT_TRUE(blocked.error->contains(u"L'ancienne fiche ne sert plus"_s)) << blocked.error->toStdString();
  EXPECT_EQ(directory.invites(), before + 1);

  const QString path = a.path(u"fiche de secours.pdf"_s);
  const auto ok = run(path);
  EXPECT_TRUE(ok.written);
  EXPECT_FALSE(ok.error);
  ASSERT_TRUE(ok.rescue);
  EXPECT_EQ(TeamInvitation::normalize(ok.rescue->code)->size(), 16);
  EXPECT_TRUE(readFile(path).startsWith("%PDF"));
}

// Leaving with the directory unreachable: one log line, and the secrets, the team tables and the file are gone.
TEST(TeamController, LeavingAlwaysCompletesHere) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  team_test::makeTeam(directory, a, b);
  b.sync();
  directory.down.insert(u"annuaire.example"_s);
  bool left = false;
  b.team->leave([&] { left = true; });
  EXPECT_FALSE(b.team->connected());  // at once
  ASSERT_TRUE(vantel::test::waitUntil([&] { return left; }));
  EXPECT_FALSE(QFile::exists(b.path(TeamController::file)));
  EXPECT_FALSE(b.team->token());
  EXPECT_FALSE(b.team->key());
  EXPECT_EQ(b.team->status().kind, TeamController::Status::Kind::idle);
  ASSERT_EQ(b.logged.filter(u"retrait de cet ordinateur sur le serveur impossible"_s).size(), 1)
      << b.logged.join('\n').toStdString();
  const qint64 rows = b.db->queue().read([](DatabaseConnection& c) {
    Query q = c.prepare("SELECT COUNT(*) FROM teamComputer");
    return q.step() ? q.int64(0) : -1;
  });
  EXPECT_EQ(rows, 0);
}

// Start-up registers the two periodic jobs and does not sync by itself; the sync job runs a cycle once due.
TEST(TeamController, StartRegistersTheHeartbeatJobsWithoutSyncing) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  team_test::makeTeam(directory, a, b);
  b.sync();
  b.make(&directory);  // a new launch
  Heartbeat heartbeat;
  const int asked = directory.requests;
  b.team->start(&heartbeat);
  ASSERT_EQ(heartbeat.jobs().size(), 2);
  EXPECT_EQ(heartbeat.jobs()[0].name, u"Équipe à distance"_s);
  EXPECT_EQ(heartbeat.jobs()[0].every, 120);
  EXPECT_EQ(heartbeat.jobs()[1].name, u"Annuaire sur cet ordinateur : toujours là"_s);
  EXPECT_EQ(heartbeat.jobs()[1].every, 60);
  EXPECT_EQ(directory.requests, asked);
  heartbeat.tick(QDateTime::currentDateTime().addSecs(121));
  EXPECT_EQ(b.team->status().kind, TeamController::Status::Kind::syncing);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return b.team->status().kind == TeamController::Status::Kind::idle; }));
  EXPECT_GT(directory.requests, asked);
  b.team.reset();  // its jobs go with it
  EXPECT_TRUE(heartbeat.jobs().isEmpty());
}
