// The sync cycle between two computers through a directory in this process: the library going both ways, the
// disks the teammates hold, the roles they offer here, the statuses of a cycle that cannot run.
#include "app/team/tests/team_controller_fixture.h"

#include "common/platform_words.h"
#include "core/team/team_invitation.h"
#include "core/team/team_library.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/tricky_names.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

using namespace Qt::StringLiterals;
using team_test::Computer;
using team_test::Directory;
using Kind = TeamController::Status::Kind;

namespace {

// A makes the team with B, then invites D; each has synced once.
void teamOfThree(Directory& directory, Computer& a, Computer& b, Computer& d) {
  team_test::makeTeam(directory, a, b);
  ASSERT_FALSE(a.wait([&](auto done) { a.team->invite(false, done); }));
  const QString code = a.team->invitation()->code;
  ASSERT_FALSE(d.wait([&](auto done) { d.team->join(code, team_test::directoryUrl().toString(), QString(), done); }));
  for (Computer* c : {&b, &d, &a}) c->sync();
}

const QString kDisk = u"6A1F0C3E-0000-4000-8000-0000000000B7"_s;

// A makes the team with B and prints a rescue sheet, whose key B takes; the sheet's code.
void rescueSheetPrinted(Directory& directory, Computer& a, Computer& b, QString& code) {
  team_test::makeTeam(directory, a, b);
  for (Computer* c : {&b, &a}) c->sync();
  std::optional<TeamController::RescueOutcome> sheet;
  a.team->rescueSheet(a.path(u"fiche.pdf"_s), [&](const TeamController::RescueOutcome& o) { sheet = o; });
  ASSERT_TRUE(vantel::test::waitUntil([&] { return sheet.has_value(); }));
  ASSERT_TRUE(sheet->rescue) << sheet->error.value_or(QString()).toStdString();
  EXPECT_FALSE(sheet->error);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return a.team->status().kind != Kind::syncing; }));
  b.sync();
  ASSERT_TRUE(b.team->keyring()->admins);
  EXPECT_TRUE(b.team->keyring()->admins->contains(u"secours"_s)) << b.logged.join('\n').toStdString();
  code = sheet->rescue->code;
}

// The requests of one computer of a test, held on their workers in the order the test sets. Each wait has a bound:
// a step that never comes fails the test instead of hanging it.
struct Choreography {
  // The first page read once the first reading of the computers is held: not held, held once answered until that
  // reading has sent what it sends (which it starts to do then), or held before it is answered until then.
  enum class Read { free, heldAnswered, heldAsked };
  std::mutex lock;
  std::condition_variable changed;
  Read read = Read::free;
  std::optional<QSet<QString>> others;  // the tokens of the computers left alone, once the steps begin
  bool listHeld = false, listGoes = false, readSeen = false, pushedAfter = false;

  void wait(std::unique_lock<std::mutex>& held, const std::function<bool()>& until) {
    changed.wait_for(held, std::chrono::seconds(20), until);
  }
  void begin(Read how, const QSet<QString>& alone) {
    std::lock_guard held(lock);
    read = how;
    others = alone;
  }
  void see(const TeamClient::Request& q, bool answered) {
    std::unique_lock held(lock);
    if (!others || !q.token || others->contains(*q.token)) return;
    const bool get = q.method == u"GET"_s, changes = q.url.path().endsWith(u"/changements");
    if (!answered && get && q.url.path().endsWith(u"/ordinateurs") && !listHeld) {
      listHeld = true;
      changed.notify_all();
      wait(held, [&] { return listGoes; });
    } else if (get && changes && listHeld && !readSeen && read != Read::free &&
               answered == (read == Read::heldAnswered)) {
      readSeen = true;
      listGoes = listGoes || read == Read::heldAnswered;
      changed.notify_all();
      wait(held, [&] { return pushedAfter; });
    } else if (answered && !get && changes && listGoes) {
      pushedAfter = true;
      changed.notify_all();
    }
  }
  void letGo() {
    std::lock_guard held(lock);
    listGoes = true;
    changed.notify_all();
  }
  bool isListHeld() {
    std::lock_guard held(lock);
    return listHeld;
  }
};

// One computer's readings of the directory's changes, held on their workers until the test lets them go, so that
// what the test does meanwhile comes before them. Each wait has a bound.
struct HeldReadings {
  std::mutex lock;
  std::condition_variable changed;
  std::optional<QString> token;  // whose readings wait
  bool held = false;

  void see(const TeamClient::Request& q, bool answered) {
    std::unique_lock guard(lock);
    if (answered || !token || q.token != token || q.method != u"GET"_s || !q.url.path().endsWith(u"/changements"))
      return;
    held = true;
    changed.notify_all();
    changed.wait_for(guard, std::chrono::seconds(20), [&] { return !token; });
  }
  void hold(const QString& of) {
    std::lock_guard guard(lock);
    token = of;
  }
  void letGo() {
    std::lock_guard guard(lock);
    token.reset();
    changed.notify_all();
  }
  bool isHeld() {
    std::lock_guard guard(lock);
    return held;
  }
};

}  // namespace

