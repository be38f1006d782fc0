// Three libraries share through the real directory daemon over TLS: what one says reaches the others, and what
// must be refused is.
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_migrator.h"
#include "core/database/schema.h"
#include "core/team/team_invitation.h"
#include "core/team/team_library.h"
#include "core/team/team_store.h"
#include "core/team/team_sync.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tools/annuaire/tests/daemon.h"
#include "tools/annuaire/tests/team_library_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <utility>

namespace {

using annuaire_test::Daemon;
using annuaire_test::installCode;

// One computer: its own library file and thumbnail folder.
struct Computer : annuaire_test::TeamHome {
  QString cache() const { return home.filePath(QStringLiteral("vignettes")); }
  explicit Computer(QString name) : TeamHome(std::move(name)) {}
  // Returns the first column of the first row, or -1 when the query gives no row, so an empty
  // result cannot pass for a count of 0.
  qint64 count(const char* sql) const {
    return db->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare(sql);
      return q.step() ? q.int64(0) : qint64(-1);
    });
  }
};

TEST(TeamRoad, ThreeLibrariesShareThroughTheDirectoryAndWhatMustBeRefusedIs) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("annuaire"));
  const QString code = installCode(folder);
  ASSERT_FALSE(code.isEmpty());
  Daemon daemon;
  ASSERT_TRUE(daemon.start(folder)) << daemon.out.constData();
  const QUrl url(QStringLiteral("https://127.0.0.1:%1").arg(daemon.port));
  // Builds a new client for each call, bound to the daemon's pin. Creating a team and joining one
  // go without a token here, since the caller hands its own token over as an argument instead.
  auto client = [&](const std::optional<QString>& token) { return TeamClient(url, token, daemon.pin); };

  Computer a(QStringLiteral("ADMIN-0001")), b(QStringLiteral("MEMBRE-001")), c(QStringLiteral("MEMBRE-002"));
  const QString team = client(std::nullopt).createTeam(code, a.id, a.token).first;
  // The key is drawn here and is not an argument of createTeam. B and C receive it only inside an
  // invitation packet.
  const TeamKey key = TeamKey::random();
  for (Computer* m : {&b, &c}) {
    const auto made = TeamInvitation::make(key, false);
    client(a.token).invite(made.lookup, made.packet, TeamRole::membre, false);
    // The joiner works out the lookup from made.code alone, as someone who was given nothing but
    // the code would. The packet that comes back must open with that same code and yield the
    // team's key.
    const auto joined = client(std::nullopt).join(TeamInvitation::keys(made.code)->lookup, m->id, m->token);
    ASSERT_EQ(TeamInvitation::open(joined.packet, made.code), key);
  }
  auto sync = [&](Computer& m, const QList<TeamChange>& settings = {}) {
    const TeamSync s{client(m.token), key, team, m.id, {}};
    TeamSync::Result r = s.run(*m.db, m.since, QStringLiteral("Personne ") + m.id, m.id, {}, true, m.cache(), true,
                               settings, std::nullopt);
    // The cursor moves only after run has returned: when run throws, m.since keeps its old value
    // and the next sync starts again from the same place.
    m.since = r.last;
    return r;
  };

  // A's disk: two files, one with keywords and a thumbnail.
  a.db->queue().write([](DatabaseConnection& db) {
    db.execute("INSERT INTO volume(uuid, name, lastScan) VALUES ('DISK-ROUGE', 'T7 Rouge', '2026-05-01 10:00:00.000')");
    db.execute(
        "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES"
        " ('DISK-ROUGE', 'P-Noces/2-RUSHS/CARTE A/A001.MOV', 'video', 1000, '2026-05-01 09:00:00.000'),"
        " ('DISK-ROUGE', 'P-Noces/2-RUSHS/CARTE A/A002.MOV', 'video', 2000, '2026-05-01 09:00:00.000')");
    db.execute("INSERT INTO keyword(text) VALUES ('bouquet')");
    // MIN makes this an aggregate over the join, so it gives one row: the single keyword goes to
    // the file with the lowest id and the other file stays without any.
    db.execute("INSERT INTO fileKeyword(fileID, keywordID) SELECT MIN(f.id), k.id FROM file f, keyword k");
  });
  const qint64 first = a.count("SELECT MIN(id) FROM file");
  QDir().mkpath(a.cache());
  QFile thumb(a.cache() + u'/' + TeamLibrary::thumbnailName("DISK-ROUGE", first));
  ASSERT_TRUE(thumb.open(QIODevice::WriteOnly));
  // The length is passed because the text starts with zero bytes, at which a plain conversion
  // would stop. The literal is cut in two because the f of ftyp is a hexadecimal digit and would
  // otherwise be read as part of the \x18 escape.
  thumb.write(QByteArray("\0\0\0\x18"
                         "ftypheic",
                         12) +
              QByteArray(200, 'p'));
  thumb.close();
  TeamChange lut = TeamChange::of(TeamChange::Kind::setting);
  lut.settingKey = QStringLiteral("previewLUT");
  lut.settingValue = QStringLiteral("Rec709");

  // Identity, disk, two files, the setting, then the thumbnail once its file's record went; nothing twice.
  EXPECT_EQ(sync(a, {lut}).sent, 1 + 1 + 2 + 1 + 1);
  // The setting is handed in again unchanged, so 0 shows that neither the rows already sent nor a
  // setting with the same value count as new.
  EXPECT_EQ(sync(a, {lut}).sent, 0);
  for (Computer* m : {&b, &c}) {
    const TeamSync::Result r = sync(*m);
    EXPECT_EQ(r.unreadable, 0);
    // This must stop the test on failure, because the next line reads settings[0].
    ASSERT_EQ(r.settings.size(), 1);
    EXPECT_EQ(r.settings[0].settingValue, QStringLiteral("Rec709"));
    EXPECT_EQ(m->count("SELECT COUNT(*) FROM file WHERE volumeUUID = 'DISK-ROUGE'"), 2);
    EXPECT_EQ(m->count("SELECT COUNT(*) FROM fileKeyword"), 1);
    // The file may have another id in this library than in A's, so the id is looked up by path
    // before the thumbnail's name is built from it.
    const qint64 here = m->count("SELECT id FROM file WHERE relativePath LIKE '%A001.MOV'");
    EXPECT_TRUE(QFile::exists(m->cache() + u'/' + TeamLibrary::thumbnailName("DISK-ROUGE", here)));
  }
  // B adds a keyword to A's file: it reaches A and C.
  b.db->queue().write([](DatabaseConnection& db) {
    db.execute("INSERT INTO keyword(text) VALUES ('église')");
    db.execute(
        "INSERT INTO fileKeyword(fileID, keywordID) SELECT f.id, k.id FROM file f, keyword k"
        " WHERE f.relativePath LIKE '%A002.MOV' AND k.text = 'église'");
  });
  // The order matters: B has to push before A and C pull. Both then hold two links, bouquet on
  // A001 and église on A002.
  sync(b);
  sync(a);
  sync(c);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM fileKeyword"), 2);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM fileKeyword"), 2);

  // A wrong pin is refused before anything is sent.
  QString wrongPin = daemon.pin;
  // Changes one character and keeps the length, so the pin is still well formed and differs from
  // the right one in its value alone.
  wrongPin[0] = wrongPin[0] == u'0' ? u'1' : u'0';
  try {
    TeamClient(url, b.token, wrongPin).pull(0);
    ADD_FAILURE() << "a wrong pin was accepted";
  } catch (const TeamError& e) {
    EXPECT_EQ(e.kind, TeamError::Kind::wrongServer);
  }

  // B replays A's packet as its own, and pushes one sealed with another key: neither is applied anywhere.
  const TeamClient::Page page = client(b.token).pull(0);
  ASSERT_FALSE(page.changes.isEmpty());
  TeamChange claim = TeamChange::of(TeamChange::Kind::volume);
  claim.volume = QStringLiteral("DISK-ROUGE");
  // The claim is dated a day ahead, so that its being left out cannot be put down to an older
  // date.
  claim.modified = QDateTime::currentDateTimeUtc().addDays(1);
  // Three packets go up under B's token: the first one of the page exactly as it was stored, a
  // claim sealed with a key the team does not have, and a claim sealed with the right key but
  // naming A as its sender.
  client(b.token).push({*QByteArray::fromBase64Encoding(page.changes.first().packet.toLatin1()),
                        TeamBatch::seal({claim}, TeamKey::random(), 1, team, b.id).first(),
                        TeamBatch::seal({claim}, key, 1, team, a.id).first()});  // re-attributed to A by B
  try {
    const TeamSync::Result r = sync(c);
    ADD_FAILURE() << "a page of refused packets was taken, unreadable " << r.unreadable;
  } catch (const TeamError& e) {
    EXPECT_EQ(e.kind, TeamError::Kind::badPacket) << "nothing of the page opens: the cycle stops, the cursor stays";
  }
  // MEMBRE-001 is B. Without a row for it, the replayed and forged packets gave B no hold on the
  // disk in C's library.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM teamVolume WHERE computerID = 'MEMBRE-001'"), 0);

  // A removed member can no longer read.
  client(a.token).remove(c.id);
  try {
    // This is the token that C has been syncing with, so the 403 comes from the removal and not
    // from a token unknown from the start.
    client(c.token).pull(0);
    ADD_FAILURE() << "a removed member still reads";
  } catch (const TeamError& e) {
    EXPECT_EQ(e.status, 403);
  }

  // The directory's file holds sealed packets only: no name of a file or a disk.
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.sqlite*")}, QDir::Files)) {
    // The trailing star of the pattern also takes in the files SQLite keeps beside a database,
    // such as its write-ahead log, where recent writes may still sit.
    QFile f(folder + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const char* plain : {"A001.MOV", "T7 Rouge", "CARTE A", "bouquet", "Rec709"})
      EXPECT_FALSE(bytes.contains(plain)) << name.toStdString() << " holds " << plain;
  }
}

}  // namespace
