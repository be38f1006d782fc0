#include "core/team/team_sync.h"
#include "core/team/tests/local_directory.h"
#include "core/team/tests/team_rows.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_migrator.h"
#include "core/database/database_queue.h"
#include "core/database/schema.h"
#include "core/team/team_home_server.h"
#include "core/team/team_invitation.h"
#include "core/team/team_keyring.h"
#include "core/team/team_store.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrlQuery>
#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <map>
#include <string>

namespace {

std::shared_ptr<AppDatabase> library() {
  DatabaseMigrator m;
  Schema::registerCatalogue(m);
  TeamStore::registerIn(m);
  Schema::registerDescriptionTasks(m);
  return AppDatabase::inMemory(m);
}

qint64 count(AppDatabase& db, const char* sql) {
  return db.queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare(sql);
    return q.step() ? q.int64(0) : qint64(-1);
  });
}

// A directory in this process and the computers of one team around it.
struct Team {
  QTemporaryDir dir;
  std::unique_ptr<TeamHomeServer> server = std::make_unique<TeamHomeServer>(dir.filePath(QStringLiteral("annuaire")));
  TeamKey key = TeamKey::random();
  QString team;
  QMap<QString, QString> tokens;

  TeamClient client(const std::optional<QString>& token) {
    return TeamClient(team_test::directoryUrl(), token, std::nullopt, team_test::inProcess(*server));
  }
  Team() {
    const QString admin = TeamClient::newToken();
    team = client(std::nullopt).createTeam(server->newInstallCode(), "ADMIN-0001", admin).first;
    tokens.insert(QStringLiteral("ADMIN-0001"), admin);
  }
  void join(const QString& id, TeamRole role = TeamRole::membre, const std::optional<TeamKey>& with = std::nullopt) {
    const auto made = TeamInvitation::make(with.value_or(key), false);
    client(tokens.value(QStringLiteral("ADMIN-0001"))).invite(made.lookup, made.packet, role, false);
    const QString token = TeamClient::newToken();
    client(std::nullopt).join(TeamInvitation::keys(made.code)->lookup, id, token);
    tokens.insert(id, token);
  }
  TeamSync sync(const QString& id, const std::optional<TeamKey>& other = std::nullopt) {
    return TeamSync{client(tokens.value(id)), other.value_or(key), team, id, {}};
  }

  // Computers of this build: each with its pair of keys and the team keys it holds, kept from one cycle to the
  // next as the controller keeps them.
  std::map<QString, TeamKeyring> rings;
  QStringList said;
  TeamKeyring& ring(const QString& id) {
    if (!rings.count(id)) rings.emplace(id, TeamKeyring{key, 0, {}, TeamSeal::newSecret()});
    return rings.at(id);
  }
  // `through`: whose token reads the directory (a removed computer reading its table as the operator hands it).
  TeamSync member(const QString& id, const QString& through = {}) {
    const TeamKeyring& k = ring(id);
    return TeamSync{client(tokens.value(through.isEmpty() ? id : through)),
                    k.current,
                    team,
                    id,
                    [this, id](const QString& line) { said << id + QStringLiteral(": ") + line; },
                    k.generation,
                    k.previous,
                    k.secret,
                    k.admins,
                    k.rescueSecret};
  }
  // The team's creator holding its own list of administrators, as a team made on this build does.
  void knowAdmins(const QString& creator) {
    ring(creator).admins = QMap<QString, QByteArray>{{creator, TeamSeal::publicOf(ring(creator).secret)}};
  }
  // Joined by an invitation `inviter` made with its list of administrators: the list it holds from then on is the
  // one the invitation's packet carried.
  void joinKnowing(const QString& id, const QString& inviter, TeamRole role = TeamRole::membre) {
    const TeamKeyring& from = ring(inviter);
    const auto made = TeamInvitation::make(from.current, false, from.admins.value(), from.generation);
    client(tokens.value(QStringLiteral("ADMIN-0001"))).invite(made.lookup, made.packet, role, false);
    const QString token = TeamClient::newToken();
    const TeamClient::Joined joined = client(std::nullopt).join(TeamInvitation::keys(made.code)->lookup, id, token);
    tokens.insert(id, token);
    const TeamInvitation::Opened opened = TeamInvitation::read(joined.packet, made.code);
    rings.insert_or_assign(id, TeamKeyring{opened.key, opened.generation, {}, TeamSeal::newSecret(), opened.admins});
  }
  TeamSync::Result cycle(const QString& id, AppDatabase& db, qint64& since) {
    const TeamSync::Result r = member(id).run(db, since, id, id, {}, true, std::nullopt, true, {}, std::nullopt);
    if (r.rotated) rings.insert_or_assign(id, *r.rotated);
    since = r.last;
    return r;
  }
  // A row the directory's operator writes into its own table of changes, as from `from`.
  void forge(const QString& from, const QByteArray& packet) {
    DatabaseQueue::pool(dir.filePath(QStringLiteral("annuaire/annuaire.sqlite")))->write([&](DatabaseConnection& c) {
      Query q = c.prepare("INSERT INTO change (team, computer, at, paquet) VALUES (?, ?, ?, ?)");
      q.bind(team, from, QStringLiteral("2026-12-30T10:00:00.000Z"));
      q.raw().bind(4, packet.constData(), int(packet.size()));
      q.run();
    });
  }
};

// A, the team's maker knowing itself as administrator, C joined by A's invitation with that list, D by an
// invitation without one (its build takes any member's change of key), each with a library of its own.
struct AdminCAndD {
  const QString admin = QStringLiteral("ADMIN-0001"), c = QStringLiteral("MEMBRE-C"), d = QStringLiteral("MEMBRE-D");
  QMap<QString, std::shared_ptr<AppDatabase>> libs;
  QMap<QString, qint64> since;
  explicit AdminCAndD(Team& t) {
    t.knowAdmins(admin);
    t.joinKnowing(c, admin);
    t.join(d);
    for (const QString& id : {admin, c, d}) libs.insert(id, library());
  }
};

// A disk scanned here with files.
void seed(AppDatabase& db, const QString& uuid, int files) {
  db.queue().write([&](DatabaseConnection& c) {
    c.prepare("INSERT INTO volume(uuid, name, lastScan) VALUES (?, ?, '2026-05-01 10:00:00.000')")
        .bind(uuid, QStringLiteral("T7"))
        .run();
    for (int i = 0; i < files; ++i)
      c.prepare(
           "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES (?, ?, 'video', ?, "
           "'2026-05-01 09:00:00.000')")
          .bind(uuid, QStringLiteral("P-X/2-RUSHS/A%1.MOV").arg(i), qint64(100 + i))
          .run();
  });
}

TeamChange setting(const char* key, const char* value) {
  TeamChange s = TeamChange::of(TeamChange::Kind::setting);
  s.settingKey = QString::fromUtf8(key);
  s.settingValue = QString::fromUtf8(value);
  return s;
}

TEST(TeamSync, ChangesGoRoundTheTeamInPacketsOfFourHundredThenTheSettingsApart) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  t.join(QStringLiteral("LECTEUR-01"), TeamRole::lecture);
  auto a = library(), b = library(), reader = library();
  seed(*a, QStringLiteral("DISK-A"), 401);

  const TeamSync::Result pushed =
      t.sync(QStringLiteral("ADMIN-0001"))
          .run(*a, 0, QStringLiteral("Léa"), QStringLiteral("Studio"), {}, true, std::nullopt, true,
               {setting("lut", "a"), setting("langue", "fr"), setting("x", "y")}, std::nullopt);
  // One computer, one disk, 401 files; the settings in a packet of their own after the 400 + 3 others.
  EXPECT_EQ(pushed.sent, 1 + 1 + 401 + 3);
  const auto page = t.client(t.tokens.value(QStringLiteral("ADMIN-0001"))).pull(0);
  ASSERT_EQ(page.changes.size(), 3);
  EXPECT_EQ(TeamBatch::open(*QByteArray::fromBase64Encoding(page.changes[2].packet.toLatin1()), t.key, t.team,
                            QStringLiteral("ADMIN-0001"))
                .size(),
            3);

  // The member receives everything; its own next push is read back and passed over.
  const TeamSync::Result got = t.sync(QStringLiteral("MEMBRE-001"))
                                   .run(*b, 0, QStringLiteral("Tom"), QStringLiteral("Portable"), {}, true,
                                        std::nullopt, true, {}, std::nullopt);
  EXPECT_EQ(got.received, 1 + 1 + 401);
  EXPECT_EQ(got.settings.size(), 3);
  EXPECT_EQ(got.last, 3);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-A'"), 401);
  EXPECT_EQ(got.sent, 1) << "its own identity";
  const TeamSync::Result again = t.sync(QStringLiteral("MEMBRE-001")).pull(*b, got.last, std::nullopt);
  EXPECT_EQ(again.received, 0);
  EXPECT_TRUE(again.settings.isEmpty());
  EXPECT_EQ(again.last, 4);

  // A reader pulls and applies, and pushes nothing.
  const TeamSync::Result read = t.sync(QStringLiteral("LECTEUR-01"))
                                    .run(*reader, 0, QStringLiteral("Zoé"), QStringLiteral("Tour"), {}, false,
                                         std::nullopt, true, {}, std::nullopt);
  EXPECT_EQ(read.sent, 0);
  EXPECT_EQ(count(*reader, "SELECT COUNT(*) FROM file"), 401);
  EXPECT_EQ(count(*reader, "SELECT COUNT(*) FROM teamComputer"), 2);
}

TEST(TeamSync, AWrongKeyStopsTheCycleWithoutSkippingTheHistory) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  auto a = library(), b = library();
  seed(*a, QStringLiteral("DISK-A"), 3);
  t.sync(QStringLiteral("ADMIN-0001")).run(*a, 0, "Léa", "Studio", {}, true, std::nullopt, true, {}, std::nullopt);
  try {
    t.sync(QStringLiteral("MEMBRE-001"), TeamKey::random()).pull(*b, 0, std::nullopt);
    ADD_FAILURE() << "a page that does not open was taken";
  } catch (const TeamError& e) {
    EXPECT_EQ(e.kind, TeamError::Kind::badPacket);
  }
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file"), 0);
  // With the right key the same history is read whole.
  const TeamSync::Result r = t.sync(QStringLiteral("MEMBRE-001")).pull(*b, 0, std::nullopt);
  EXPECT_EQ(r.unreadable, 0);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file"), 3);

  // One packet sealed with another key among good ones: counted unreadable, the others applied.
  seed(*a, QStringLiteral("DISK-B"), 2);
  t.client(t.tokens.value(QStringLiteral("ADMIN-0001")))
      .push(TeamBatch::seal({TeamChange::of(TeamChange::Kind::computer)}, TeamKey::random(), 1, t.team,
                            QStringLiteral("ADMIN-0001")));
  t.sync(QStringLiteral("ADMIN-0001")).run(*a, r.last, "Léa", "Studio", {}, true, std::nullopt, true, {}, std::nullopt);
  const TeamSync::Result mixed = t.sync(QStringLiteral("MEMBRE-001")).pull(*b, r.last, std::nullopt);
  EXPECT_EQ(mixed.unreadable, 1);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file"), 5);
}