// B's disk and files reach A, a keyword B adds is found by a search on A, a keyword A adds to B's file reaches B;
// once B has left, its syncs send nothing more.
TEST(TeamControllerSync, TheLibraryGoesBothWaysUntilTheComputerLeaves) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  team_test::makeTeam(directory, a, b);
  b.settings.teamShareByDefault = true;
  b.seed(kDisk, u"T7 Léa"_s, 2);
  const auto bFile = b.fileID(kDisk, u"P-X/2-RUSHS/A0.MOV"_s);
  ASSERT_TRUE(bFile);
  b.db->addKeywords({u"plage"_s}, {*bFile});

  b.sync();
  EXPECT_EQ(b.team->status().kind, Kind::idle) << b.logged.join('\n').toStdString();
  EXPECT_GT(b.team->config()->since, 0);
  ASSERT_TRUE(b.team->config()->lastSync);
  a.sync();
  ASSERT_EQ(a.team->status().kind, Kind::idle) << a.logged.join('\n').toStdString();
  EXPECT_EQ(a.indexVersion, 1);  // the library views reload
  const auto found = a.db->search(u"plage"_s);
  ASSERT_EQ(found.size(), 1);
  EXPECT_TRUE(a.team->holders().contains(kDisk));
  EXPECT_EQ(a.team->holders().value(kDisk).computerID, b.team->config()->computer);
  EXPECT_EQ(a.team->names().value(b.team->config()->computer), u"Léa b (poste-b)"_s);

  const auto aFile = a.fileID(kDisk, u"P-X/2-RUSHS/A1.MOV"_s);
  ASSERT_TRUE(aFile);
  a.db->addKeywords({u"coucher de soleil"_s}, {*aFile});
  a.sync();
  b.sync();
  EXPECT_TRUE(b.db->keywords(*b.fileID(kDisk, u"P-X/2-RUSHS/A1.MOV"_s)).contains(u"coucher de soleil"_s));

  bool left = false;
  b.team->leave([&] { left = true; });
  ASSERT_TRUE(vantel::test::waitUntil([&] { return left; }));
  const int asked = directory.requests;
  b.sync();
  EXPECT_EQ(directory.requests, asked);
  EXPECT_EQ(b.team->status().kind, Kind::idle);
  // The team sees one computer fewer.
  bool listed = false;
  a.team->refreshComputers([&] { listed = true; });
  ASSERT_TRUE(vantel::test::waitUntil([&] { return listed; }));
  ASSERT_EQ(a.team->computers().size(), 1);
  EXPECT_EQ(a.team->computers()[0].id, a.team->config()->computer);
}

// Pictures received from a teammate that this computer's disk would not keep are said on the screen, not only in the
// log: their rows are committed and no packet brings them again, so the user has a disk to look at.
TEST(TeamControllerSync, ReceivedPicturesTheDiskDoesNotKeepAreSaidOnTheScreen) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  team_test::makeTeam(directory, a, b);
  b.settings.teamShareByDefault = true;
  b.seed(kDisk, u"T7 Léa"_s, 2);
  const QString bPictures = vantel::test::makeTempDir(u"vignettes-b"_s);
  const auto picture = [&](const QString& path) {
    QFile f(QDir(bPictures).filePath(TeamLibrary::thumbnailName(kDisk, *b.fileID(kDisk, path))));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\0\0\0\x18"
                       "ftypheic",
                       12) +
            path.toUtf8());
  };
  for (const QString& path : {u"P-X/2-RUSHS/A0.MOV"_s, u"P-X/2-RUSHS/A1.MOV"_s}) picture(path);
  TeamController::Host bHost = b.host();
  bHost.thumbnailsFolder = [bPictures] { return std::optional<QString>(bPictures); };
  b.team->setHost(bHost);
  const QString root = vantel::test::makeTempDir(u"disque-a"_s);
  vantel::test::FaultyDisk disk(root);
  ASSERT_TRUE(disk.mount());
  disk.failFlush("vignettes", EIO);
  TeamController::Host aHost = a.host();
  aHost.thumbnailsFolder = [root] { return std::optional<QString>(root + u"/vignettes"_s); };
  a.team->setHost(aHost);

  b.sync();
  a.sync();
  EXPECT_EQ(a.team->status().kind, Kind::idle) << a.logged.join('\n').toStdString();
  ASSERT_EQ(a.reports.size(), 1) << a.logged.join('\n').toStdString();
  EXPECT_EQ(a.reports.front(),
            PlatformWords::apply(u"Équipe à distance : 2 vignette(s) reçue(s) n'ont pas pu être enregistrées sur le "
                                 "disque de ce Mac, qui a refusé de les écrire. Vérifie ce disque : ces vignettes "
                                 "manqueront dans la bibliothèque."_s));

  // The next cycles lose the pictures they bring to the same disk too, and the screen is not told again.
  for (const QString& path : {u"P-X/2-RUSHS/B0.MOV"_s, u"P-X/2-RUSHS/B1.MOV"_s}) {
    b.db->queue().write([&](DatabaseConnection& c) {
      c.prepare(
           "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES (?, ?, 'video', 7, "
           "'2026-05-01 09:00:00.000')")
          .bind(kDisk, path)
          .run();
    });
    picture(path);
    a.logged.clear();
    b.sync();
    a.sync();
    EXPECT_TRUE(a.logged.join('\n').contains(u"non mise en place"_s)) << a.logged.join('\n').toStdString();
    EXPECT_EQ(a.reports.size(), 1) << a.reports.join('\n').toStdString();
  }
}

