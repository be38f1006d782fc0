#include "core/team/team_client.h"
#include "core/team/tests/local_directory.h"
#include "core/team/team_home_server.h"
#include "core/team/team_invitation.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include <sys/resource.h>

namespace {

// A directory in this process: the client's requests handed to the server as the listener would.
struct Local {
  QTemporaryDir dir;
  TeamHomeServer server{dir.filePath(QStringLiteral("annuaire"))};
  QList<TeamClient::Request> seen;
  TeamClient client(const std::optional<QString>& token = std::nullopt) {
    return TeamClient(team_test::directoryUrl(), token, std::nullopt,
                      team_test::inProcess(server, [this](const TeamClient::Request& r) { seen.append(r); }));
  }
};

TeamError errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const TeamError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  return TeamError(TeamError::Kind::badAddress);
}

// Three computers through the real directory: create, invite, join with the code, push sealed changes, pull them
// and open them; roles and removal.
TEST(TeamClient, ATeamIsMadeJoinedAndSharesItsChanges) {
  Local d;
  const QString adminToken = TeamClient::newToken();
  EXPECT_EQ(adminToken.size(), 44);
  // Plain variables, not a structured binding: clang 14 cannot capture a binding in a lambda.
  const std::pair<QString, TeamRole> created =
      d.client().createTeam(d.server.newInstallCode(), "ADMIN-0001", adminToken);
  const QString& team = created.first;
  const TeamRole role = created.second;
  EXPECT_EQ(role, TeamRole::admin);
  const TeamClient admin = d.client(adminToken);
  const TeamKey key = TeamKey::random();
  const auto made = TeamInvitation::make(key, false);
  admin.invite(made.lookup, made.packet, TeamRole::membre, false);

  const QString memberToken = TeamClient::newToken();
  const auto joined = d.client().join(TeamInvitation::keys(made.code)->lookup, "MEMBRE-001", memberToken);
  EXPECT_EQ(joined.team, team);
  EXPECT_EQ(TeamInvitation::open(joined.packet, made.code), key) << "the member has the team key";
  const TeamClient member = d.client(memberToken);

  TeamChange change = TeamChange::of(TeamChange::Kind::file);
  change.volume = QStringLiteral("UUID-T7");
  change.path = QStringLiteral("P-Mariage/2-RUSHS/A001.MOV");
  change.keywords = QStringList{QStringLiteral("mariée")};
  QList<TeamChange> changes(45, change);
  admin.push(TeamBatch::seal(changes, key, 1, team, "ADMIN-0001"));
  EXPECT_EQ(d.seen.last().url.path(), QStringLiteral("/v1/changements"));

  QList<TeamChange> received;
  qint64 since = 0;
  for (int round = 0; round < 10; ++round) {
    const auto page = member.pull(since);
    for (const auto& item : page.changes) {
      EXPECT_EQ(item.from, QStringLiteral("ADMIN-0001"));
      received += TeamBatch::open(QByteArray::fromBase64(item.packet.toLatin1()), key, team, item.from);
      since = item.n;
    }
    if (!page.more) break;
  }
  EXPECT_EQ(received, changes);
  EXPECT_EQ(since, 45);
  EXPECT_EQ(QUrlQuery(d.seen.last().url).queryItemValue(QStringLiteral("depuis")), QStringLiteral("0")) << "one page";
  EXPECT_TRUE(member.pull(since).changes.isEmpty());
  EXPECT_EQ(QUrlQuery(d.seen.last().url).queryItemValue(QStringLiteral("depuis")), QStringLiteral("45"));

  admin.setRole("MEMBRE-001", TeamRole::lecture);
  const auto list = admin.computers();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1].role, TeamRole::lecture);
  EXPECT_FALSE(list[1].removed);
  EXPECT_EQ(errorOf([&] { member.push(TeamBatch::seal({change}, key, 1, team, "MEMBRE-001")); }),
            TeamError::server(403, "lecture-seule"));
  admin.remove("MEMBRE-001");
  EXPECT_EQ(errorOf([&] { member.pull(0); }), TeamError::server(403, "ordinateur-retire"));
  EXPECT_EQ(errorOf([&] { d.client().computers(); }), TeamError::server(401, "non-connecte"));
}