// A hostile directory answering every pull with the page it builds from the cursor asked: the cycle ends with an
// error after a bounded number of requests instead of going on for ever.
TEST(TeamSync, ADirectoryThatNeverEndsItsPagesStopsTheCycle) {
  struct Case {
    const char* why;
    std::function<QByteArray(qint64 since, int asked)> page;
    int requests;
    QByteArray code;
  };
  const TeamKey key = TeamKey::random();
  const QByteArray sound = TeamBatch::seal({TeamChange::of(TeamChange::Kind::computer)}, key, 1,
                                           QStringLiteral("EQUIPE"), QStringLiteral("AUTRE-0001"))
                               .first()
                               .toBase64();
  // My own packets (not opened by the check that catches a wrong key), numbered from `first`.
  const auto items = [](qint64 first, int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
      out += (i ? "," : "") + QByteArray(R"({"n":)") + QByteArray::number(first + i) +
             R"(,"de":"MOI-00001","paquet":"AAAA"})";
    return "[" + out + "]";
  };
  const Case cases[] = {
      {"more, always one page further",
       [&](qint64 since, int) {
         return R"({"changements":)" + items(since + 1, 1) + R"(,"dernier":)" + QByteArray::number(since + 1000) +
                R"(,"suite":true})";
       },
       TeamSync::pagesPerCycle, "trop-de-pages"},
      {"more, and nothing in the page",
       [](qint64, int) { return QByteArray(R"({"changements":[],"dernier":900,"suite":true})"); }, 1,
       "reponse-illisible"},
      {"more, the same page again",
       [&](qint64, int) { return R"({"changements":)" + items(6, 2) + R"(,"dernier":900,"suite":true})"; }, 2,
       "reponse-illisible"},
      {"numbers going down within a page",
       [&](qint64, int) {
         return QByteArray(R"({"changements":[{"n":7,"de":"MOI-00001","paquet":"AAAA"},)"
                           R"({"n":6,"de":"MOI-00001","paquet":"AAAA"}],"dernier":9,"suite":false})");
       },
       1, "reponse-illisible"},
      {"restarting its numbering again and again",
       [&](qint64 since, int) {
         if (since > 0) return QByteArray(R"({"changements":[],"dernier":0,"suite":false})");
         // From the start a sound packet of another computer: the team is forgotten once, then the directory
         // restarts again.
         return R"({"changements":[{"n":1,"de":"AUTRE-0001","paquet":")" + sound + R"("}],"dernier":900,"suite":true})";
       },
       3, "reponse-illisible"},
  };
  for (const Case& c : cases) {
    int asked = 0;
    const TeamClient client(team_test::directoryUrl(), QStringLiteral("jeton"), std::nullopt,
                            [&](const TeamClient::Request& r, const std::optional<QString>&) {
                              ++asked;
                              const qint64 since =
                                  QUrlQuery(r.url).queryItemValue(QStringLiteral("depuis")).toLongLong();
                              return TeamClient::Reply{200, c.page(since, asked), false};
                            });
    auto db = library();
    const TeamSync sync{client, key, QStringLiteral("EQUIPE"), QStringLiteral("MOI-00001"), {}};
    try {
      sync.pull(*db, 5, std::nullopt);
      ADD_FAILURE() << c.why << ": the cycle ended as if read";
    } catch (const TeamError& e) {
      EXPECT_EQ(e, TeamError::server(200, c.code)) << c.why << " " << e.code.constData();
    }
    EXPECT_EQ(asked, c.requests) << c.why;
  }
}

// The keywords of one file, as this library has them.
QString keywordsOf(AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    Query q = c.prepare(
        "SELECT group_concat(k.text) FROM fileKeyword fk JOIN keyword k ON k.id = fk.keywordID "
        "JOIN file f ON f.id = fk.fileID WHERE f.relativePath = 'P-X/2-RUSHS/A0.MOV'");
    return q.step() ? q.text(0) : QString();
  });
}

void setKeyword(AppDatabase& db, const char* word) {
  db.queue().write([&](DatabaseConnection& c) {
    c.execute("DELETE FROM fileKeyword");
    c.prepare("INSERT OR IGNORE INTO keyword(text) VALUES (?)").bind(QString::fromUtf8(word)).run();
    c.prepare(
         "INSERT INTO fileKeyword(fileID, keywordID) SELECT f.id, k.id FROM file f, keyword k WHERE k.text = ? AND "
         "f.relativePath = 'P-X/2-RUSHS/A0.MOV'")
        .bind(QString::fromUtf8(word))
        .run();
  });
}

// A packet pushed again later, by the directory or with its sender's token, is passed over: the keywords the team
// read last stay. A packet sealed before sequences is read until its sender's numbered ones come.
TEST(TeamSync, APacketHandedOverAgainIsRefused) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  auto a = library(), b = library();
  const QString admin = QStringLiteral("ADMIN-0001"), member = QStringLiteral("MEMBRE-001");
  const TeamClient adminClient = t.client(t.tokens.value(admin));
  // Before sequences: an old version's packet is read.
  TeamChange hello = TeamChange::of(TeamChange::Kind::computer);
  hello.computerName = QStringLiteral("Ancien");
  adminClient.push(TeamBatch::seal({hello}, t.key, 1, t.team, admin));
  seed(*a, QStringLiteral("DISK-A"), 1);
  setKeyword(*a, "ancien");
  t.sync(admin).run(*a, 0, "Léa", "Studio", {}, true, std::nullopt, true, {}, std::nullopt);
  setKeyword(*a, "nouveau");
  t.sync(admin).run(*a, 0, "Léa", "Studio", {}, true, std::nullopt, true, {}, std::nullopt);
  const TeamSync::Result first = t.sync(member).pull(*b, 0, std::nullopt);
  EXPECT_EQ(first.replayed, 0);
  EXPECT_EQ(keywordsOf(*b), QStringLiteral("nouveau"));

  // Every packet of the admin pushed again, in order: the old keywords, the old version's packet.
  const TeamClient::Page history = adminClient.pull(0);
  ASSERT_GE(history.changes.size(), 3);
  QList<QByteArray> again;
  for (const auto& item : history.changes) again << *QByteArray::fromBase64Encoding(item.packet.toLatin1());
  adminClient.push(again);
  QStringList said;
  TeamSync sync = t.sync(member);
  sync.log = [&](const QString& line) { said << line; };
  const TeamSync::Result replayed = sync.pull(*b, first.last, std::nullopt);
  EXPECT_EQ(replayed.replayed, again.size());
  EXPECT_EQ(replayed.received, 0);
  EXPECT_EQ(keywordsOf(*b), QStringLiteral("nouveau"));
  EXPECT_EQ(said.size(), again.size());
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM teamComputer WHERE name = 'Ancien'"), 0) << "the later identity stays";

  // A newcomer reading the whole history from the start gets the same library.
  t.join(QStringLiteral("MEMBRE-002"));
  auto c = library();
  const TeamSync::Result fresh = t.sync(QStringLiteral("MEMBRE-002")).pull(*c, 0, std::nullopt);
  EXPECT_EQ(fresh.replayed, again.size());
  EXPECT_EQ(keywordsOf(*c), QStringLiteral("nouveau"));

  // The admin's next change still goes through.
  setKeyword(*a, "dernier");
  t.sync(admin).run(*a, 0, "Léa", "Studio", {}, true, std::nullopt, true, {}, std::nullopt);
  EXPECT_EQ(t.sync(member).pull(*b, replayed.last, std::nullopt).replayed, 0);
  EXPECT_EQ(keywordsOf(*b), QStringLiteral("dernier"));
}

TeamChange volumeNamed(const char* uuid, const char* name) {
  TeamChange v = TeamChange::of(TeamChange::Kind::volume);
  v.volume = QString::fromUtf8(uuid);
  v.volumeName = QString::fromUtf8(name);
  return v;
}

bool hasVolume(AppDatabase& db, const char* name) {
  return db.queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare("SELECT COUNT(*) FROM volume WHERE name = ?");
    q.bind(QString::fromUtf8(name));
    return q.step() && q.int64(0) > 0;
  });
}

// At a removal the team key changes: the removed computer, which knows the old key, can neither have a packet of
// its own taken nor open one sealed since; the others go on, a member on a build without keys among them.
TEST(TeamSync, ARemovedComputerNeitherWritesNorReadsOnceTheKeyHasChanged) {
  Team t;
  const QString admin = QStringLiteral("ADMIN-0001"), b = QStringLiteral("MEMBRE-B"), c = QStringLiteral("MEMBRE-C"),
                d = QStringLiteral("MEMBRE-D"), old = QStringLiteral("ANCIEN-01");
  for (const QString& id : {b, c, d, old}) t.join(id);
  QMap<QString, std::shared_ptr<AppDatabase>> libs;
  QMap<QString, qint64> since;
  for (const QString& id : {admin, b, c, d, old}) libs.insert(id, library());
  // Everyone says who it is (and its public key), the member on the previous build without one; the admin reads it.
  for (const QString& id : {b, c, d}) t.cycle(id, *libs[id], since[id]);
  t.sync(old).run(*libs[old], 0, "Vieux", "Vieux", {}, true, std::nullopt, true, {}, std::nullopt);
  t.cycle(admin, *libs[admin], since[admin]);

  t.client(t.tokens.value(admin)).remove(d);
  const TeamClient adminClient = t.client(t.tokens.value(admin));
  ASSERT_TRUE(t.member(admin).rotateOnRemovals(*libs[admin], adminClient.computers()));
  for (const QString& id : {admin, b, c}) {
    const TeamSync::Result r = t.cycle(id, *libs[id], since[id]);
    ASSERT_TRUE(r.rotated) << id.toStdString();
    EXPECT_EQ(r.rotated->generation, 1);
    EXPECT_FALSE(r.rotated->current == t.key);
  }
  EXPECT_TRUE(t.ring(admin).current == t.ring(b).current && t.ring(b).current == t.ring(c).current);
  EXPECT_FALSE(t.member(admin).rotateOnRemovals(*libs[admin], adminClient.computers()))
      << "the computer removed is no longer on the list";

  // The remaining members still exchange: B's new disk reaches C.
  seed(*libs[b], QStringLiteral("DISK-B"), 2);
  t.cycle(b, *libs[b], since[b]);
  t.cycle(c, *libs[c], since[c]);
  EXPECT_EQ(count(*libs[c], "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-B'"), 2);

  // D, handed the directory's table by its operator, finds no key sealed to it and opens none of B's packets.
  const TeamSync::Result readByD = t.member(d, admin).pull(*libs[d], since[d], std::nullopt);
  EXPECT_FALSE(readByD.rotated);
  EXPECT_GE(readByD.unreadable, 1);
  EXPECT_EQ(count(*libs[d], "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-B'"), 0);
  EXPECT_TRUE(t.said.contains(d + QStringLiteral(": Nouvelle clé de l'équipe de ADMIN-0001 : cet ordinateur n'est "
                                                 "plus sur la liste")))
      << t.said.join(u'\n').toStdString();

  // D's packets put into the table by the operator: a disk, and a change of key of its own to the same generation.
  TeamBatch forged;
  forged.sender = d;
  forged.sequence = QDateTime::currentMSecsSinceEpoch() + 1000;
  forged.changes = {volumeNamed("DISK-D", "Disque-De-D-Retire")};
  t.forge(d, TeamBatch::sealBatch(forged, t.key, t.team));
  TeamBatch takeover;
  takeover.sender = d;
  takeover.sequence = forged.sequence + 1;
  takeover.rotation = QJsonObject{{QStringLiteral("generation"), 1},
                                  {QStringLiteral("membres"), QJsonArray{d, c}},
                                  {QStringLiteral("boites"), QJsonObject{}},
                                  {QStringLiteral("liste"), QStringLiteral("AAAA")}};
  t.forge(d, TeamBatch::sealBatch(takeover, t.key, t.team));
  // The member on the previous build still writes with the key it has.
  t.client(t.tokens.value(old))
      .push(TeamBatch::seal({volumeNamed("DISK-OLD", "Disque-Ancien")}, t.key, 1, t.team, old,
                            QDateTime::currentMSecsSinceEpoch()));
  t.said.clear();
  const TeamKey before = t.ring(c).current;
  const TeamSync::Result atC = t.cycle(c, *libs[c], since[c]);
  EXPECT_EQ(atC.refused, 2);
  EXPECT_FALSE(hasVolume(*libs[c], "Disque-De-D-Retire"));
  EXPECT_TRUE(hasVolume(*libs[c], "Disque-Ancien"));
  EXPECT_TRUE(t.ring(c).current == before);
  EXPECT_EQ(t.said.filter(QStringLiteral("de MEMBRE-D, qui n'est plus de l'équipe : ignoré")).size(), 2)
      << t.said.join(u'\n').toStdString();

  // Upgraded, the member that had no keys says its public key; the next member's cycle seals the key to it, and
  // it then reads what it could not before.
  since[old] = 0;
  t.cycle(old, *libs[old], since[old]);
  EXPECT_EQ(t.ring(old).generation, 0);
  EXPECT_EQ(count(*libs[old], "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-B'"), 0);
  t.cycle(c, *libs[c], since[c]);
  const TeamSync::Result upgraded = t.cycle(old, *libs[old], since[old]);
  ASSERT_TRUE(upgraded.rotated) << t.said.join(u'\n').toStdString();
  EXPECT_TRUE(t.ring(old).current == t.ring(c).current);
  EXPECT_EQ(count(*libs[old], "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-B'"), 2);
  EXPECT_FALSE(hasVolume(*libs[old], "Disque-De-D-Retire"));

  // A computer invited since gets the new key without its generation: the packets sealed with it tell it, and it
  // then takes the team's next change of key.
  const QString late = QStringLiteral("NOUVEAU-01");
  t.join(late, TeamRole::membre, t.ring(c).current);
  t.rings.emplace(late, TeamKeyring{t.ring(c).current, 0, {}, TeamSeal::newSecret()});
  libs.insert(late, library());
  t.cycle(late, *libs[late], since[late]);
  EXPECT_EQ(t.ring(late).generation, 1);
  EXPECT_EQ(count(*libs[late], "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-B'"), 2);
  for (const QString& id : {admin, b, c}) t.cycle(id, *libs[id], since[id]);
  t.member(admin).rotate(*libs[admin], {admin, b, c, old, late});
  for (const QString& id : {admin, b, c, old, late}) t.cycle(id, *libs[id], since[id]);
  for (const QString& id : {b, c, old, late}) {
    EXPECT_EQ(t.ring(id).generation, 2) << id.toStdString();
    EXPECT_TRUE(t.ring(id).current == t.ring(admin).current) << id.toStdString();
  }
}