// A new run whose keyring is slow with its first reads (a locked keyring asking for its password): the team page's
// list and the sync read the secrets off the main thread, and go on with them once the keyring answers.
TEST(TeamControllerSync, AKeyringSlowToAnswerNeverHoldsTheMainThread) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  team_test::makeTeam(directory, a, b);
  // The same items, none of them read yet in this run; every read waits until the keyring is let go.
  auto keyring = std::make_shared<MemorySecretStore>();
  for (const QString& suffix : {u".jeton"_s, u".cle"_s, u".trousseau"_s})
    if (const auto value = Keychain::get(a.team->keychainPrefix() + suffix))
      keyring->put(a.team->keychainPrefix() + suffix, value->toUtf8());
  std::promise<void> letGo;
  keyring->onRead([answered = letGo.get_future().share()](const QString&) { answered.wait(); });
  Keychain::useStore(keyring);

  bool listed = false, synced = false;
  QElapsedTimer clock;
  clock.start();
  a.team->refreshComputers([&] { listed = true; });
  a.team->sync([&] { synced = true; });
  EXPECT_LT(clock.elapsed(), 1000);  // not the keychain's wait of its first read
  QTest::qWait(300);
  EXPECT_FALSE(listed || synced);
  letGo.set_value();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return listed && synced; }));
  ASSERT_EQ(a.team->computers().size(), 2);
  EXPECT_EQ(a.team->status().kind, Kind::idle) << a.logged.join('\n').toStdString();
  keyring->onRead({});
}

// Removing a computer changes the team key: the others take the new one at their next cycle and keep it through a
// restart, their library still goes round; the computer removed keeps only the old key.
TEST(TeamControllerSync, ARemovalChangesTheKeyForTheComputersThatStay) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory), d(u"d"_s, &directory);
  ASSERT_NO_FATAL_FAILURE(teamOfThree(directory, a, b, d));
  const TeamKey first = *a.team->key();

  const QString removed = d.team->config()->computer;
  ASSERT_FALSE(a.wait([&](auto done) { a.team->remove(removed, done); }));
  a.sync();
  b.sync();
  ASSERT_TRUE(a.team->key() && b.team->key());
  EXPECT_FALSE(*a.team->key() == first) << a.logged.join('\n').toStdString();
  EXPECT_TRUE(*b.team->key() == *a.team->key()) << b.logged.join('\n').toStdString();
  EXPECT_TRUE(*d.team->key() == first);

  b.make(&directory);
  b.settings.teamShareByDefault = true;
  b.seed(kDisk, u"T7 Léa"_s, 2);
  b.sync();
  EXPECT_EQ(b.team->status().kind, Kind::idle) << b.logged.join('\n').toStdString();
  a.sync();
  EXPECT_TRUE(a.fileID(kDisk, u"P-X/2-RUSHS/A0.MOV"_s)) << a.logged.join('\n').toStdString();
  EXPECT_EQ(a.team->keyring()->generation, 1);
}

// A computer removed while the key changes, after the list of the new key was sealed with it on: once the
// administrator takes that key, the key changes again, to a list without it.
TEST(TeamControllerSync, AComputerRemovedWhileTheKeyChangesIsLeftOutOfTheNextKey) {
  HeldReadings readings;  // before the directory, whose end waits for the requests still asking
  Directory directory;
  directory.watch = [&](const TeamClient::Request& q, bool answered) { readings.see(q, answered); };
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory), d(u"d"_s, &directory), e(u"e"_s, &directory);
  team_test::makeTeam(directory, a, b);
  for (Computer* c : {&d, &e}) {
    ASSERT_FALSE(a.wait([&](auto done) { a.team->invite(false, done); }));
    const QString code = a.team->invitation()->code;
    ASSERT_FALSE(
        c->wait([&](auto done) { c->team->join(code, team_test::directoryUrl().toString(), QString(), done); }));
  }
  for (Computer* c : {&b, &d, &e, &a}) c->sync();
  const QString removedFirst = d.team->config()->computer, removedSecond = e.team->config()->computer;

  // The key changes for D; E is removed by another administrator before this one has read the change back: the
  // cycle that reads it waits until then, since on a busy computer it may otherwise come first.
  readings.hold(*a.team->token());
  ASSERT_FALSE(a.wait([&](auto done) { a.team->remove(removedFirst, done); }));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return readings.isHeld(); }));
  TeamClient(team_test::directoryUrl(), a.team->token(), std::nullopt, directory.transport()).remove(removedSecond);
  readings.letGo();
  // The second change follows on A's own cycles; how many it takes depends on how they meet the removal's reading.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return a.team->keyring() && a.team->keyring()->generation >= 2; }))
      << a.logged.join('\n').toStdString();
  a.sync();
  b.sync();
  ASSERT_TRUE(a.team->keyring() && b.team->keyring());
  EXPECT_EQ(a.team->keyring()->generation, 2) << a.logged.join('\n').toStdString();
  EXPECT_TRUE(*b.team->key() == *a.team->key()) << b.logged.join('\n').toStdString();
  const QStringList latest = b.db->queue().read([](DatabaseConnection& c) {
    QStringList out;
    Query q =
        c.prepare("SELECT computerID FROM teamRoster WHERE generation = (SELECT max(generation) FROM teamRoster)");
    while (q.step()) out << q.text(0);
    out.sort();
    return out;
  });
  QStringList stay{a.team->config()->computer, b.team->config()->computer};
  stay.sort();
  EXPECT_EQ(latest.join(u' ').toStdString(), stay.join(u' ').toStdString());
}