TEST(TeamClient, RepliesAreReadStrictly) {
  struct Case {
    const char* why;
    TeamClient::Reply reply;
    TeamError expected;
  };
  const Case cases[] = {
      {"no reply", {0, {}, false}, TeamError(TeamError::Kind::offline)},
      {"pin refused", {0, {}, true}, TeamError(TeamError::Kind::wrongServer)},
      {"201 is a failure", {201, R"({"erreur":"x"})", false}, TeamError::server(201, "x")},
      {"error without code", {500, "<html>", false}, TeamError::server(500, "inconnue")},
      {"error with a number beside",
       {409, R"({"erreur":"deja-connu","n":1})", false},
       TeamError::server(409, "inconnue")},
      {"200 empty", {200, {}, false}, TeamError::server(200, "reponse-illisible")},
      {"200 unknown role",
       {200, R"({"ordinateurs":[{"id":"A","role":"chef","ajoute":"t"}]})", false},
       TeamError::server(200, "reponse-illisible")},
  };
  for (const Case& c : cases) {
    const TeamClient client(QUrl(QStringLiteral("https://a.example")), QStringLiteral("jeton"), std::nullopt,
                            [&](const TeamClient::Request&, const std::optional<QString>&) { return c.reply; });
    EXPECT_EQ(errorOf([&] { client.computers(); }), c.expected) << c.why;
  }
  // A page whose numbers the directory could not have given: refused before anything is done with it (a
  // "dernier" below the cursor would have the library forget the team's tables).
  const struct {
    const char* why;
    QByteArray body;
  } pages[] = {
      {"dernier below zero", R"({"changements":[],"dernier":-1,"suite":false})"},
      {"a change numbered zero", R"({"changements":[{"n":0,"de":"A","paquet":"AA=="}],"dernier":3,"suite":false})"},
      {"a change above dernier", R"({"changements":[{"n":5,"de":"A","paquet":"AA=="}],"dernier":3,"suite":false})"},
  };
  for (const auto& p : pages) {
    const TeamClient client(QUrl(QStringLiteral("https://a.example")), QStringLiteral("jeton"), std::nullopt,
                            [&](const TeamClient::Request&, const std::optional<QString>&) {
                              return TeamClient::Reply{200, p.body};
                            });
    EXPECT_EQ(errorOf([&] { client.pull(7); }), TeamError::server(200, "reponse-illisible")) << p.why;
  }
  const TeamClient fine(QUrl(QStringLiteral("https://a.example/prefixe")), std::nullopt, std::nullopt,
                        [](const TeamClient::Request& r, const std::optional<QString>&) {
                          EXPECT_EQ(r.url.toString(), QStringLiteral("https://a.example/prefixe/v1/rejoindre"));
                          return TeamClient::Reply{200, R"({"equipe":"e","role":"membre"})", false};
                        });
  EXPECT_EQ(fine.join("cle", "ID", "jeton").packet, QString()) << "a join without packet gives the empty text";
  const TeamClient computers(
      QUrl(QStringLiteral("https://a.example")), std::nullopt, std::nullopt,
      [](const TeamClient::Request&, const std::optional<QString>&) {
        return TeamClient::Reply{200, R"({"ordinateurs":[{"id":"A","role":"admin","ajoute":"t","vu":null}]})", false};
      });
  const auto list = computers.computers();
  ASSERT_EQ(list.size(), 1);
  EXPECT_FALSE(list[0].seen);
  EXPECT_FALSE(list[0].removed);
}

namespace {

// A server on loopback for one connection, served on a thread of its own; `port` is set once it listens (0 if it
// could not).
std::unique_ptr<QThread> loopbackServer(std::atomic<quint16>& port, std::function<void(QTcpSocket*)> serve) {
  std::unique_ptr<QThread> server(QThread::create([&port, serve = std::move(serve)] {
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost)) return;
    port = listener.serverPort();
    if (!listener.waitForNewConnection(10000)) return;
    const std::unique_ptr<QTcpSocket> s(listener.nextPendingConnection());
    serve(s.get());
  }));
  server->start();
  for (int i = 0; i < 500 && port == 0; ++i) QThread::msleep(10);
  return server;
}

}  // namespace