// A computer invited after a change of key holds that key without being on its list: removed, it has the key
// changed again, and what it seals with the key it holds is refused.
TEST(TeamSync, AComputerInvitedAfterAChangeOfKeyAndRemovedHasTheKeyChangedAgain) {
  Team t;
  const QString admin = QStringLiteral("ADMIN-0001"), b = QStringLiteral("MEMBRE-B"), d = QStringLiteral("MEMBRE-D"),
                late = QStringLiteral("NOUVEAU-01");
  for (const QString& id : {b, d}) t.join(id);
  QMap<QString, std::shared_ptr<AppDatabase>> libs;
  QMap<QString, qint64> since;
  for (const QString& id : {admin, b, d, late}) libs.insert(id, library());
  for (const QString& id : {b, d, admin}) t.cycle(id, *libs[id], since[id]);
  const TeamClient adminClient = t.client(t.tokens.value(admin));
  adminClient.remove(d);
  ASSERT_TRUE(t.member(admin).rotateOnRemovals(*libs[admin], adminClient.computers()));
  for (const QString& id : {admin, b}) t.cycle(id, *libs[id], since[id]);
  ASSERT_EQ(t.ring(b).generation, 1);
  seed(*libs[b], QStringLiteral("DISK-B"), 1);
  t.cycle(b, *libs[b], since[b]);

  t.join(late, TeamRole::membre, t.ring(b).current);
  t.rings.emplace(late, TeamKeyring{t.ring(b).current, 0, {}, TeamSeal::newSecret()});
  t.cycle(late, *libs[late], since[late]);
  t.cycle(admin, *libs[admin], since[admin]);
  EXPECT_FALSE(t.member(admin).rotateOnRemovals(*libs[admin], adminClient.computers()))
      << "the computer removed is left out by the list";

  adminClient.remove(late);
  ASSERT_TRUE(t.member(admin).rotateOnRemovals(*libs[admin], adminClient.computers()));
  for (const QString& id : {admin, b}) t.cycle(id, *libs[id], since[id]);
  EXPECT_EQ(t.ring(b).generation, 2);
  EXPECT_TRUE(t.ring(b).current == t.ring(admin).current);
  EXPECT_FALSE(t.ring(b).current == t.ring(late).current);
  EXPECT_FALSE(t.member(admin).rotateOnRemovals(*libs[admin], adminClient.computers()))
      << "both computers removed are left out";

  TeamBatch forged;
  forged.sender = late;
  forged.sequence = QDateTime::currentMSecsSinceEpoch() + 1000;
  forged.changes = {volumeNamed("DISK-L", "Disque-Du-Retire")};
  t.forge(late, TeamBatch::sealBatch(forged, t.ring(late).current, t.team));
  const TeamSync::Result atB = t.cycle(b, *libs[b], since[b]);
  EXPECT_EQ(atB.refused, 1);
  EXPECT_FALSE(hasVolume(*libs[b], "Disque-Du-Retire"));
}

// A computer's public key is the first one read from it: a packet in another member's name carrying the forger's
// key, put into the table by the operator, does not have the next key sealed to the forger in that member's place.
TEST(TeamSync, AnotherPublicKeyInAMembersNameIsNotBelieved) {
  Team t;
  const QString admin = QStringLiteral("ADMIN-0001"), b = QStringLiteral("MEMBRE-B"), d = QStringLiteral("MEMBRE-D");
  for (const QString& id : {b, d}) t.join(id);
  QMap<QString, std::shared_ptr<AppDatabase>> libs;
  QMap<QString, qint64> since;
  for (const QString& id : {admin, b, d}) libs.insert(id, library());
  for (const QString& id : {b, d, admin}) t.cycle(id, *libs[id], since[id]);

  TeamBatch forged;
  forged.sender = b;
  forged.sequence = QDateTime::currentMSecsSinceEpoch() + 1000;
  forged.publicKey = TeamSeal::publicOf(t.ring(d).secret);
  forged.changes = {volumeNamed("DISK-X", "Disque-Du-Faussaire")};
  t.forge(b, TeamBatch::sealBatch(forged, t.key, t.team));
  t.said.clear();
  t.cycle(admin, *libs[admin], since[admin]);
  EXPECT_EQ(t.said.filter(QStringLiteral("autre clé publique pour MEMBRE-B, l'ancienne est gardée")).size(), 1)
      << t.said.join(u'\n').toStdString();

  const TeamClient adminClient = t.client(t.tokens.value(admin));
  adminClient.remove(d);
  ASSERT_TRUE(t.member(admin).rotateOnRemovals(*libs[admin], adminClient.computers()));
  t.cycle(admin, *libs[admin], since[admin]);
  const TeamSync::Result atB = t.cycle(b, *libs[b], since[b]);
  ASSERT_TRUE(atB.rotated) << t.said.join(u'\n').toStdString();
  EXPECT_TRUE(t.ring(b).current == t.ring(admin).current);
  const TeamSync::Result atD = t.member(d, admin).pull(*libs[d], since[d], std::nullopt);
  EXPECT_FALSE(atD.rotated);
  EXPECT_FALSE(t.ring(d).current == t.ring(admin).current);
}

// D, about to be removed, races its own change of key (sealed with the current key, boxed to every member and to
// itself) ahead of the administrator's through the directory. C knows its administrators from its invitation: it
// takes A's change and refuses D's, and what D sends afterwards, with the key D made or the one it had, is refused.
TEST(TeamSync, ARemovedMembersOwnChangeOfKeyLosesToTheAdministrators) {
  Team t;
  AdminCAndD three(t);
  const QString &admin = three.admin, &c = three.c, &d = three.d;
  auto& libs = three.libs;
  auto& since = three.since;
  for (const QString& id : {c, d, admin, d}) t.cycle(id, *libs[id], since[id]);

  t.member(d).rotate(*libs[d], {admin, c, d});
  const TeamClient adminClient = t.client(t.tokens.value(admin));
  adminClient.remove(d);
  ASSERT_TRUE(t.member(admin).rotateOnRemovals(*libs[admin], adminClient.computers()));
  // D, reading the table as the operator hands it, holds the key it made; it seals with it and with the old one.
  const TeamSync::Result atD = t.member(d, admin).pull(*libs[d], since[d], std::nullopt);
  ASSERT_TRUE(atD.rotated);
  t.rings.insert_or_assign(d, *atD.rotated);
  const qint64 later = QDateTime::currentMSecsSinceEpoch() + 1000;
  TeamBatch withItsKey;
  withItsKey.sender = d;
  withItsKey.sequence = later;
  withItsKey.generation = 1;
  withItsKey.changes = {volumeNamed("DISK-D1", "Disque-De-D-Sa-Cle")};
  t.forge(d, TeamBatch::sealBatch(withItsKey, t.ring(d).current, t.team));
  TeamBatch withTheOld;
  withTheOld.sender = d;
  withTheOld.sequence = later + 1;
  withTheOld.changes = {volumeNamed("DISK-D0", "Disque-De-D-Ancienne-Cle")};
  t.forge(d, TeamBatch::sealBatch(withTheOld, t.key, t.team));

  t.said.clear();
  t.cycle(admin, *libs[admin], since[admin]);
  const TeamSync::Result atC = t.cycle(c, *libs[c], since[c]);
  ASSERT_TRUE(atC.rotated) << t.said.join(u'\n').toStdString();
  EXPECT_EQ(t.ring(c).generation, 1);
  EXPECT_TRUE(t.ring(c).current == t.ring(admin).current);
  EXPECT_FALSE(t.ring(c).current == t.ring(d).current);
  EXPECT_EQ(t.said
                .filter(QRegularExpression(QStringLiteral("^MEMBRE-C: Paquet d'équipe \\d+ : changement de clé de "
                                                          "MEMBRE-D refusé$")))
                .size(),
            1)
      << t.said.join(u'\n').toStdString();
  EXPECT_EQ(atC.refused, 1);
  EXPECT_GE(atC.unreadable, 1);
  EXPECT_FALSE(hasVolume(*libs[c], "Disque-De-D-Sa-Cle"));
  EXPECT_FALSE(hasVolume(*libs[c], "Disque-De-D-Ancienne-Cle"));
  EXPECT_EQ(count(*libs[c], "SELECT COUNT(*) FROM teamRoster WHERE computerID = 'MEMBRE-D' AND generation > 0"), 0);
  EXPECT_EQ(t.ring(c).admins, t.ring(admin).admins);
}