// The team's maker is its administrator for every computer its invitations join: a member's own change of key is
// refused; once the maker names a second administrator, that one's change at a removal is taken.
TEST(TeamControllerSync, KeyChangesAreTakenFromTheAdministratorsTheInvitationsAndTheirChangesName) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory), d(u"d"_s, &directory);
  ASSERT_NO_FATAL_FAILURE(teamOfThree(directory, a, b, d));
  const QString idA = a.team->config()->computer, idB = b.team->config()->computer, idD = d.team->config()->computer;
  ASSERT_TRUE(a.team->keyring()->admins);
  EXPECT_EQ(a.team->keyring()->admins->keys(), QStringList{idA});
  EXPECT_EQ(a.team->keyring()->admins->value(idA), TeamSeal::publicOf(a.team->keyring()->secret));
  EXPECT_EQ(b.team->keyring()->admins, a.team->keyring()->admins);
  EXPECT_EQ(d.team->keyring()->admins, a.team->keyring()->admins);

  // D's own build changes the key, as a member may on the rules before.
  const TeamKeyring dKeys = *d.team->keyring();
  TeamSync{TeamClient(team_test::directoryUrl(), d.team->token(), std::nullopt, directory.transport()),
           dKeys.current,
           d.team->config()->team,
           idD,
           {},
           dKeys.generation,
           dKeys.previous,
           dKeys.secret}
      .rotate(*d.db, {idA, idB, idD});
  const TeamKey first = *b.team->key();
  b.sync();
  EXPECT_TRUE(*b.team->key() == first);
  EXPECT_EQ(b.logged.filter(u"changement de clé de "_s + idD + u" refusé"_s).size(), 1)
      << b.logged.join('\n').toStdString();

  ASSERT_FALSE(a.wait([&](auto done) { a.team->setRole(idB, TeamRole::admin, done); }));
  a.sync();
  b.sync();
  ASSERT_TRUE(b.team->keyring()->admins);
  EXPECT_EQ(b.team->keyring()->admins->keys().size(), 2) << b.logged.join('\n').toStdString();
  bool listed = false;
  b.team->refreshComputers([&] { listed = true; });
  ASSERT_TRUE(vantel::test::waitUntil([&] { return listed; }));
  ASSERT_TRUE(b.team->isAdmin());

  ASSERT_FALSE(b.wait([&](auto done) { b.team->remove(idD, done); }));
  b.sync();
  a.sync();
  EXPECT_FALSE(*a.team->key() == first);
  EXPECT_TRUE(*a.team->key() == *b.team->key()) << a.logged.join('\n').toStdString();
  EXPECT_FALSE(*d.team->key() == *a.team->key());
}

// An invitation of the build before carries the key alone: the computer it joins says so, knows no administrator,
// and still takes the administrator's change of key at a removal.
TEST(TeamControllerSync, AnInvitationWithoutAdministratorsJoinsOnTheRulesBefore) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory), old(u"old"_s, &directory);
  team_test::makeTeam(directory, a, b);
  const auto made = TeamInvitation::make(*a.team->key(), false);
  TeamClient(team_test::directoryUrl(), a.team->token(), std::nullopt, directory.transport())
      .invite(made.lookup, made.packet, TeamRole::membre, false);
  ASSERT_FALSE(
      old.wait([&](auto done) { old.team->join(made.code, team_test::directoryUrl().toString(), QString(), done); }));
  EXPECT_EQ(old.logged.filter(u"invitation sans liste des administrateurs"_s).size(), 1)
      << old.logged.join('\n').toStdString();
  for (Computer* c : {&b, &old, &a}) c->sync();
  EXPECT_FALSE(old.team->keyring()->admins);

  ASSERT_FALSE(a.wait([&](auto done) { a.team->remove(b.team->config()->computer, done); }));
  a.sync();
  old.sync();
  EXPECT_EQ(old.team->keyring()->generation, 1) << old.logged.join('\n').toStdString();
  EXPECT_TRUE(*old.team->key() == *a.team->key());
}

// The administrator's computer lost, the rescue sheet joins a new one, which changes the key at once under the
// sheet's key: the member that stayed takes it, and the two exchange their libraries again.
TEST(TeamControllerSync, TheRescueSheetsComputerChangesTheKeyAndTheMembersTakeIt) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory), r(u"r"_s, &directory);
  QString code;
  ASSERT_NO_FATAL_FAILURE(rescueSheetPrinted(directory, a, b, code));

  ASSERT_FALSE(r.wait([&](auto done) { r.team->join(code, team_test::directoryUrl().toString(), QString(), done); }));
  ASSERT_TRUE(r.team->isAdmin());
  r.sync();
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    return r.team->keyring()->admins && r.team->keyring()->admins->contains(r.team->config()->computer) &&
           r.team->status().kind != Kind::syncing;
  })) << r.logged.join('\n').toStdString();
  b.sync();
  EXPECT_TRUE(*b.team->key() == *r.team->key()) << b.logged.join('\n').toStdString();
  r.settings.teamShareByDefault = true;
  r.seed(kDisk, u"T7 Secours"_s, 1);
  r.sync();
  b.sync();
  EXPECT_TRUE(b.fileID(kDisk, u"P-X/2-RUSHS/A0.MOV"_s)) << b.logged.join('\n').toStdString();
}

