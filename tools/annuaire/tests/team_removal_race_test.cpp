// A member about to be removed, and then the directory's operator, race the administrator's change of the team key
// at that removal: the directory daemon in a process of its own over TLS, each computer with a library and a home
// of its own. Whoever comes first, the team ends on the administrator's key and the removed computer writes nothing
// more into the others' libraries.
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_migrator.h"
#include "core/database/database_queue.h"
#include "core/database/schema.h"
#include "core/team/team_invitation.h"
#include "core/team/team_keyring.h"
#include "core/team/team_store.h"
#include "core/team/team_sync.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>

#include "tools/annuaire/tests/daemon.h"
#include "tools/annuaire/tests/team_library_file.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using annuaire_test::Daemon;
using annuaire_test::installCode;

const QString adminId = QStringLiteral("ADMIN-0001"), oldId = QStringLiteral("ANCIEN-01"),
              cId = QStringLiteral("MEMBRE-C"), dId = QStringLiteral("MEMBRE-D");

// One computer: its library and thumbnails in a home of its own, its token, the team keys it holds from one cycle
// to the next as the controller keeps them, and what its cycles said.
struct Computer : annuaire_test::TeamHome {
  TeamKeyring ring;
  QMutex saidLock;
  QStringList said;

  Computer(QString name, const TeamKey& key, bool withKeys)
      : TeamHome(std::move(name)), ring{key, 0, {}, withKeys ? TeamSeal::newSecret() : QByteArray()} {}
  QStringList lines() {
    QMutexLocker lock(&saidLock);
    return said;
  }
  void addDisk(const QString& uuid, const QString& name) {
    db->queue().write([&](DatabaseConnection& c) {
      c.prepare("INSERT INTO volume(uuid, name, lastScan) VALUES (?, ?, '2026-12-30 10:00:00.000')")
          .bind(uuid, name)
          .run();
      c.prepare(
           "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES (?, 'P-X/2-RUSHS/A001.MOV', "
           "'video', 1000, '2026-12-30 09:00:00.000')")
          .bind(uuid)
          .run();
    });
  }
  bool hasDisk(const QString& name) const { return annuaire_test::hasDiskNamed(*db, name); }
};