// Where the administrators are known, a change of key from anyone else is refused, however its sender came by the
// team key, and the administrator's own change is still taken after it.
TEST(TeamSync, AChangeOfKeyIsTakenOnlyFromAnAdministratorUnderItsOwnKey) {
  struct Case {
    const char* what;
    bool inAdminsName;  // sent through the directory in A's name, D's public key read as A's before A's own
  };
  const Case cases[] = {{"a member that is not an administrator", false},
                        {"the directory in the administrator's name with the forger's key", true}};
  for (const Case& k : cases) {
    Team t;
    AdminCAndD three(t);
    const QString &admin = three.admin, &c = three.c, &d = three.d;
    auto& libs = three.libs;
    auto& since = three.since;
    for (const QString& id : {c, d}) t.cycle(id, *libs[id], since[id]);
    // Ahead of anything A sent: the forger's change is the first packet read in A's name.
    TeamSync forger = t.member(d);
    if (k.inAdminsName) {
      forger.client = t.client(t.tokens.value(admin));
      forger.me = admin;
    }
    forger.rotate(*libs[d], {admin, c, d});
    t.said.clear();
    const TeamSync::Result refused = t.cycle(c, *libs[c], since[c]);
    EXPECT_FALSE(refused.rotated) << k.what;
    EXPECT_TRUE(t.ring(c).current == t.key) << k.what;
    EXPECT_EQ(t.said.filter(QStringLiteral("changement de clé de %1 refusé").arg(forger.me)).size(), 1)
        << k.what << "\n"
        << t.said.join(u'\n').toStdString();

    t.cycle(admin, *libs[admin], since[admin]);
    t.member(admin).rotate(*libs[admin], {admin, c, d});
    t.cycle(admin, *libs[admin], since[admin]);
    const TeamSync::Result taken = t.cycle(c, *libs[c], since[c]);
    ASSERT_TRUE(taken.rotated) << k.what << "\n" << t.said.join(u'\n').toStdString();
    EXPECT_TRUE(t.ring(c).current == t.ring(admin).current) << k.what;
  }
}

// A second administrator's changes are taken once a change of the first names it, and no longer once one leaves it
// out; a member joined by an invitation without administrators stays on the rules before and takes them all.
TEST(TeamSync, APromotedAdministratorsChangeIsTakenOnceTheListNamesIt) {
  Team t;
  const QString admin = QStringLiteral("ADMIN-0001"), b = QStringLiteral("MEMBRE-B"), c = QStringLiteral("MEMBRE-C"),
                old = QStringLiteral("ANCIENNE-INVITATION");
  t.knowAdmins(admin);
  t.joinKnowing(b, admin);
  t.joinKnowing(c, admin);
  t.join(old);
  EXPECT_FALSE(t.ring(old).admins);
  const QStringList everyone{admin, b, c, old};
  QMap<QString, std::shared_ptr<AppDatabase>> libs;
  QMap<QString, qint64> since;
  for (const QString& id : everyone) libs.insert(id, library());
  for (const QString& id : {b, c, old, admin}) t.cycle(id, *libs[id], since[id]);
  const TeamClient adminClient = t.client(t.tokens.value(admin));

  adminClient.setRole(b, TeamRole::admin);
  ASSERT_TRUE(t.member(admin).changeAdmins(*libs[admin], adminClient.computers(), b, true));
  for (const QString& id : everyone) t.cycle(id, *libs[id], since[id]);
  EXPECT_FALSE(t.member(admin).changeAdmins(*libs[admin], adminClient.computers(), b, true))
      << "the list the administrator holds names it already";
  for (const QString& id : {admin, b, c}) {
    ASSERT_TRUE(t.ring(id).admins) << id.toStdString();
    EXPECT_EQ(t.ring(id).admins->keys(), QStringList({admin, b})) << id.toStdString();
    EXPECT_EQ(t.ring(id).admins->value(b), TeamSeal::publicOf(t.ring(b).secret)) << id.toStdString();
  }

  t.member(b).rotate(*libs[b], everyone);
  for (const QString& id : everyone) t.cycle(id, *libs[id], since[id]);
  for (const QString& id : everyone) {
    EXPECT_EQ(t.ring(id).generation, 2) << id.toStdString();
    EXPECT_TRUE(t.ring(id).current == t.ring(b).current) << id.toStdString();
  }

  adminClient.setRole(b, TeamRole::membre);
  ASSERT_TRUE(t.member(admin).changeAdmins(*libs[admin], adminClient.computers(), b, false));
  for (const QString& id : everyone) t.cycle(id, *libs[id], since[id]);
  EXPECT_EQ(t.ring(c).generation, 3);
  EXPECT_EQ(t.ring(c).admins->keys(), QStringList({admin}));
  t.said.clear();
  t.member(b).rotate(*libs[b], everyone);
  for (const QString& id : {admin, c, old}) t.cycle(id, *libs[id], since[id]);
  EXPECT_EQ(t.ring(c).generation, 3) << t.said.join(u'\n').toStdString();
  EXPECT_EQ(t.ring(admin).generation, 3);
  EXPECT_EQ(t.ring(old).generation, 4) << "the rules before: any member of the list";
  EXPECT_EQ(t.said.filter(QStringLiteral("changement de clé de MEMBRE-B refusé")).size(), 2)
      << t.said.join(u'\n').toStdString();
}

// A member that knows its administrators and had said no public key when the key changed: the change, not sealed to
// it, says nothing of the list, yet what comes sealed with the new key is read again once an administrator seals
// that key to it, from another member or from that administrator itself.
TEST(TeamSync, AMemberTheKeyWasNotSealedToReadsWhatItMissedOnceItIs) {
  for (const char* sender : {"MEMBRE-B", "ADMIN-0001"}) {
    Team t;
    const QString admin = QStringLiteral("ADMIN-0001"), b = QStringLiteral("MEMBRE-B"),
                  late = QStringLiteral("MEMBRE-TARD"), from = QString::fromLatin1(sender);
    t.knowAdmins(admin);
    t.joinKnowing(b, admin);
    t.joinKnowing(late, admin);
    QMap<QString, std::shared_ptr<AppDatabase>> libs;
    QMap<QString, qint64> since;
    for (const QString& id : {admin, b, late}) libs.insert(id, library());
    for (const QString& id : {b, admin}) t.cycle(id, *libs[id], since[id]);
    t.member(admin).rotate(*libs[admin], {admin, b, late});
    for (const QString& id : {admin, b}) t.cycle(id, *libs[id], since[id]);
    seed(*libs[from], QStringLiteral("DISK-X"), 2);
    t.cycle(from, *libs[from], since[from]);

    t.cycle(late, *libs[late], since[late]);
    EXPECT_EQ(t.ring(late).generation, 0) << sender;
    EXPECT_EQ(count(*libs[late], "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-X'"), 0) << sender;
    EXPECT_EQ(count(*libs[late], "SELECT COUNT(*) FROM teamRoster"), 0) << "a list not sealed here is not believed";
    t.cycle(admin, *libs[admin], since[admin]);
    const TeamSync::Result granted = t.cycle(late, *libs[late], since[late]);
    ASSERT_TRUE(granted.rotated) << sender << "\n" << t.said.join(u'\n').toStdString();
    EXPECT_TRUE(t.ring(late).current == t.ring(admin).current) << sender;
    EXPECT_EQ(count(*libs[late], "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-X'"), 2)
        << sender << "\n"
        << t.said.join(u'\n').toStdString();
    // Read once: the sender's packets handed over again are still refused.
    qint64 fromStart = 0;
    EXPECT_EQ(t.cycle(late, *libs[late], fromStart).received, 0) << sender;
  }
}

// A computer that knows its administrators has its key's generation from its invitation: a packet of a computer
// about to be removed claiming a later one does not have the administrator's next change refused as an old one.
TEST(TeamSync, APacketClaimingALaterGenerationDoesNotHaveTheAdministratorsChangeRefused) {
  Team t;
  AdminCAndD three(t);
  const QString &admin = three.admin, &c = three.c, &d = three.d;
  auto& libs = three.libs;
  auto& since = three.since;
  for (const QString& id : {c, d, admin}) t.cycle(id, *libs[id], since[id]);
  TeamBatch claim;
  claim.sender = d;
  claim.sequence = QDateTime::currentMSecsSinceEpoch() + 1000;
  claim.generation = 1000;
  claim.changes = {TeamChange::of(TeamChange::Kind::computer)};
  t.forge(d, TeamBatch::sealBatch(claim, t.key, t.team));
  t.cycle(c, *libs[c], since[c]);
  EXPECT_EQ(t.ring(c).generation, 0);

  const TeamClient adminClient = t.client(t.tokens.value(admin));
  adminClient.remove(d);
  ASSERT_TRUE(t.member(admin).rotateOnRemovals(*libs[admin], adminClient.computers()));
  t.cycle(admin, *libs[admin], since[admin]);
  const TeamSync::Result atC = t.cycle(c, *libs[c], since[c]);
  ASSERT_TRUE(atC.rotated) << t.said.join(u'\n').toStdString();
  EXPECT_TRUE(t.ring(c).current == t.ring(admin).current);
}

// A change in the administrator's name not sealed to this computer and leaping generations is not waited for: a
// page whose packets from others all fail to open still stops the cycle.
TEST(TeamSync, AForgedChangeOfKeyDoesNotHaveAWrongKeySkipTheHistory) {
  Team t;
  const QString admin = QStringLiteral("ADMIN-0001"), c = QStringLiteral("MEMBRE-C");
  t.knowAdmins(admin);
  t.joinKnowing(c, admin);
  auto mine = library(), forgersLibrary = library();
  qint64 since = 0;
  t.cycle(c, *mine, since);
  TeamSync forger = t.member(admin);
  forger.secret = TeamSeal::newSecret();
  forger.generation = 4;
  forger.rotate(*forgersLibrary, {admin, c});
  t.cycle(c, *mine, since);
  EXPECT_EQ(t.ring(c).generation, 0);
  t.client(t.tokens.value(admin))
      .push(TeamBatch::seal({TeamChange::of(TeamChange::Kind::computer)}, TeamKey::random(), 1, t.team, admin,
                            QDateTime::currentMSecsSinceEpoch() + 1000));
  try {
    t.member(c).pull(*mine, since, std::nullopt);
    ADD_FAILURE() << "a page that does not open was passed over";
  } catch (const TeamError& e) {
    EXPECT_EQ(e.kind, TeamError::Kind::badPacket);
  }
}