// The rescue sheet's computer changes the key once, whatever asks meanwhile as it reads the team's computers after
// its first cycle: a cycle that read the directory just before that change was sent, or the computers read again
// (the team page shown). A second change would leave the member on a key the sheet's computer never takes.
TEST(TeamControllerSync, TheRescueSheetsComputerChangesTheKeyOnceWhateverAsksMeanwhile) {
  enum class Meanwhile { cycle, computers };
  for (const Meanwhile meanwhile : {Meanwhile::cycle, Meanwhile::computers}) {
    SCOPED_TRACE(meanwhile == Meanwhile::cycle ? "a cycle" : "the computers read");
    Choreography steps;  // before the directory, whose end waits for the requests still asking
    Directory directory;
    directory.watch = [&](const TeamClient::Request& q, bool answered) { steps.see(q, answered); };
    Computer a(u"a"_s, &directory), b(u"b"_s, &directory), r(u"r"_s, &directory);
    QString code;
    ASSERT_NO_FATAL_FAILURE(rescueSheetPrinted(directory, a, b, code));
    // The cycle reads the directory just before the change is sent; the computers' second reading sends its own
    // change before any cycle reads it.
    steps.begin(meanwhile == Meanwhile::cycle ? Choreography::Read::heldAnswered : Choreography::Read::heldAsked,
                {*a.team->token(), *b.team->token()});

    ASSERT_FALSE(r.wait([&](auto done) { r.team->join(code, team_test::directoryUrl().toString(), QString(), done); }));
    ASSERT_TRUE(r.team->isAdmin());
    // The join's cycle has ended and the reading of the computers that follows it waits.
    ASSERT_TRUE(vantel::test::waitUntil([&] { return steps.isListHeld(); }));
    ASSERT_TRUE(vantel::test::waitUntil([&] { return r.team->status().kind != Kind::syncing; }));
    bool ended = false;
    if (meanwhile == Meanwhile::cycle) {
      r.team->sync([&] { ended = true; });
    } else {
      r.team->refreshComputers([&] { ended = true; });
      ASSERT_TRUE(vantel::test::waitUntil([&] { return ended; }));
      steps.letGo();
    }
    ASSERT_TRUE(vantel::test::waitUntil([&] { return ended; }));
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      return r.team->keyring()->admins && r.team->keyring()->admins->contains(r.team->config()->computer) &&
             r.team->status().kind != Kind::syncing;
    })) << r.logged.join('\n').toStdString();
    r.sync();
    b.sync();
    EXPECT_EQ(r.logged.filter(u"Clé de l'équipe changée"_s).size(), 1) << r.logged.join('\n').toStdString();
    EXPECT_TRUE(*b.team->key() == *r.team->key()) << b.logged.join('\n').toStdString();
    EXPECT_EQ(b.team->keyring()->generation, r.team->keyring()->generation);
  }
}

// A teammate's backup disk plugged in here is offered, never taken alone; accepted it becomes a backup disk here and
// the report says so; undone, the role goes and the offer does not come back this run; a network volume is never
// offered.
TEST(TeamControllerSync, ATeammatesDiskRoleNeedsConsentAndCanBeUndone) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  team_test::makeTeam(directory, a, b);
  b.settings.teamShareByDefault = true;
  b.seed(kDisk, u"T7 Léa"_s, 1);
  b.settings.backupDisks.append({kDisk, {}});
  b.volumes.append({kDisk, u"T7 Léa"_s, true, u"/media/b/T7"_s});
  b.sync();
  a.clock = QDateTime(QDate(2026, 5, 1), QTime(10, 30), Qt::UTC);  // half an hour after b's disk was seen
  a.sync();
  ASSERT_EQ(a.team->holders().value(kDisk).role, TeamDiskRole::sauvegarde);
  // The disk newly held by b is told on a, once; b's first cycle after joining tells nothing.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !a.notices.isEmpty(); }, 5000));
  ASSERT_EQ(a.notices.size(), 1);
  EXPECT_EQ(a.notices[0].identifier, u"equipe-"_s + kDisk);
  EXPECT_EQ(a.notices[0].title, u"Équipe"_s);
  EXPECT_EQ(a.notices[0].body, u"Le disque T7 Léa est branché chez Léa b (poste-b)."_s);
  EXPECT_TRUE(b.notices.isEmpty());
  a.sync();
  EXPECT_EQ(a.notices.size(), 1);

  // B's disk now plugged into A, with a network volume carrying the same kind of holder.
  a.volumes = {{kDisk, u"T7 Léa"_s, true, u"/media/a/T7"_s}};
  a.team->adoptRoles();
  ASSERT_EQ(a.team->roleProposals().size(), 1);
  const auto offer = a.team->roleProposals()[0];
  EXPECT_EQ(offer.role, TeamDiskRole::sauvegarde);
  EXPECT_EQ(offer.place, u"chez poste-b"_s);
  EXPECT_TRUE(a.settings.roleUUIDs().isEmpty());  // nothing taken without the user
  EXPECT_TRUE(a.reports.isEmpty());

  a.team->acceptRole(kDisk);
  EXPECT_TRUE(a.settings.roleUUIDs().contains(kDisk));
  ASSERT_EQ(a.settings.backupDisks.size(), 1);
  EXPECT_EQ(a.reports,
            QStringList{u"T7 Léa (disque de l'équipe, chez poste-b) : repris sur cet ordinateur comme disque de "
                        u"Sauvegarde."_s});
  EXPECT_TRUE(a.team->roleProposals().isEmpty());
  a.team->adoptRoles();  // it has a role now: nothing more
  EXPECT_TRUE(a.team->roleProposals().isEmpty());

  a.team->undoRole(kDisk);
  EXPECT_TRUE(a.settings.roleUUIDs().isEmpty());
  EXPECT_TRUE(a.team->roleProposals().isEmpty());
  EXPECT_TRUE(a.team->adoptedRoles().isEmpty());

  a.volumes = {{u"net:nas/rushs"_s, u"rushs"_s, true, u"/mnt/rushs"_s}};
  a.team->adoptRoles();
  EXPECT_TRUE(a.team->roleProposals().isEmpty());
}