class RemovalRace : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString folder = dir.filePath(QStringLiteral("annuaire"));
  Daemon daemon;
  QUrl url;
  QString team;
  TeamKey key = TeamKey::random();
  // A made the team; the old member runs a build without keys and joined with the invitation of that build.
  Computer a{adminId, key, true}, old{oldId, key, false}, c{cId, key, true}, d{dId, key, true};

  void SetUp() override {
    const QString code = installCode(folder);
    ASSERT_FALSE(code.isEmpty());
    ASSERT_TRUE(daemon.start(folder)) << daemon.out.constData();
    url = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(daemon.port));
    team = client(std::nullopt).createTeam(code, a.id, a.token).first;
    // The team's maker is its administrator; its invitations carry that, the one of the build before does not.
    a.ring.admins = QMap<QString, QByteArray>{{a.id, TeamSeal::publicOf(a.ring.secret)}};
    for (Computer* m : {&old, &c, &d}) {
      const auto made = m == &old ? TeamInvitation::make(key, false) : TeamInvitation::make(key, false, *a.ring.admins);
      client(a.token).invite(made.lookup, made.packet, TeamRole::membre, false);
      const auto joined = client(std::nullopt).join(TeamInvitation::keys(made.code)->lookup, m->id, m->token);
      const TeamInvitation::Opened opened = TeamInvitation::read(joined.packet, made.code);
      ASSERT_EQ(opened.key, key);
      ASSERT_EQ(opened.admins.has_value(), m != &old) << m->id.toStdString();
      m->ring.admins = opened.admins;
    }
    // Each says who it is and its public key; A then reads the others' keys.
    for (Computer* m : {&a, &old, &c, &d, &a}) cycle(*m);
    ASSERT_EQ(c.lines().filter(QStringLiteral("refusé")).size(), 0) << c.lines().join(u'\n').toStdString();
  }

  TeamClient client(const std::optional<QString>& token, TeamClient::Transport through = {}) const {
    return TeamClient(url, token, daemon.pin, std::move(through));
  }
  TeamSync member(Computer& m, TeamClient::Transport through = {}) const {
    return TeamSync{client(m.token, std::move(through)),
                    m.ring.current,
                    team,
                    m.id,
                    [&m](const QString& line) {
                      QMutexLocker lock(&m.saidLock);
                      m.said << line;
                    },
                    m.ring.generation,
                    m.ring.previous,
                    m.ring.secret,
                    m.ring.admins};
  }
  TeamSync::Result cycle(Computer& m) {
    const TeamSync::Result r = member(m).run(*m.db, m.since, QStringLiteral("Personne ") + m.id, m.id, {}, true,
                                             std::nullopt, true, {}, std::nullopt);
    if (r.rotated) m.ring = *r.rotated;
    m.since = r.last;
    return r;
  }

  // The directory's operator at its own file, with the daemon running.
  std::unique_ptr<DatabaseQueue> store() const {
    return DatabaseQueue::pool(folder + QStringLiteral("/annuaire.sqlite"));
  }
  void forge(const QString& from, const QByteArray& packet) const {
    store()->write([&](DatabaseConnection& s) {
      Query q = s.prepare("INSERT INTO change (team, computer, at, paquet) VALUES (?, ?, ?, ?)");
      q.bind(team, from, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
      q.raw().bind(4, packet.constData(), int(packet.size()));
      q.run();
    });
  }
  // The latest packet of `from`, taken out of the table to be put back later.
  QByteArray holdBack(const QString& from) const {
    return store()->write([&](DatabaseConnection& s) {
      Query q = s.prepare("SELECT n, paquet FROM change WHERE team = ? AND computer = ? ORDER BY n DESC LIMIT 1");
      q.bind(team, from);
      if (!q.step()) return QByteArray();
      const qint64 n = q.int64(0);
      const SQLite::Column blob = q.raw().getColumn(1);
      QByteArray packet(static_cast<const char*>(blob.getBlob()), blob.getBytes());
      s.prepare("DELETE FROM change WHERE n = ?").bind(n).run();
      return packet;
    });
  }

  // D's change of key keeping itself on the list, sealed with the key it knows; pushed by D while it may, or only
  // handed over (to the operator) when `pushed` is false.
  QByteArray dTakesTheKey(bool pushed) {
    // D's own build, which no longer asks who may change the key.
    d.ring.admins.reset();
    QByteArray body;
    TeamClient::Transport keep = [&body](const TeamClient::Request& r, const std::optional<QString>&) {
      body = r.body;
      return TeamClient::Reply{200, R"({"dernier":1})", false};
    };
    member(d, pushed ? TeamClient::Transport() : keep).rotate(*d.db, {a.id, old.id, c.id, d.id});
    if (pushed) return {};
    const QJsonArray packets = QJsonDocument::fromJson(body).object().value(QLatin1String("paquets")).toArray();
    return packets.isEmpty() ? QByteArray() : QByteArray::fromBase64(packets.first().toString().toLatin1());
  }
  // A removes D, then reads the directory's computers and changes the key as its controller does.
  void aRemovesD() {
    client(a.token).remove(d.id);
    ASSERT_TRUE(member(a).rotateOnRemovals(*a.db, client(a.token).computers()));
  }
  // What D sends once removed: refused by the directory, then put into its table by the operator, sealed with
  // each key D holds.
  void dSendsItsDisk() {
    TeamChange disk = TeamChange::of(TeamChange::Kind::volume);
    disk.volume = QStringLiteral("DISK-D");
    disk.volumeName = QStringLiteral("Disque-De-D-Retire");
    const qint64 sequence = QDateTime::currentMSecsSinceEpoch() + 1000;
    try {
      client(d.token).push(TeamBatch::seal({disk}, d.ring.current, 1, team, d.id, sequence));
      ADD_FAILURE() << "a removed computer still pushes";
    } catch (const TeamError& e) {
      EXPECT_EQ(e.status, 403);
    }
    forge(d.id, TeamBatch::seal({disk}, key, 1, team, d.id, sequence, TeamSeal::publicOf(d.ring.secret), 0).first());
    if (d.ring.generation > 0)
      forge(d.id, TeamBatch::seal({disk}, d.ring.current, 1, team, d.id, sequence + 1,
                                  TeamSeal::publicOf(d.ring.secret), d.ring.generation)
                      .first());
  }

  // After the race: C holds A's key, A and C said why D's change was not taken, nothing of D's reached a library, and
  // A, C and the old member still exchange.
  void expectTheTeamOnAdminsKey() {
    a.addDisk(QStringLiteral("DISK-A"), QStringLiteral("Disque-De-A"));
    old.addDisk(QStringLiteral("DISK-OLD"), QStringLiteral("Disque-Ancien"));
    cycle(a);
    cycle(old);
    cycle(c);
    EXPECT_EQ(c.ring.generation, 1);
    EXPECT_TRUE(c.ring.current == a.ring.current) << "C is not on the administrator's key";
    EXPECT_FALSE(c.ring.current == key);
    for (Computer* m : {&a, &c})
      EXPECT_EQ(m->lines().filter(QStringLiteral("changement de clé de MEMBRE-D refusé")).size(), 1)
          << m->id.toStdString() << ":\n"
          << m->lines().join(u'\n').toStdString();
    EXPECT_TRUE(c.hasDisk(QStringLiteral("Disque-De-A")));
    EXPECT_TRUE(c.hasDisk(QStringLiteral("Disque-Ancien")));
    c.addDisk(QStringLiteral("DISK-C"), QStringLiteral("Disque-De-C"));
    cycle(c);
    cycle(a);
    EXPECT_TRUE(a.hasDisk(QStringLiteral("Disque-De-C")));
    EXPECT_TRUE(a.hasDisk(QStringLiteral("Disque-Ancien")));
    for (Computer* m : {&a, &c}) EXPECT_FALSE(m->hasDisk(QStringLiteral("Disque-De-D-Retire"))) << m->id.toStdString();
    EXPECT_TRUE(daemon.stop());
  }
};

// D changes the key while still a member, just before A removes it and changes it again.
TEST_F(RemovalRace, AMemberAboutToBeRemovedDoesNotKeepTheTeamKey) {
  dTakesTheKey(true);
  cycle(d);
  ASSERT_EQ(d.ring.generation, 1) << "D's own change of key was not made";
  const TeamKey dKey = d.ring.current;
  aRemovesD();
  dSendsItsDisk();
  expectTheTeamOnAdminsKey();
  EXPECT_FALSE(c.ring.current == dKey);
}

// The operator puts D's change into its table before A's, and holds A's back for C's first pass.
TEST_F(RemovalRace, TheOperatorPuttingDsChangeFirstDoesNotKeepD) {
  const QByteArray dChange = dTakesTheKey(false);
  ASSERT_FALSE(dChange.isEmpty());
  aRemovesD();
  const QByteArray aChange = holdBack(a.id);
  ASSERT_FALSE(aChange.isEmpty());
  forge(d.id, dChange);
  const TeamSync::Result first = cycle(c);
  EXPECT_FALSE(first.rotated) << "C took D's change of key";
  EXPECT_EQ(c.ring.generation, 0);
  forge(a.id, aChange);
  dSendsItsDisk();
  expectTheTeamOnAdminsKey();
}

}  // namespace