// Every administrator gone, the computer joined by the rescue sheet takes the team back: its change of key, sealed
// with the sheet's key, is taken by a member that holds the sheet's public key from the administrator's change, even
// with the key the sheet was printed with long replaced; a member never given that public key refuses it.
TEST(TeamSync, TheRescueSheetsHolderTakesTheTeamBackWhereTheSheetWasAnnounced) {
  struct Case {
    const char* what;
    bool announced;
  };
  for (const Case& k : {Case{"the sheet's key sent with a change", true}, Case{"the sheet never sent", false}}) {
    Team t;
    const QString admin = QStringLiteral("ADMIN-0001"), c = QStringLiteral("MEMBRE-C"),
                  rescuer = QStringLiteral("SECOURS-01");
    t.knowAdmins(admin);
    t.joinKnowing(c, admin);
    QMap<QString, std::shared_ptr<AppDatabase>> libs;
    QMap<QString, qint64> since;
    for (const QString& id : {admin, c, rescuer}) libs.insert(id, library());
    for (const QString& id : {c, admin}) t.cycle(id, *libs[id], since[id]);
    const TeamClient adminClient = t.client(t.tokens.value(admin));
    const auto sheet =
        TeamInvitation::make(t.ring(admin).current, true, t.ring(admin).admins.value(), t.ring(admin).generation);
    adminClient.invite(sheet.lookup, sheet.packet, TeamRole::membre, true);
    if (k.announced) t.member(admin).changeRescue(*libs[admin], adminClient.computers(), sheet.rescuePublic);
    for (const QString& id : {admin, c}) t.cycle(id, *libs[id], since[id]);
    // The key changes again: the sheet's is an old one now.
    t.member(admin).rotate(*libs[admin], {admin, c});
    for (const QString& id : {admin, c}) t.cycle(id, *libs[id], since[id]);
    ASSERT_EQ(t.ring(c).generation, k.announced ? 2 : 1) << k.what;

    // The administrator's computer is lost; the sheet joins a new one, an administrator for the directory.
    const QString token = TeamClient::newToken();
    const auto codeKeys = TeamInvitation::keys(sheet.code);
    const TeamClient::Joined joined = t.client(std::nullopt).join(codeKeys->lookup, rescuer, token);
    ASSERT_EQ(joined.role, TeamRole::admin);
    t.tokens.insert(rescuer, token);
    const TeamInvitation::Opened opened = TeamInvitation::read(joined.packet, sheet.code);
    TeamKeyring ring{opened.key,
                     opened.generation,
                     {},
                     TeamSeal::newSecret(),
                     opened.admins,
                     TeamInvitation::rescueSecret(*codeKeys)};
    t.rings.insert_or_assign(rescuer, ring);
    ASSERT_TRUE(t.member(rescuer).rescuing());
    t.cycle(rescuer, *libs[rescuer], since[rescuer]);
    const TeamClient rescuerClient = t.client(token);
    rescuerClient.remove(admin);
    ASSERT_TRUE(t.member(rescuer).rotateOnRemovals(*libs[rescuer], rescuerClient.computers()));
    t.cycle(rescuer, *libs[rescuer], since[rescuer]);
    EXPECT_FALSE(t.member(rescuer).rescuing()) << "an administrator by its own id now";
    EXPECT_EQ(t.ring(rescuer).admins->keys(), QStringList({rescuer, QStringLiteral("secours")}));

    t.said.clear();
    const qint64 before = t.ring(c).generation;
    seed(*libs[rescuer], QStringLiteral("DISK-R"), 2);
    t.cycle(rescuer, *libs[rescuer], since[rescuer]);
    t.cycle(c, *libs[c], since[c]);
    if (k.announced) {
      EXPECT_TRUE(t.ring(c).current == t.ring(rescuer).current) << t.said.join(u'\n').toStdString();
      EXPECT_EQ(t.ring(c).admins, t.ring(rescuer).admins);
      EXPECT_EQ(count(*libs[c], "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-R'"), 2);
    } else {
      EXPECT_EQ(t.ring(c).generation, before);
      EXPECT_EQ(t.said.filter(QStringLiteral("changement de clé de SECOURS-01 refusé")).size(), 1)
          << t.said.join(u'\n').toStdString();
      EXPECT_EQ(count(*libs[c], "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-R'"), 0);
    }
  }
}

// A change that says it is the rescue sheet's and does not open under the sheet's key pins nothing: a computer
// holding an old key, with the directory's operator, cannot have its own public key taken for a computer whose first
// packet is still to come, and so be sealed the next key in that computer's name.
TEST(TeamSync, AForgedRescueChangePinsNoPublicKey) {
  Team t;
  const QString admin = QStringLiteral("ADMIN-0001"), n = QStringLiteral("MEMBRE-NOUVEAU");
  t.knowAdmins(admin);
  auto adminLib = library(), newLib = library();
  qint64 adminSince = 0, newSince = 0;
  t.cycle(admin, *adminLib, adminSince);
  t.member(admin).rotate(*adminLib, {admin});
  seed(*adminLib, QStringLiteral("DISK-A"), 1);
  t.cycle(admin, *adminLib, adminSince);
  ASSERT_EQ(t.ring(admin).generation, 1);
  t.joinKnowing(n, admin);

  TeamBatch forged;
  forged.sender = n;
  forged.sequence = QDateTime::currentMSecsSinceEpoch() + 1000;
  forged.publicKey = TeamSeal::publicOf(TeamSeal::newSecret());
  forged.rotation = QJsonObject{{QStringLiteral("generation"), 5},
                                {QStringLiteral("membres"), QJsonArray{admin, n}},
                                {QStringLiteral("boites"), QJsonObject{}},
                                {QStringLiteral("liste"), QStringLiteral("AAAA")},
                                {QStringLiteral("secours"), true}};
  t.forge(n, TeamBatch::sealBatch(forged, t.key, t.team));
  t.cycle(admin, *adminLib, adminSince);
  EXPECT_EQ(t.ring(admin).generation, 1);
  t.cycle(n, *newLib, newSince);
  t.cycle(admin, *adminLib, adminSince);

  const QByteArray pinned = adminLib->queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare("SELECT publicKey FROM teamMemberKey WHERE computerID = ?");
    q.bind(n);
    return q.step() ? QByteArray::fromBase64(q.text(0).toLatin1()) : QByteArray();
  });
  EXPECT_EQ(pinned, TeamSeal::publicOf(t.ring(n).secret)) << t.said.join(u'\n').toStdString();
  EXPECT_NE(pinned, forged.publicKey);
}

// Records without a sequence (a history from before sequences, a member on a build before them) are ordered by
// their dates: the same packet, or an older one, handed over again cannot take a file back.
TEST(TeamSync, UnnumberedRecordsHandedOverAgainDoNotTakeAFileBack) {
  const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-600);
  const QString path = QStringLiteral("P-X/2-RUSHS/A0.MOV");
  // Each case on a disk of its own, `disk`.
  QString disk;
  const auto words = [&](int second, const char* word) {
    TeamChange k = TeamChange::of(TeamChange::Kind::keywords);
    k.date = t0.addSecs(second);
    k.volume = disk;
    k.path = path;
    k.keywords = QStringList{QString::fromUtf8(word)};
    return k;
  };
  const auto gone = [&](int second) {
    TeamChange g = TeamChange::of(TeamChange::Kind::gone);
    g.date = t0.addSecs(second);
    g.volume = disk;
    g.path = path;
    return g;
  };
  const auto file = [&](int second) {
    TeamChange f = vantel::teamtest::diskAVideo("P-X/2-RUSHS/A0.MOV");
    f.date = t0.addSecs(second);
    f.volume = disk;
    return f;
  };
  // A1, A2 and GA: dated by a sender whose clock was set to 2080 for a while, then set back.
  const int leap = int(t0.secsTo(QDateTime(QDate(2080, 1, 1), QTime(12, 0), Qt::UTC)));
  const std::map<std::string, std::function<TeamChange()>> records{{"U1", [&] { return words(10, "un"); }},
                                                                   {"U2", [&] { return words(20, "deux"); }},
                                                                   {"G", [&] { return gone(30); }},
                                                                   {"F2", [&] { return file(40); }},
                                                                   {"U3", [&] { return words(50, "trois"); }},
                                                                   {"A1", [&] { return words(leap, "avance"); }},
                                                                   {"A2", [&] { return words(leap + 60, "avance2"); }},
                                                                   {"GA", [&] { return gone(leap + 30); }}};
  struct Case {
    std::vector<std::string> packets;
    const char* keywords;
    int missing;
    int replayed;
  };
  const std::vector<Case> cases{
      {{"U1", "U2", "U1"}, "deux", 0, 1},
      {{"U1", "U2", "U2"}, "deux", 0, 1},
      {{"U2", "U1"}, "deux", 0, 1},
      {{"U1", "U2", "U3", "U2", "U1"}, "trois", 0, 2},
      {{"G", "F2", "G"}, "", 0, 1},
      {{"F2", "G"}, "", 0, 1},
      {{"U1", "G"}, "un", 1, 0},
      // Set back from 2080, the sender's later records are taken; every one read before is still refused.
      {{"U1", "A1", "U2"}, "deux", 0, 0},
      {{"U1", "A1", "A2", "U2", "A2", "U2", "A1", "U1"}, "deux", 0, 4},
      {{"A1", "U2", "A2", "U3", "A1", "U2", "A2"}, "trois", 0, 3},
      {{"U2", "A1", "U1"}, "avance", 0, 1},
      {{"U1", "GA", "F2", "GA"}, "un", 0, 1},
  };
  Team t;
  const QString old = QStringLiteral("ANCIEN-01");
  t.join(old);
  t.join(QStringLiteral("MEMBRE-C"));
  const TeamClient sender = t.client(t.tokens.value(old));
  auto c = library();
  qint64 since = 0;
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& k = cases[n];
    std::string name;
    for (const auto& p : k.packets) name += p + " ";
    SCOPED_TRACE(name);
    disk = QStringLiteral("DISK-%1").arg(n);
    // The disk and its file first, as a build without sequences sent them; each record then in a packet of its
    // own, the same bytes when handed over again.
    sender.push(TeamBatch::seal({volumeNamed(disk.toUtf8().constData(), "T7"), file(0)}, t.key, 10, t.team, old));
    QMap<std::string, QByteArray> sealed;
    for (const auto& p : k.packets) {
      if (!sealed.contains(p)) sealed.insert(p, TeamBatch::seal({records.at(p)()}, t.key, 1, t.team, old).first());
      sender.push({sealed.value(p)});
    }
    const TeamSync::Result r = t.sync(QStringLiteral("MEMBRE-C")).pull(*c, since, std::nullopt);
    since = r.last;
    const auto [keywords, missing] = c->queue().read([&](DatabaseConnection& db) {
      Query q = db.prepare(
          "SELECT (SELECT group_concat(k.text) FROM fileKeyword fk JOIN keyword k ON k.id = fk.keywordID WHERE "
          "fk.fileID = f.id), f.missing FROM file f WHERE f.volumeUUID = ?");
      q.bind(disk);
      return q.step() ? std::pair{q.text(0), q.int64(1)} : std::pair{QStringLiteral("<aucun fichier>"), qint64(-1)};
    });
    EXPECT_EQ(keywords, QString::fromUtf8(k.keywords));
    EXPECT_EQ(missing, k.missing);
    EXPECT_EQ(r.replayed, k.replayed);
  }
}

TEST(TeamSync, ADirectoryThatRestartedItsNumberingIsReadAgainFromTheStart) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  auto a = library(), b = library();
  seed(*a, QStringLiteral("DISK-A"), 2);
  t.sync(QStringLiteral("ADMIN-0001")).run(*a, 0, "Léa", "Studio", {}, true, std::nullopt, true, {}, std::nullopt);
  b->queue().write(
      [](DatabaseConnection& c) { c.execute("INSERT INTO teamStamp(\"key\", stamp) VALUES ('*reglages*', 'vieux')"); });
  const TeamSync::Result r = t.sync(QStringLiteral("MEMBRE-001")).pull(*b, 99, std::nullopt);
  EXPECT_TRUE(r.serverReset);
  EXPECT_EQ(r.last, 1);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM teamStamp"), 0) << "the team tables were emptied first";
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file"), 2);
}