// A directory on loopback that answers a pull with 200 MB, with its length said and without: the client stops
// reading past its cap and says so, instead of holding the whole reply.
TEST(TeamClient, AHugeReplyIsCutShortAndRefused) {
  for (const bool withLength : {true, false}) {
    std::atomic<qint64> written = 0;
    std::atomic<quint16> port = 0;
    const std::unique_ptr<QThread> server = loopbackServer(port, [&](QTcpSocket* s) {
      QByteArray head;
      while (!head.contains("\r\n\r\n") && s->waitForReadyRead(5000)) head += s->readAll();
      constexpr qint64 total = qint64(200) << 20;
      s->write("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\n" +
               (withLength ? "content-length: " + QByteArray::number(total) + "\r\n" : QByteArray()) +
               "connection: close\r\n\r\n{\"changements\":[\"");
      const QByteArray chunk(1 << 20, 'A');
      while (written < total && s->state() == QAbstractSocket::ConnectedState) {
        s->write(chunk);
        if (!s->waitForBytesWritten(3000)) break;
        written += chunk.size();
      }
      s->abort();
    });
    ASSERT_NE(port, 0);
    const TeamClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("jeton"),
                            std::nullopt);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(errorOf([&] { client.pull(0); }), TeamError::server(200, "reponse-trop-grosse")) << withLength;
    getrusage(RUSAGE_SELF, &after);
    server->wait();
    // Peak memory (kB): the cap and Qt's buffers, nowhere near the reply.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << withLength << " " << written;
  }
}