// A teammate's disk whose name holds a line break or a direction override is written out in the main window's
// messages of taking its role and of giving it back: its words stay on one line and in their order.
TEST(TeamControllerSync, ATeammatesDiskNameIsWrittenOutInTheRoleMessages) {
  for (const vantel::test::TrickyName& n : vantel::test::trickyNames()) {
    SCOPED_TRACE(n.why);
    Directory directory;
    Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
    team_test::makeTeam(directory, a, b);
    b.settings.teamShareByDefault = true;
    b.seed(kDisk, n.raw, 1);
    b.settings.backupDisks.append({kDisk, {}});
    b.volumes.append({kDisk, n.raw, true, u"/media/b/T7"_s});
    b.sync();
    a.sync();
    a.volumes = {{kDisk, n.raw, true, u"/media/a/T7"_s}};
    a.team->adoptRoles();
    ASSERT_EQ(a.team->roleProposals().size(), 1);
    a.team->acceptRole(kDisk);
    a.team->undoRole(kDisk);
    ASSERT_EQ(a.reports.size(), 2);
    EXPECT_TRUE(a.reports[0].startsWith(n.shown + u" (disque de l'équipe, "_s)) << a.reports[0].toStdString();
    EXPECT_EQ(a.reports[1], n.shown + u" : n'est plus disque de Sauvegarde ici (rôle de l'équipe annulé)."_s);
  }
}

// A computer that joins the team by an invitation's code, as a member whose packets the test writes itself: its
// client.
TeamClient memberJoinedBy(Directory& directory, const QString& code, const QString& computer) {
  const QString token = TeamClient::newToken();
  const TeamClient guest(team_test::directoryUrl(), std::nullopt, std::nullopt, directory.transport());
  guest.join(TeamInvitation::keys(code)->lookup, computer, token);
  return TeamClient(team_test::directoryUrl(), token, std::nullopt, directory.transport());
}

// A member cannot pass its packet off as another member's: a disk report sealed under B's name but sent by M does
// not make B (or M) its holder on A, and the packet is counted unreadable.
TEST(TeamControllerSync, HolderChangesComeOnlyFromTheSealedSender) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  team_test::makeTeam(directory, a, b);
  ASSERT_FALSE(a.wait([&](auto done) { a.team->invite(false, done); }));
  const QString code = a.team->invitation()->code;
  const TeamClient m = memberJoinedBy(directory, code, u"0E9C5C4A-7B1D-4C55-9A3E-4B6F7D2A1C01"_s);

  TeamChange disk = TeamChange::of(TeamChange::Kind::volume);
  disk.volume = kDisk;
  disk.volumeName = u"T7 volé"_s;
  disk.role = TeamDiskRole::travail;
  m.push(TeamBatch::seal({disk}, *a.team->key(), 10, a.team->config()->team, b.team->config()->computer));

  a.sync();
  EXPECT_FALSE(a.team->holders().contains(kDisk));
  EXPECT_EQ(a.logged.filter(u"1 paquet(s) illisible(s) ignoré(s)"_s).size(), 1) << a.logged.join('\n').toStdString();
}

// A teammate whose clock is five hours behind plugs in the disk B read an hour ago: its report is dated before B's,
// yet it came after A's last reading of the directory, so A takes it as the newer one and names it the holder. So
// too when A was quit and started again in between.
TEST(TeamControllerSync, ATeammateWhoseClockIsBehindTakesTheDiskItPlugsIn) {
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "A started again" : "in one run");
    Directory directory;
    Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
    team_test::makeTeam(directory, a, b);
    ASSERT_FALSE(a.wait([&](auto done) { a.team->invite(false, done); }));
    const QString code = a.team->invitation()->code;
    const QString late = u"0E9C5C4A-7B1D-4C55-9A3E-4B6F7D2A1C02"_s;
    const TeamClient behind = memberJoinedBy(directory, code, late);

    b.settings.teamShareByDefault = true;
    b.seed(kDisk, u"T7 Léa"_s, 1);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    b.db->queue().write(
        [&](DatabaseConnection& c) { c.prepare("UPDATE volume SET lastScan = ?").bind(now.addSecs(-3600)).run(); });
    b.sync();
    a.sync();
    ASSERT_EQ(a.team->holders().value(kDisk).computerID, b.team->config()->computer);
    if (restarted) a.make(&directory);

    TeamChange disk = TeamChange::of(TeamChange::Kind::volume);
    disk.date = QDateTime::currentDateTimeUtc().addSecs(-5 * 3600);
    disk.modified = disk.date.addSecs(-60);
    disk.volume = kDisk;
    disk.volumeName = u"T7 Léa"_s;
    behind.push(TeamBatch::seal({disk}, *a.team->key(), 1, a.team->config()->team, late));
    a.sync();
    EXPECT_EQ(a.team->holders().value(kDisk).computerID.toStdString(), late.toStdString())
        << a.logged.join('\n').toStdString();
  }
}