// A directory that says its numbering restarted, then answers from the start a page it cannot back: the team's
// tables stay as they were. A directory that did restart, answering sound packets, has them read again.
TEST(TeamSync, ARestartedDirectorysFirstPageMustBeSoundBeforeTheTeamIsForgotten) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  const QString admin = QStringLiteral("ADMIN-0001"), member = QStringLiteral("MEMBRE-001");
  auto a = library(), b = library();
  seed(*a, QStringLiteral("DISK-A"), 2);
  t.sync(admin).run(*a, 0, "Léa", "Studio", {}, true, std::nullopt, true, {}, std::nullopt);
  const TeamSync::Result read = t.sync(member).pull(*b, 0, std::nullopt);
  b->queue().write(
      [](DatabaseConnection& c) { c.execute("INSERT INTO teamStamp(\"key\", stamp) VALUES ('*reglages*', 'vu')"); });
  const auto tables = [&] {
    return std::vector<qint64>{count(*b, "SELECT COUNT(*) FROM teamComputer"),
                               count(*b, "SELECT COUNT(*) FROM teamVolume"),
                               count(*b, "SELECT COUNT(*) FROM teamStamp")};
  };
  const std::vector<qint64> held = tables();
  ASSERT_EQ(held, (std::vector<qint64>{1, 1, 1}));

  const TeamClient::Page real = t.client(t.tokens.value(admin)).pull(0);
  ASSERT_FALSE(real.changes.isEmpty());
  const QByteArray packet = *TeamBatch::fromBase64(real.changes.first().packet);
  const auto item = [](const QString& from, const QByteArray& base64) {
    return R"({"changements":[{"n":1,"de":")" + from.toUtf8() + R"(","paquet":")" + base64 +
           R"("}],"dernier":1,"suite":false})";
  };
  struct Case {
    const char* why;
    QByteArray page;
    TeamError error;
  };
  const TeamError badPacket(TeamError::Kind::badPacket);
  const Case cases[] = {
      {"sealed with another key",
       item(admin, TeamBatch::seal({TeamChange::of(TeamChange::Kind::computer)}, TeamKey::random(), 1, t.team, admin)
                       .first()
                       .toBase64()),
       badPacket},
      {"the administrator's packet said to be another's", item(QStringLiteral("MEMBRE-002"), packet.toBase64()),
       badPacket},
      {"cut short", item(admin, packet.left(packet.size() / 2).toBase64()), badPacket},
      {"not base64", item(admin, "%%%%"), badPacket},
      {"said to be this computer's own", item(member, QByteArray(64, 'A')), badPacket},
      {"numbered below zero", R"({"changements":[],"dernier":-1,"suite":false})",
       TeamError::server(200, "reponse-illisible")},
  };
  for (const Case& k : cases) {
    int asked = 0;
    const TeamClient hostile(
        team_test::directoryUrl(), QStringLiteral("jeton"), std::nullopt,
        [&](const TeamClient::Request& r, const std::optional<QString>&) {
          ++asked;
          const bool fromStart = QUrlQuery(r.url).queryItemValue(QStringLiteral("depuis")).toLongLong() == 0;
          return TeamClient::Reply{200, fromStart ? k.page : R"({"changements":[],"dernier":0,"suite":false})", false};
        });
    const TeamSync sync{hostile, t.key, t.team, member, {}};
    try {
      sync.pull(*b, read.last, std::nullopt);
      ADD_FAILURE() << k.why << ": the page was taken";
    } catch (const TeamError& e) {
      EXPECT_EQ(e, k.error) << k.why;
    }
    EXPECT_EQ(asked, 2) << k.why;
    EXPECT_EQ(tables(), held) << k.why;
  }

  // The real directory, asked from beyond what it holds: it restarted, its first page is sound. The packets read
  // before are passed over; the administrator's new disk is taken.
  seed(*a, QStringLiteral("DISK-B"), 1);
  t.sync(admin).run(*a, 0, "Léa", "Studio", {}, true, std::nullopt, true, {}, std::nullopt);
  const TeamSync::Result again = t.sync(member).pull(*b, read.last + 50, std::nullopt);
  EXPECT_TRUE(again.serverReset);
  EXPECT_EQ(again.replayed, real.changes.size());
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM teamStamp"), 0);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM teamVolume WHERE uuid = 'DISK-A'"), 0) << "forgotten";
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM teamVolume WHERE uuid = 'DISK-B'"), 1);
}

TEST(TeamSync, OldPacketsEveryoneReadGoAndANewcomerStillGetsTheWholeLibrary) {
  Team t;
  QDateTime now = QDateTime::currentDateTimeUtc();
  t.server->setClock([&now] { return now; });
  t.join(QStringLiteral("MEMBRE-001"));
  auto a = library(), b = library();
  seed(*a, QStringLiteral("DISK-A"), 5);
  qint64 sinceA = 0, sinceB = 0;
  auto run = [&](const QString& id, AppDatabase& db, qint64& since) {
    TeamSync::Result r = t.sync(id).run(db, since, "Personne", id, {}, true, std::nullopt, true, {}, std::nullopt);
    since = r.last;
    return r;
  };
  run(QStringLiteral("ADMIN-0001"), *a, sinceA);
  run(QStringLiteral("MEMBRE-001"), *b, sinceB);
  run(QStringLiteral("ADMIN-0001"), *a, sinceA);  // both have now said how far they read
  run(QStringLiteral("MEMBRE-001"), *b, sinceB);
  const auto all = t.client(t.tokens.value(QStringLiteral("MEMBRE-001"))).pull(0);
  ASSERT_GE(all.changes.size(), 2);

  // A month later a new push makes room: what both read is gone, the numbering goes on.
  now = now.addDays(31);
  seed(*a, QStringLiteral("DISK-B"), 1);
  run(QStringLiteral("ADMIN-0001"), *a, sinceA);
  const auto kept = t.client(t.tokens.value(QStringLiteral("MEMBRE-001"))).pull(0);
  ASSERT_FALSE(kept.changes.isEmpty());
  EXPECT_GT(kept.changes.first().n, all.changes.first().n) << "the first packets, read by both, are gone";
  EXPECT_GE(kept.last, all.last) << "the directory is not taken for a new one";
  EXPECT_FALSE(run(QStringLiteral("MEMBRE-001"), *b, sinceB).serverReset);

  // A newcomer: the others send their whole library again, and it ends with every file.
  t.join(QStringLiteral("MEMBRE-002"));
  auto c = library();
  qint64 sinceC = 0;
  const TeamSync::Result again = run(QStringLiteral("ADMIN-0001"), *a, sinceA);
  EXPECT_TRUE(again.resend);
  EXPECT_GE(again.sent, 6);
  run(QStringLiteral("MEMBRE-002"), *c, sinceC);
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM file"), 6);
}

}  // namespace

namespace {

TEST(TeamSync, APacketWhoseThumbnailCannotBeWrittenIsPassedOverAloneAndTheRestOfItsPageStays) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  const QString admin = QStringLiteral("ADMIN-0001");
  const auto file = &vantel::teamtest::diskAVideo;
  TeamChange disk = TeamChange::of(TeamChange::Kind::volume);
  disk.volume = QStringLiteral("DISK-A");
  disk.volumeName = QStringLiteral("T7");
  disk.modified = QDateTime::currentDateTimeUtc();
  TeamChange thumb = TeamChange::of(TeamChange::Kind::thumbnail);
  thumb.volume = QStringLiteral("DISK-A");
  thumb.path = QStringLiteral("a.mov");
  thumb.thumbnail = QByteArray(
      "\0\0\0\x18"
      "ftypheic\0\0\0\0heic",
      20);
  // Three packets in one page: the second carries a file and a thumbnail that cannot be written.
  QList<QByteArray> packets;
  packets << TeamBatch::seal({disk, file("a.mov")}, t.key, 10, t.team, admin, 1)
          << TeamBatch::seal({file("b.mov"), thumb}, t.key, 10, t.team, admin, 2)
          << TeamBatch::seal({file("c.mov")}, t.key, 10, t.team, admin, 3);
  t.client(t.tokens.value(admin)).push(packets);

  // The thumbnails' folder lies under a plain file: it cannot be made.
  QTemporaryDir dir;
  QFile blocker(dir.filePath(QStringLiteral("fichier")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto b = library();
  QStringList logged;
  TeamSync sync = t.sync(QStringLiteral("MEMBRE-001"));
  sync.log = [&](const QString& line) { logged << line; };
  const TeamSync::Result got = sync.pull(*b, 0, dir.filePath(QStringLiteral("fichier/vignettes")));
  EXPECT_EQ(got.received, 1 + 1 + 1);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file WHERE relativePath IN ('a.mov', 'c.mov')"), 2);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file WHERE relativePath = 'b.mov'"), 0) << "its whole packet undone";
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM teamSent WHERE relativePath = 'b.mov'"), 0);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM fileFTS WHERE fileFTS MATCH 'c'"), 1);
  EXPECT_EQ(count(*b, "SELECT last FROM teamSequence WHERE computerID = 'ADMIN-0001'"), 3);
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged.front().contains(QStringLiteral("non appliqué")));
  // Read again, nothing of the page applies twice.
  const TeamSync::Result again = sync.pull(*b, 0, std::nullopt);
  EXPECT_EQ(again.received, 0);
  EXPECT_EQ(again.replayed, 3);
}

}  // namespace

namespace {

using vantel::teamtest::sentRows;

// A library of files with keywords, thumbnails and two files gone, sent in two cycles. The receiver's library
// refuses one file of the second packet: the page's transaction goes whole, the packets before in it and their
// sequences too; read again, every row is the one recording each received change alone leaves.
TEST(TeamSync, APageThatFailsLeavesNothingOfItAndIsReadWholeTheNextTime) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  const QString admin = QStringLiteral("ADMIN-0001"), member = QStringLiteral("MEMBRE-001");
  auto a = library();
  seed(*a, QStringLiteral("DISK-A"), 405);
  a->queue().write([](DatabaseConnection& c) {
    c.execute("UPDATE file SET camera = 'FX6' WHERE id % 4 = 0");
    c.execute("INSERT INTO project(name, folderName, validated) VALUES ('P-X', 'P-X', 1)");
    c.execute("UPDATE file SET projectID = (SELECT id FROM project) WHERE id % 5 = 0");
    c.execute("INSERT INTO keyword(text) VALUES ('Plage'), ('Mariée')");
    c.execute(
        "INSERT INTO fileKeyword(fileID, keywordID) SELECT f.id, k.id FROM file f, keyword k WHERE f.id % 3 = 0 "
        "AND (k.text = 'Plage' OR f.id % 2 = 0)");
  });
  QTemporaryDir pictures;
  for (qint64 id = 1; id <= 25; ++id) {
    QFile f(pictures.filePath(TeamLibrary::thumbnailName(QStringLiteral("DISK-A"), id)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\0\0\0\x18"
                       "ftypheic",
                       12) +
            QByteArray::number(id));
  }
  const auto send = [&] {
    return t.sync(admin).run(*a, 0, "Léa", "Studio", {}, true, pictures.path(), true, {}, std::nullopt);
  };
  EXPECT_EQ(send().sent, 1 + 1 + 405 + 25);
  a->queue().write([](DatabaseConnection& c) { c.execute("UPDATE file SET missing = 1 WHERE id IN (2, 404)"); });
  EXPECT_GE(send().sent, 2);