// What a directory sends back, read as it comes: a head that never ends (64 KiB header lines for as long as the
// client reads) is refused at once with the cap's reason and holds nothing, a head just under the cap and a body in
// chunks are read.
TEST(TeamClient, TheHeadOfAReplyIsBoundedAsItComes) {
  const QByteArray page = R"({"changements":[],"dernier":4,"suite":false})";
  const struct {
    const char* name;
    std::function<void(QTcpSocket*)> reply;
    std::optional<QByteArray> refused;  // the error code, or the page read
  } cases[] = {
      {"head that never ends",
       [](QTcpSocket* s) {
         s->write("HTTP/1.1 200 OK\r\n");
         const QByteArray line = "x-a: " + QByteArray(64 << 10, 'a') + "\r\n";
         QElapsedTimer clock;
         clock.start();
         while (clock.elapsed() < 30000 && s->state() == QAbstractSocket::ConnectedState) {
           s->write(line);
           s->waitForBytesWritten(1000);
         }
       },
       QByteArray("reponse-trop-grosse")},
      {"head just under the cap",
       [&page](QTcpSocket* s) {
         s->write("HTTP/1.1 200 OK\r\nx-a: " + QByteArray(16000, 'a') +
                  "\r\ncontent-length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page);
       },
       std::nullopt},
      {"body in chunks, without length",
       [&page](QTcpSocket* s) {
         s->write("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n");
         for (qsizetype i = 0; i < page.size(); i += 10) {
           const QByteArray piece = page.mid(i, 10);
           s->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
           s->flush();
         }
         s->write("0\r\n\r\n");
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    std::atomic<quint16> port = 0;
    const std::unique_ptr<QThread> server = loopbackServer(port, [&](QTcpSocket* s) {
      QByteArray head;
      while (!head.contains("\r\n\r\n") && s->waitForReadyRead(5000)) head += s->readAll();
      c.reply(s);
      if (s->state() == QAbstractSocket::ConnectedState) s->waitForBytesWritten(3000);
      s->disconnectFromHost();
      if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(3000);
    });
    ASSERT_NE(port, 0);
    const TeamClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("jeton"),
                            std::nullopt);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer clock;
    clock.start();
    if (c.refused) {
      EXPECT_EQ(errorOf([&] { client.pull(0); }), TeamError::server(200, *c.refused)) << c.name;
    } else {
      EXPECT_EQ(client.pull(0).last, 4) << c.name;
    }
    EXPECT_LT(clock.elapsed(), 10000) << c.name;
    getrusage(RUSAGE_SELF, &after);
    server->wait();
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 50 * 1024) << c.name;
  }
}

// A directory on loopback that takes the request and never answers: the call ends by its own deadline, not by Qt's
// 30 s without data, and says no reply came.
TEST(TeamClient, ACallToAServerThatNeverAnswersEndsByItsDeadline) {
  std::atomic<quint16> port = 0;
  std::atomic<bool> done = false;
  const std::unique_ptr<QThread> server = loopbackServer(port, [&](QTcpSocket* s) {
    while (!done) s->waitForReadyRead(100);
  });
  ASSERT_NE(port, 0);
  TeamClient::Request request{QStringLiteral("GET"),   QUrl(QStringLiteral("http://127.0.0.1:%1/v1/changes").arg(port)),
                              QStringLiteral("jeton"), {},
                              TeamClient::maxReply,    std::chrono::milliseconds(1500)};
  const auto start = std::chrono::steady_clock::now();
  const TeamClient::Reply reply = TeamClient::networkTransport()(request, std::nullopt);
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  server->wait();
  EXPECT_EQ(reply.status, 0);
  EXPECT_TRUE(reply.body.isEmpty());
  EXPECT_GE(took, std::chrono::milliseconds(1400));
  EXPECT_LT(took, std::chrono::seconds(10));
  // The limit of a real call grows with the reply it may read.
  EXPECT_EQ(TeamClient::deadlineFor(TeamClient::maxReply), std::chrono::seconds(94));
}

TEST(TeamClient, PushesAreSplitIntoRequestsOfTwentyAndThreeMillionCharacters) {
  auto sizes = [](const QList<QStringList>& groups) {
    QList<qsizetype> out;
    for (const auto& g : groups) out.append(g.size());
    return out;
  };
  EXPECT_EQ(sizes(TeamClient::requests(QList<QByteArray>(45, "x"), 3000000)), (QList<qsizetype>{20, 20, 5}));
  EXPECT_EQ(sizes(TeamClient::requests(QList<QByteArray>(3, QByteArray(900000, 'x')), 3000000)),
            (QList<qsizetype>{2, 1}))
      << "1,200,000 characters each";
  EXPECT_EQ(sizes(TeamClient::requests({QByteArray(10, 'x'), QByteArray(2400000, 'x'), QByteArray(10, 'x')}, 3000000)),
            (QList<qsizetype>{1, 1, 1}))
      << "a text beyond the limit goes alone";
  EXPECT_TRUE(TeamClient::requests({}, 3000000).isEmpty());
  EXPECT_EQ(TeamClient::fingerprint("abc"),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// The push writes its bodies itself: each request holds one group, as the general JSON writer writes it.
TEST(TeamClient, APushSendsEachGroupAsTheGeneralJsonWriterWritesIt) {
  Local d;
  const QString token = TeamClient::newToken();
  d.client().createTeam(d.server.newInstallCode(), "ADMIN-0001", token);
  // Lengths of every remainder by three (base64 with two, one and no "="), then packets of which two fill a request.
  QList<QByteArray> packets;
  for (int n = 1; n <= 45; ++n) {
    QByteArray p(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) p[i] = char((n * 31 + i * 7) & 0xff);
    packets << p;
  }
  packets << QByteArray(900000, '\xfb') << QByteArray(900000, '\x3e') << QByteArray(900001, '\0');
  const qsizetype before = d.seen.size();
  d.client(token).push(packets);
  const QList<QStringList> groups = TeamClient::requests(packets, 3000000);
  ASSERT_EQ(d.seen.size() - before, groups.size());
  ASSERT_EQ(groups.size(), 4);  // 20, 20, the last five with two large ones, the third alone
  for (qsizetype i = 0; i < groups.size(); ++i) {
    const QByteArray expected =
        QJsonDocument(QJsonObject{{"paquets", QJsonArray::fromStringList(groups[i])}}).toJson(QJsonDocument::Compact);
    EXPECT_EQ(d.seen[before + i].body, expected) << i;
  }
}

}  // namespace