// The full check comes once an hour; the clock set back (an hour, a day) makes it come at the next cycle, not once
// the clock has caught up with the last one.
TEST(TeamControllerSync, TheFullCheckComesAgainOnceTheClockIsSetBack) {
  for (const qint64 back : {qint64(3600), qint64(86400)}) {
    SCOPED_TRACE(back);
    Directory directory;
    Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
    team_test::makeTeam(directory, a, b);
    a.sync();
    const QDateTime first = a.team->lastFullCheck();
    ASSERT_TRUE(first.isValid());
    a.clock = a.clock.addSecs(600);
    a.sync();
    EXPECT_EQ(a.team->lastFullCheck(), first) << "ten minutes after the last one";
    a.clock = first.addSecs(-back);
    a.sync();
    EXPECT_EQ(a.team->lastFullCheck(), a.clock);
    a.clock = a.clock.addSecs(600);
    a.sync();
    EXPECT_EQ(a.team->lastFullCheck(), first.addSecs(-back)) << "once an hour again";
  }
}

// What a cycle that cannot reach the directory, or may not, leaves as status; the configuration is untouched.
TEST(TeamControllerSync, StatusesOfCyclesThatDoNotGoThrough) {
  struct Case {
    const char* what;
    bool event, paused, noKey;
    QByteArray refusal;
    bool down;
    TeamController::Status status;
    bool logged;
  };
  const QString failedText = u"La mise à jour de l'annuaire a échoué. Elle sera retentée dans 2 minutes."_s;
  const QList<Case> cases{
      {"event", true, false, false, {}, false, {Kind::paused, {}}, false},
      {"event and paused", true, true, false, {}, false, {Kind::paused, {}}, false},
      {"paused", false, true, false, {}, false, {Kind::userPaused, {}}, false},
      {"no key",
       false,
       false,
       true,
       {},
       false,
       TeamController::Status::failed(u"La clé de l'équipe manque dans le Trousseau de cet ordinateur. Quitte "
                                      u"l'équipe, puis rejoins-la de nouveau."_s),
       false},
      {"unreachable", false, false, false, {}, true, {Kind::offline, {}}, false},
      {"too many", false, false, false, "trop-de-requetes", false, TeamController::Status::failed(failedText), true},
      {"reply too large", false, false, false, "reponse-trop-grosse", false,
       TeamController::Status::failed(failedText + u" Cause : réponse trop grosse de l'annuaire."_s), true},
      {"endless pages", false, false, false, "trop-de-pages", false,
       TeamController::Status::failed(failedText + u" Cause : l'annuaire n'en finit pas de ses pages."_s), true},
      {"unreadable reply", false, false, false, "reponse-illisible", false,
       TeamController::Status::failed(failedText + u" Cause : réponse illisible de l'annuaire."_s), true},
      {"token refused", false, false, false, "non-connecte", false, {Kind::removed, {}}, false},
      {"removed", false, false, false, "ordinateur-retire", false, {Kind::removed, {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Directory directory;
    Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
    team_test::makeTeam(directory, a, b);
    b.sync();
    const auto config = b.team->config();
    b.logged.clear();
    b.event = c.event;
    b.settings.teamPaused = c.paused;
    if (c.noKey) Keychain::set(b.team->keychainPrefix() + u".cle"_s, std::nullopt);
    if (c.down) directory.down.insert(u"annuaire.example"_s);
    if (!c.refusal.isEmpty()) directory.refusing.insert(u"annuaire.example"_s, c.refusal);
    b.sync();
    EXPECT_EQ(b.team->status(), c.status) << int(b.team->status().kind);
    EXPECT_EQ(b.team->config(), config);
    EXPECT_EQ(b.logged.filter(u"Équipe à distance : synchro : "_s).size(), c.logged ? 1 : 0);
    if (c.status.kind == Kind::removed) {
      // Removed stops every later cycle.
      directory.refusing.clear();
      const int asked = directory.requests;
      b.sync();
      EXPECT_EQ(directory.requests, asked);
    }
  }
}

// The first address unreachable, the fallback answering: the cycle succeeds and the two addresses swap.
TEST(TeamControllerSync, AFallbackThatAnswersBecomesTheFirstAddress) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  team_test::makeTeam(directory, a, b);
  b.sync();
  auto c = *b.team->config();
  ASSERT_FALSE(c.fallback);
  // Give b a second address and cut the first.
  c.fallback = QUrl(u"https://192.168.1.20:8791"_s);
  ASSERT_TRUE(vantel::test::writeFile(b.path(TeamController::file), c.toJson()));
  b.make(&directory);
  directory.down.insert(u"annuaire.example"_s);
  b.sync();
  EXPECT_EQ(b.team->status().kind, Kind::idle);
  EXPECT_EQ(b.team->config()->server, QUrl(u"https://192.168.1.20:8791"_s));
  EXPECT_EQ(b.team->config()->fallback, team_test::directoryUrl());
}

// Pausing stores the flag and stops the cycles; resuming starts one.
TEST(TeamControllerSync, PausingStopsTheCyclesAndResumingStartsOne) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  team_test::makeTeam(directory, a, b);
  b.sync();
  b.team->setPaused(true);
  EXPECT_TRUE(b.settings.teamPaused);
  EXPECT_TRUE(b.team->isPaused());
  EXPECT_EQ(b.team->status().kind, Kind::userPaused);
  const int asked = directory.requests;
  b.sync();
  EXPECT_EQ(directory.requests, asked);
  b.team->setPaused(false);
  EXPECT_FALSE(b.settings.teamPaused);
  EXPECT_EQ(b.team->status().kind, Kind::syncing);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return b.team->status().kind == Kind::idle; }));
  EXPECT_GT(directory.requests, asked);
}