  auto b = library();
  b->queue().write([](DatabaseConnection& c) {
    c.execute(
        "CREATE TRIGGER refused BEFORE INSERT ON file WHEN NEW.relativePath = 'P-X/2-RUSHS/A402.MOV' BEGIN "
        "SELECT RAISE(ABORT, 'refusé'); END");
  });
  QTemporaryDir received;
  TeamSync sync = t.sync(member);
  EXPECT_ANY_THROW(sync.pull(*b, 0, received.path()));
  for (const char* table : {"file", "fileFTS", "teamSent", "teamVolume", "teamComputer", "teamSequence", "volume"})
    EXPECT_EQ(count(*b, (std::string("SELECT COUNT(*) FROM ") + table).c_str()), 0) << table;

  b->queue().write([](DatabaseConnection& c) { c.execute("DROP TRIGGER refused"); });
  const TeamSync::Result got = sync.pull(*b, 0, received.path());
  EXPECT_EQ(got.unreadable, 0);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file"), 405);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file WHERE missing = 1"), 2);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM fileFTS"), 405);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM teamSent WHERE thumb = 1"), 25);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM teamSent WHERE goneSince IS NOT NULL"), 2);
  // Each file's full-text row is the one rebuilding it from the library gives.
  const auto fullText = [](AppDatabase& db) {
    return db.queue().read([](DatabaseConnection& c) {
      QStringList rows;
      Query q = c.prepare("SELECT rowid, text FROM fileFTS ORDER BY rowid");
      while (q.step()) rows << q.text(0) + u'=' + q.text(1);
      return rows;
    });
  };
  const QStringList written = fullText(*b);
  EXPECT_TRUE(written.filter(QStringLiteral("FX6")).size() > 0 && written.filter(QStringLiteral("Plage")).size() > 0);
  b->queue().write([](DatabaseConnection& c) {
    QList<qint64> ids;
    Query q = c.prepare("SELECT id FROM file");
    while (q.step()) ids << q.int64(0);
    AppDatabase::reindex(c, ids);
  });
  EXPECT_EQ(fullText(*b), written);

  // The same changes, each recorded on its own.
  auto one = library();
  qint64 highest = 0;
  one->queue().write([&](DatabaseConnection& c) {
    const TeamClient::Page page = t.client(t.tokens.value(member)).pull(0);
    ASSERT_FALSE(page.more);
    for (const auto& item : page.changes) {
      const TeamBatch batch = TeamBatch::openBatch(*TeamBatch::fromBase64(item.packet), t.key, t.team, item.from);
      highest = std::max(highest, batch.sequence);
      for (const TeamChange& ch : batch.changes) TeamLibrary::noteSent(c, ch);
    }
  });
  EXPECT_EQ(sentRows(*b), sentRows(*one));
  EXPECT_EQ(count(*b, "SELECT last FROM teamSequence WHERE computerID = 'ADMIN-0001'"), highest);
}

}  // namespace

namespace {

using Entries = std::map<std::string, std::string>;

// Every entry of a folder, hidden ones included, with its bytes; a folder shows as "<dossier>".
Entries entries(const QString& folder) {
  Entries out;
  for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    QFile f(e.absoluteFilePath());
    out[e.fileName().toStdString()] =
        e.isDir() ? "<dossier>" : (f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "");
  }
  return out;
}

QByteArray picture(const QByteArray& tag) {
  return QByteArray(
             "\0\0\0\x18"
             "ftypheic",
             12) +
         tag;
}

qint64 idOf(AppDatabase& db, const QString& path) {
  return db.queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare("SELECT id FROM file WHERE relativePath = ?");
    q.bind(path);
    return q.step() ? q.int64(0) : qint64(-1);
  });
}

// A packet undone through its savepoint takes its pictures with it: the next file given the undone row's id shows
// none, and a picture it replaced stays the one before.
TEST(TeamSync, APacketPassedOverLeavesNoneOfItsPicturesAndKeepsThePicturesItWouldHaveReplaced) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  const QString admin = QStringLiteral("ADMIN-0001");
  const auto file = &vantel::teamtest::diskAVideo;
  const auto thumb = [](const char* path, const QByteArray& bytes) {
    TeamChange t = TeamChange::of(TeamChange::Kind::thumbnail);
    t.volume = QStringLiteral("DISK-A");
    t.path = QString::fromUtf8(path);
    t.thumbnail = bytes;
    return t;
  };
  TeamChange disk = TeamChange::of(TeamChange::Kind::volume);
  disk.volume = QStringLiteral("DISK-A");
  disk.volumeName = QStringLiteral("T7");
  disk.modified = QDateTime::currentDateTimeUtc();
  // The second packet adds x.mov with its picture and a new one of a.mov, then fails on y.mov's; the third adds
  // z.mov, which is given the row id x.mov had.
  QList<QByteArray> packets;
  packets << TeamBatch::seal({disk, file("a.mov"), file("y.mov"), thumb("a.mov", picture("a-avant"))}, t.key, 10,
                             t.team, admin, 1)
          << TeamBatch::seal({file("x.mov"), thumb("x.mov", picture("x")), thumb("a.mov", picture("a-apres")),
                              thumb("y.mov", picture("y"))},
                             t.key, 10, t.team, admin, 2)
          << TeamBatch::seal({file("z.mov")}, t.key, 10, t.team, admin, 3);
  t.client(t.tokens.value(admin)).push(packets);

  QTemporaryDir folder;
  auto b = library();
  // Rows are numbered in packet order: a.mov 1, y.mov 2. A folder takes y.mov's picture's name.
  const QString taken = TeamLibrary::thumbnailName(QStringLiteral("DISK-A"), 2);
  ASSERT_TRUE(QDir(folder.path()).mkdir(taken));
  QStringList logged;
  TeamSync sync = t.sync(QStringLiteral("MEMBRE-001"));
  sync.log = [&](const QString& line) { logged << line; };
  const TeamSync::Result got = sync.pull(*b, 0, folder.path());
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged.front().contains(QStringLiteral("non appliqué")));
  EXPECT_EQ(got.received, 1 + 2 + 1 + 1);
  EXPECT_EQ(idOf(*b, QStringLiteral("x.mov")), -1);
  ASSERT_EQ(idOf(*b, QStringLiteral("a.mov")), 1);
  ASSERT_EQ(idOf(*b, QStringLiteral("z.mov")), 3) << "the undone row's id";
  const Entries expected{
      {TeamLibrary::thumbnailName(QStringLiteral("DISK-A"), 1).toStdString(), picture("a-avant").toStdString()},
      {taken.toStdString(), "<dossier>"},
  };
  EXPECT_EQ(entries(folder.path()), expected);
}

// While a received picture's bytes are not yet on the disk, the library has not committed the rows of its packet:
// a crash then has the page read again, rather than leave rows whose picture is lost, or cut under its name.
TEST(TeamSync, ThePacketOfAPictureIsCommittedOnlyOnceThePictureIsOnTheDisk) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  const QString admin = QStringLiteral("ADMIN-0001");
  TeamChange disk = TeamChange::of(TeamChange::Kind::volume);
  disk.volume = QStringLiteral("DISK-A");
  disk.volumeName = QStringLiteral("T7");
  disk.modified = QDateTime::currentDateTimeUtc();
  TeamChange thumb = TeamChange::of(TeamChange::Kind::thumbnail);
  thumb.volume = QStringLiteral("DISK-A");
  thumb.path = QStringLiteral("a.mov");
  thumb.thumbnail = picture("a");
  t.client(t.tokens.value(admin))
      .push({TeamBatch::seal({disk, vantel::teamtest::diskAVideo("a.mov"), thumb}, t.key, 10, t.team, admin, 1)});

  // On a file, so that the committed rows can be read while the page's write is under way.
  QTemporaryDir dir;
  DatabaseMigrator m;
  Schema::registerCatalogue(m);
  TeamStore::registerIn(m);
  Schema::registerDescriptionTasks(m);
  auto b = AppDatabase::open(dir.filePath(QStringLiteral("bibliotheque.sqlite")), m);
  const QString root = vantel::test::makeTempDir(QStringLiteral("vignettes"));
  vantel::test::FaultyDisk pictures(root);
  ASSERT_TRUE(pictures.mount());
  pictures.holdFlushes();
  TeamSync sync = t.sync(QStringLiteral("MEMBRE-001"));
  auto pull = std::async(std::launch::async, [&] { return sync.pull(*b, 0, root); });
  const bool held = pictures.flushHeld(std::chrono::seconds(20));
  const qint64 read = count(*b, "SELECT COUNT(*) FROM teamSequence WHERE computerID = 'ADMIN-0001'");
  const qint64 files = count(*b, "SELECT COUNT(*) FROM file");
  const qint64 thumbs = count(*b, "SELECT COUNT(*) FROM teamSent WHERE thumb = 1");
  pictures.release();
  const TeamSync::Result got = pull.get();
  ASSERT_TRUE(held);
  EXPECT_EQ(read, 0) << "the packet said read";
  EXPECT_EQ(files, 0);
  EXPECT_EQ(thumbs, 0);
  EXPECT_EQ(got.received, 1 + 1 + 1);
  const Entries expected{
      {TeamLibrary::thumbnailName(QStringLiteral("DISK-A"), idOf(*b, QStringLiteral("a.mov"))).toStdString(),
       picture("a").toStdString()},
  };
  EXPECT_EQ(entries(root), expected);
}

// A page rolled back whole leaves no picture in the folder, not even half-written; read again whole, after this
// library numbered files of its own so that the rows take other ids, each file shows its own picture and only it.
TEST(TeamSync, PicturesACrashLeftHalfReceivedGoOnceOldAndNothingElseDoes) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  const auto make = [&](const QString& name, qint64 secondsAgo) {
    QFile f(folder + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush();  // else the close's write dates it now
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
  };
  make(QStringLiteral(".recu-1f2e"), 2 * 3600);     // a crash's leftover
  make(QStringLiteral(".recu-3a4b"), 60);           // a write that may still be under way
  make(QStringLiteral("DISK-A_12.mp4"), 2 * 3600);  // a picture in place
  make(QStringLiteral(".recu"), 2 * 3600);          // not one of ours
  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral(".recu-dossier")));
  EXPECT_EQ(TeamLibrary::ThumbnailWrites::sweepLeftovers(folder, std::chrono::hours(1)), 1);
  EXPECT_EQ(QDir(folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                .join(u' ')
                .toStdString(),
            ".recu .recu-3a4b .recu-dossier DISK-A_12.mp4");
}

// A computer that stops in the middle of reading a page with a picture, in a child of this program: stopped once
// the page committed, the next start puts its picture in place, as the packet is not read again; stopped before,
// nothing of the page is taken, and its picture is never put in place for a row that may be another file's.
TEST(TeamSync, APictureStoppedByACrashIsPutInPlaceOnlyWhenItsPageCommitted) {
  const QByteArray child = qgetenv("VANTEL_TEST_PICTURE_CRASH");
  if (!child.isEmpty()) {
    const QList<QByteArray> paths = child.split('\n');
    ASSERT_EQ(paths.size(), 2);
    Team t;
    t.join(QStringLiteral("MEMBRE-001"));
    TeamChange disk = TeamChange::of(TeamChange::Kind::volume);
    disk.volume = QStringLiteral("DISK-A");
    disk.volumeName = QStringLiteral("T7");
    disk.modified = QDateTime::currentDateTimeUtc();
    TeamChange thumb = TeamChange::of(TeamChange::Kind::thumbnail);
    thumb.volume = QStringLiteral("DISK-A");
    thumb.path = QStringLiteral("a.mov");
    thumb.thumbnail = picture("a");
    const QString admin = QStringLiteral("ADMIN-0001");
    t.client(t.tokens.value(admin))
        .push({TeamBatch::seal({disk, vantel::teamtest::diskAVideo("a.mov"), thumb}, t.key, 10, t.team, admin, 1)});
    DatabaseMigrator m;
    Schema::registerCatalogue(m);
    TeamStore::registerIn(m);
    Schema::registerDescriptionTasks(m);
    auto b = AppDatabase::open(QString::fromUtf8(paths[0]), m);
    t.sync(QStringLiteral("MEMBRE-001")).pull(*b, 0, QString::fromUtf8(paths[1]));
    return;
  }
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  struct Case {
    const char* name;
    bool committed;  // stopped at the renames, else at the flush before the commit
  };
  for (const Case& c : {Case{"once its page committed", true}, Case{"before its page committed", false}}) {
    SCOPED_TRACE(c.name);
    const QString dir = vantel::test::makeTempDir(QStringLiteral("arret"));
    const QString library = dir + QStringLiteral("/bibliotheque.sqlite");
    const QString root = vantel::test::makeTempDir(QStringLiteral("vignettes"));
    vantel::test::FaultyDisk pictures(root);
    ASSERT_TRUE(pictures.mount());
    QProcess computer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTEL_TEST_PICTURE_CRASH"), library + u'\n' + root);
    computer.setProcessEnvironment(env);
    computer.setProcessChannelMode(QProcess::MergedChannels);
    std::atomic<bool> stopped = false;
    const auto stop = [&] {
      ::kill(pid_t(computer.processId()), SIGKILL);
      stopped = true;
    };
    if (c.committed)
      pictures.stopAtRename(stop);
    else
      pictures.holdFlushes();
    computer.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral(
                       "--gtest_filter=TeamSync.APictureStoppedByACrashIsPutInPlaceOnlyWhenItsPageCommitted")});
    ASSERT_TRUE(computer.waitForStarted(10000));
    if (!c.committed) {
      ASSERT_TRUE(pictures.flushHeld(std::chrono::seconds(30))) << computer.readAll().toStdString();
      stop();
      // A killed process ends only once the disk answers its flush, and runs nothing past it.
      pictures.release();
    }
    ASSERT_TRUE(computer.waitForFinished(60000));
    pictures.stopAtRename(nullptr);
    ASSERT_TRUE(stopped) << computer.readAll().toStdString();
    ASSERT_EQ(computer.exitStatus(), QProcess::CrashExit);

    DatabaseMigrator m;
    Schema::registerCatalogue(m);
    TeamStore::registerIn(m);
    Schema::registerDescriptionTasks(m);
    auto b = AppDatabase::open(library, m);
    ASSERT_EQ(count(*b, "SELECT COUNT(*) FROM teamSequence WHERE computerID = 'ADMIN-0001'"), c.committed ? 1 : 0);
    ASSERT_EQ(entries(root).size(), 1u) << "the picture under its temporary name";
    // The next start's cycle, with a directory that has nothing more for it.
    Team next;
    next.join(QStringLiteral("MEMBRE-001"));
    next.sync(QStringLiteral("MEMBRE-001")).pull(*b, 0, root);
    const Entries after = entries(root);
    if (c.committed) {
      const Entries expected{
          {TeamLibrary::thumbnailName(QStringLiteral("DISK-A"), idOf(*b, QStringLiteral("a.mov"))).toStdString(),
           picture("a").toStdString()},
      };
      EXPECT_EQ(after, expected);
    } else {
      EXPECT_EQ(idOf(*b, QStringLiteral("a.mov")), -1);
      ASSERT_EQ(after.size(), 1u);
      EXPECT_EQ(after.begin()->first.rfind(".recu-", 0), 0u) << "left to the sweep";
    }
  }
}

// A teammate whose clock once sealed packets far ahead (2080), and whose library then came back from a copy made
// before them, numbers its next packets on its sound clock again: they are read, in every cycle after, while each
// packet read before, handed over again, is still refused.
TEST(TeamSync, ATeammateBroughtBackFromACopyAfterItsClockWasAheadIsReadAgain) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  const QString admin = QStringLiteral("ADMIN-0001");
  const qint64 now = QDateTime::currentMSecsSinceEpoch(), minute = 60 * 1000;
  const qint64 in2080 = QDateTime(QDate(2080, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
  struct Step {
    const char* name;
    qint64 sequence;  // 0: none
    bool read;
  };
  const Step steps[] = {
      {"sealed on a sound clock", now - 180 * minute, true},
      {"sealed while its clock was ahead", in2080, true},
      {"sealed once brought back from its copy", now - 120 * minute, true},
      {"the same sequence handed over again", now - 120 * minute, false},
      {"older than one read on a sound clock", now - 150 * minute, false},
      {"one sealed ahead, handed over again", in2080, false},
      {"without a sequence", 0, false},
      {"the next one once brought back", now - 60 * minute, true},
  };
  TeamChange disk = TeamChange::of(TeamChange::Kind::volume);
  disk.volume = QStringLiteral("DISK-A");
  disk.volumeName = QStringLiteral("T7");
  disk.modified = QDateTime::currentDateTimeUtc();
  auto b = library();
  qint64 since = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(step.name);
    const QByteArray path = "pas-" + QByteArray::number(qulonglong(i)) + ".mov";
    QList<TeamChange> changes{vantel::teamtest::diskAVideo(path.constData())};
    if (i == 0) changes.prepend(disk);
    t.client(t.tokens.value(admin)).push(TeamBatch::seal(changes, t.key, 10, t.team, admin, step.sequence));
    // A new cycle each time, as after a start: what was read is taken from the library.
    const TeamSync::Result r = t.sync(QStringLiteral("MEMBRE-001")).pull(*b, since, std::nullopt);
    since = r.last;
    EXPECT_EQ(r.replayed, step.read ? 0 : 1);
    EXPECT_EQ(idOf(*b, QString::fromLatin1(path)) > 0, step.read);
  }
}

TEST(TeamSync, APageThatFailsLeavesNoPictureAndReadAgainEachFileShowsItsOwn) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  const QString admin = QStringLiteral("ADMIN-0001"), member = QStringLiteral("MEMBRE-001");
  auto a = library();
  seed(*a, QStringLiteral("DISK-A"), 14);
  QTemporaryDir pictures;
  QMap<QString, QByteArray> sent;  // relative path → its picture
  for (qint64 id = 1; id <= 12; ++id) {
    QFile f(pictures.filePath(TeamLibrary::thumbnailName(QStringLiteral("DISK-A"), id)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray bytes = picture("image-" + QByteArray::number(id));
    f.write(bytes);
    sent.insert(QStringLiteral("P-X/2-RUSHS/A%1.MOV").arg(id - 1), bytes);
  }
  const auto send = [&] {
    return t.sync(admin).run(*a, 0, "Léa", "Studio", {}, true, pictures.path(), true, {}, std::nullopt);
  };
  ASSERT_EQ(send().sent, 1 + 1 + 14 + 12);
  // A file added afterwards goes in a packet after the pictures'.
  a->queue().write([](DatabaseConnection& c) {
    c.execute(
        "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES ('DISK-A', 'P-X/2-RUSHS/NEUF.MOV', "
        "'video', 7, '2026-05-02 09:00:00.000')");
  });
  ASSERT_GE(send().sent, 1);

  auto b = library();
  b->queue().write([](DatabaseConnection& c) {
    c.execute(
        "CREATE TRIGGER refused BEFORE INSERT ON file WHEN NEW.relativePath = 'P-X/2-RUSHS/NEUF.MOV' BEGIN "
        "SELECT RAISE(ABORT, 'refusé'); END");
  });
  QTemporaryDir received;
  TeamSync sync = t.sync(member);
  EXPECT_ANY_THROW(sync.pull(*b, 0, received.path()));
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file"), 0);
  EXPECT_EQ(entries(received.path()), Entries{});

  b->queue().write([](DatabaseConnection& c) { c.execute("DROP TRIGGER refused"); });
  seed(*b, QStringLiteral("DISK-B"), 3);
  sync.pull(*b, 0, received.path());
  ASSERT_EQ(count(*b, "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-A'"), 15);
  ASSERT_EQ(count(*b, "SELECT min(id) FROM file WHERE volumeUUID = 'DISK-A'"), 4);
  Entries expected;
  for (auto it = sent.cbegin(); it != sent.cend(); ++it)
    expected[TeamLibrary::thumbnailName(QStringLiteral("DISK-A"), idOf(*b, it.key())).toStdString()] =
        it.value().toStdString();
  EXPECT_EQ(entries(received.path()), expected);
}

}  // namespace

// Paths as deep as a disk allows (every name under 255 bytes, the path under 4096): 400 of them are more than the
// directory takes in one packet.
TEST(TeamSync, FilesWithLongPathsGoInPacketsTheDirectoryTakes) {
  Team t;
  t.join(QStringLiteral("MEMBRE-001"));
  auto a = library(), b = library();
  QString deep = QStringLiteral("P-Concert");
  for (int i = 0; i < 15; ++i)
    deep +=
        QStringLiteral("/%1 Répétition générale, plan large de la caméra principale côté jardin").arg(i).repeated(3);
  ASSERT_LT(deep.toUtf8().size(), 4000);
  a->queue().write([&](DatabaseConnection& c) {
    c.prepare("INSERT INTO volume(uuid, name, lastScan) VALUES ('DISK-A', 'T7', '2026-05-01 10:00:00.000')").run();
    for (int i = 0; i < 400; ++i)
      c.prepare(
           "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES ('DISK-A', ?, 'video', 5, "
           "'2026-05-01 09:00:00.000')")
          .bind(deep + QStringLiteral("/A001C%1.MOV").arg(i, 3, 10, QLatin1Char('0')))
          .run();
  });

  const TeamSync::Result pushed =
      t.sync(QStringLiteral("ADMIN-0001"))
          .run(*a, 0, QStringLiteral("Léa"), QStringLiteral("Studio"), {}, true, std::nullopt, true, {}, std::nullopt);
  EXPECT_EQ(pushed.sent, 1 + 1 + 400);
  const TeamSync::Result got = t.sync(QStringLiteral("MEMBRE-001"))
                                   .run(*b, 0, QStringLiteral("Tom"), QStringLiteral("Portable"), {}, true,
                                        std::nullopt, true, {}, std::nullopt);
  EXPECT_EQ(got.received, 1 + 1 + 400);
  EXPECT_EQ(count(*b, "SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-A' AND length(relativePath) > 3000"), 400);
  // Nothing is left to send: the next cycle does not try the same packets again.
  EXPECT_EQ(t.sync(QStringLiteral("ADMIN-0001"))
                .run(*a, pushed.last, QStringLiteral("Léa"), QStringLiteral("Studio"), {}, true, std::nullopt, true, {},
                     std::nullopt)
                .sent,
            0);
}