// The directory hosted on A over real TLS: A creates the team there and talks to it through its loopback address;
// the beacon lets B join with the bare code; a keyword B adds is found by a search on A.
TEST(TeamControllerSync, ATeamHostedHereIsJoinedThroughTheBeaconWithTheBareCode) {
  FakeDnsSdNetwork network;
  Computer a(u"a"_s, nullptr, &network), b(u"b"_s, nullptr, &network);
  ASSERT_FALSE(a.wait([&](auto done) { a.team->hostHere(u"127.0.0.1"_s, done); }));
  ASSERT_TRUE(a.team->isAdmin());
  const auto& config = *a.team->config();
  EXPECT_EQ(config.server.host(), u"127.0.0.1"_s);
  ASSERT_TRUE(config.pin);
  EXPECT_EQ(config.pin, a.team->home().pin());
  EXPECT_EQ(a.team->reach(config.server), a.team->home().localAddress());
  EXPECT_EQ(a.team->reach(QUrl(u"https://127.0.0.1:1"_s)), QUrl(u"https://127.0.0.1:1"_s));  // another port
  a.sync();
  ASSERT_EQ(a.team->status().kind, Kind::idle) << a.logged.join('\n').toStdString();

  ASSERT_FALSE(a.wait([&](auto done) { a.team->invite(false, done); }));
  b.team->beacon().search(true);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return b.team->beacon().found().has_value(); }));
  // The announced team is joined only with the fingerprint the person confirmed: none, one digit short or another
  // one sends nothing, and the one-time code stays good.
  for (const QString& unconfirmed : {QString(), QString(63, u'a'), QString(64, u'b')}) {
    const std::exception_ptr refused =
        b.wait([&](auto done) { b.team->join(a.team->invitation()->code, QString(), unconfirmed, done); });
    ASSERT_TRUE(refused) << unconfirmed.size();
    EXPECT_EQ(TeamController::message(refused), TeamController::message(TeamError(TeamError::Kind::wrongServer)));
    EXPECT_FALSE(b.team->connected());
  }
  ASSERT_FALSE(b.wait([&](auto done) { b.team->join(a.team->invitation()->code, QString(), *config.pin, done); }));
  EXPECT_EQ(b.team->config()->server, config.server);
  EXPECT_EQ(b.team->config()->pin, config.pin);

  b.settings.teamShareByDefault = true;
  b.seed(kDisk, u"T7 Léa"_s, 1);
  b.db->addKeywords({u"plongée"_s}, {*b.fileID(kDisk, u"P-X/2-RUSHS/A0.MOV"_s)});
  b.sync();
  ASSERT_EQ(b.team->status().kind, Kind::idle) << b.logged.join('\n').toStdString();
  a.sync();
  EXPECT_EQ(a.db->search(u"plongée"_s).size(), 1);
  EXPECT_EQ(a.team->displayName(b.team->config()->computer), u"Léa b (poste-b)"_s);
  EXPECT_EQ(a.team->displayName(u"INCONNU"_s), u"Nom pas encore reçu (il arrive à sa prochaine mise à jour)"_s);
}

// Leaving while a cycle runs: its end writes no configuration back and leaves no team rows behind.
TEST(TeamControllerSync, LeavingDuringACycleKeepsTheComputerOut) {
  Directory directory;
  Computer a(u"a"_s, &directory), b(u"b"_s, &directory);
  team_test::makeTeam(directory, a, b);
  b.sync();
  a.sync();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return a.team->status().kind == Kind::idle; }));
  bool cycled = false, left = false;
  a.team->sync([&] { cycled = true; });
  ASSERT_EQ(a.team->status().kind, Kind::syncing);
  a.team->leave([&] { left = true; });
  ASSERT_TRUE(vantel::test::waitUntil([&] { return cycled && left; }));
  EXPECT_FALSE(a.team->connected());
  EXPECT_FALSE(QFile::exists(a.path(TeamController::file)));
  const qint64 rows = a.db->queue().read([](DatabaseConnection& c) {
    Query q = c.prepare("SELECT (SELECT COUNT(*) FROM teamComputer) + (SELECT COUNT(*) FROM teamVolume)");
    return q.step() ? q.int64(0) : -1;
  });
  EXPECT_EQ(rows, 0);
  EXPECT_TRUE(a.team->holders().isEmpty());
}
