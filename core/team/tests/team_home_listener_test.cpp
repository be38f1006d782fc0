#include "core/team/team_home_listener.h"

#include "core/team/team_key.h"
#include "core/team/tests/team_home_listener_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace listener_client;

struct Hosted {
  QTemporaryDir dir;
  std::unique_ptr<TeamHomeServer> server;
  std::unique_ptr<TeamHomeListener> listener;
  quint16 port = 0;
  explicit Hosted(TeamHomeListener::Limits limits = {}) {
    server = std::make_unique<TeamHomeServer>(dir.path());
    listener = std::make_unique<TeamHomeListener>(*server, dir.path(), limits);
    port = listener->start(0);
  }
  Reply send(const QByteArray& bytes, int waitMs = 5000) { return exchange(port, listener->pin(), bytes, waitMs); }
  QString error(const Reply& r) const {
    return QJsonDocument::fromJson(r.body).object().value(QLatin1String("erreur")).toString();
  }
};

// Whether the server closed a plain socket within `ms`.
bool closedWithin(QAbstractSocket& socket, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < ms) socket.waitForReadyRead(50);
  return socket.state() != QAbstractSocket::ConnectedState;
}

TEST(TeamHomeListener, AnswersOverTlsWithThePinnedCertificateAndCloses) {
  Hosted h;
  EXPECT_EQ(h.listener->pin().size(), 64);
  EXPECT_EQ(h.listener->pin(), h.listener->pin().toLower());
  const Reply r = h.send(request("GET", "/v1/etat"));
  ASSERT_TRUE(r.pinned);
  ASSERT_TRUE(r.answered);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.head.startsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(r.head.contains("\r\ncontent-type: application/json\r\n"));
  EXPECT_TRUE(r.head.contains("\r\ncache-control: no-store\r\n"));
  EXPECT_TRUE(r.head.contains("\r\ncontent-length: " + QByteArray::number(r.body.size()) + "\r\n"));
  EXPECT_TRUE(r.head.endsWith("\r\nconnection: close"));

  const Reply missing = h.send(request("GET", "/v1/rien"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.head.startsWith("HTTP/1.1 404 Erreur\r\n"));
  // Another pin is refused by the client.
  EXPECT_FALSE(exchange(h.port, QString(64, QLatin1Char('0')), request("GET", "/v1/etat")).pinned);
}

TEST(TeamHomeListener, IdentityIsMadeOnceWithPrivateFilesAndKept) {
  QTemporaryDir dir;
  TeamHomeServer server(dir.path());
  QString pin;
  {
    TeamHomeListener first(server, dir.path());
    pin = first.pin();
  }
  const QString tls = dir.filePath(QStringLiteral("tls"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(tls).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(QFile::encodeName(tls + QStringLiteral("/key.pem")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(QFileInfo::exists(tls + QStringLiteral("/cert.pem")));

  TeamHomeListener second(server, dir.path());
  EXPECT_EQ(second.pin(), pin);
  const quint16 port = second.start(0);
  EXPECT_TRUE(exchange(port, pin, request("GET", "/v1/etat")).answered);

  // A broken certificate is not silently replaced: the team's pin would change under it.
  QFile cert(tls + QStringLiteral("/cert.pem"));
  ASSERT_TRUE(cert.open(QIODevice::WriteOnly | QIODevice::Truncate));
  cert.write("pas un certificat");
  cert.close();
  EXPECT_THROW(TeamHomeListener(server, dir.path()), TeamError);
}

TEST(TeamHomeListener, StartStopAndTheSelfTest) {
  Hosted h;
  EXPECT_NE(h.port, 0);
  EXPECT_TRUE(h.listener->isAlive());
  EXPECT_TRUE(TeamHomeListener::answers(h.port));
  EXPECT_THROW(h.listener->start(0), TeamError);  // never started twice

  TeamHomeListener other(*h.server, h.dir.path());
  EXPECT_THROW(other.start(h.port), TeamError);  // port in use
  EXPECT_FALSE(other.isAlive());

  h.listener->stop();
  EXPECT_FALSE(h.listener->isAlive());
  EXPECT_FALSE(TeamHomeListener::answers(h.port));
  EXPECT_FALSE(TeamHomeListener::answers(0));
}

// What a request's head and body make the listener do.
TEST(TeamHomeListener, ReadsHeadsAndBodiesWithinBounds) {
  Hosted h;
  const QByteArray code = h.server->newInstallCode().toUtf8();
  const QByteArray team =
      R"({"code":")" + code + R"(","ordinateur":"ADMIN-0001","jeton":")" + QByteArray(44, 'a') + "\"}";
  struct Case {
    const char* what;
    QByteArray bytes;
    int status;  // 0: closed without an answer
    const char* error;
  };
  const Case cases[] = {
      {"post without length", "POST /v1/equipes HTTP/1.1\r\n\r\n" + team, 400, "json-invalide"},
      {"negative length", "POST /v1/equipes HTTP/1.1\r\ncontent-length: -5\r\n\r\n" + team, 400, "json-invalide"},
      {"length not a number", "POST /v1/equipes HTTP/1.1\r\ncontent-length: 12abc\r\n\r\n" + team, 400,
       "json-invalide"},
      {"length too big, refused before the body", "POST /v1/equipes HTTP/1.1\r\ncontent-length: 4194306\r\n\r\n", 413,
       "requete-trop-grosse"},
      {"length beyond any number", "POST /v1/equipes HTTP/1.1\r\ncontent-length: 99999999999999999999999\r\n\r\n", 413,
       "requete-trop-grosse"},
      {"head too long", "GET /v1/etat HTTP/1.1\r\nx: " + QByteArray(17000, 'x') + "\r\n\r\n", 431, "en-tete-trop-gros"},
      {"get ignores what follows the blank line", "GET /v1/etat HTTP/1.1\r\n\r\nGET /v1/rien HTTP/1.1\r\n\r\n", 200,
       ""},
      {"length in capitals, extra bytes ignored",
       "POST /v1/equipes HTTP/1.1\r\nContent-LENGTH: " + QByteArray::number(team.size()) + "\r\n\r\n" + team +
           "GET /v1/rien HTTP/1.1\r\n\r\n",
       200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply r = h.send(c.bytes);
    ASSERT_TRUE(r.pinned);
    if (c.status == 0) {
      EXPECT_FALSE(r.answered);
      continue;
    }
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.status, c.status) << r.body.constData();
    if (*c.error) {
      EXPECT_EQ(h.error(r), QLatin1String(c.error));
    }
  }
  // The team was made exactly once (the capitalised header); a second use of the code is refused.
  const Reply again = h.send(request("POST", "/v1/equipes", team));
  EXPECT_NE(again.status, 200);
}

TEST(TeamHomeListener, AssemblesPiecesAndTakesTheLargestBodyToTheServer) {
  Hosted h;
  // A head and a body in small pieces.
  auto socket = open(h.port, h.listener->pin());
  ASSERT_TRUE(socket);
  const QByteArray bytes = request("POST", "/v1/equipes", R"({"code":"VS-0000-0000-0000"})");
  for (qsizetype i = 0; i < bytes.size(); i += 7) {
    socket->write(bytes.mid(i, 7));
    socket->flush();
    socket->waitForBytesWritten(100);
    QThread::msleep(2);
  }
  const Reply pieces = readReply(*socket);
  ASSERT_TRUE(pieces.answered);
  EXPECT_NE(pieces.status, 413);
  EXPECT_NE(pieces.status, 0);

  // The largest declared length is read in full and refused by the server itself.
  const Reply big = h.send(request("POST", "/v1/equipes", QByteArray(TeamHomeServer::maxBody + 1, ' ')), 20000);
  ASSERT_TRUE(big.answered);
  EXPECT_EQ(big.status, 413);
}

TEST(TeamHomeListener, SlowAndSilentClientsAreCutOff) {
  TeamHomeListener::Limits limits;
  limits.handshakeMs = 400;
  limits.readMs = 600;
  Hosted h(limits);
  // Out of the box, a connection that has not said its whole head is cut within seconds.
  EXPECT_LE(TeamHomeListener::Limits().handshakeMs, 3000);
  EXPECT_LE(TeamHomeListener::Limits().headMs, 3000);

  // TCP without a handshake.
  QTcpSocket silent;
  silent.connectToHost(QHostAddress::LocalHost, h.port);
  ASSERT_TRUE(silent.waitForConnected(2000));
  EXPECT_TRUE(closedWithin(silent, 3000));

  // A head trickling in a byte at a time, each sooner than any per-read time-out would catch.
  auto slow = open(h.port, h.listener->pin());
  ASSERT_TRUE(slow);
  QElapsedTimer clock;
  clock.start();
  const QByteArray head = "GET /v1/etat HTTP/1.1\r\n" + QByteArray(200, 'h');
  for (qsizetype i = 0; i < head.size() && slow->state() == QAbstractSocket::ConnectedState; ++i) {
    slow->write(head.mid(i, 1));
    slow->flush();
    slow->waitForReadyRead(100);
  }
  EXPECT_NE(slow->state(), QAbstractSocket::ConnectedState);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(slow->readAll().isEmpty());

  // The listener still serves.
  EXPECT_EQ(h.send(request("GET", "/v1/etat")).status, 200);
}

// Turning the directory off while members are in the middle of their requests: each connection is cut, none is
// handed to the server on its way out, and the end is quick. Then the same folder serves again.
TEST(TeamHomeListener, EndsAtOnceWhileRequestsAreHalfSent) {
  const QByteArray post = request("POST", "/v1/paquets", QByteArray(4000, '{'));
  const struct {
    const char* name;
    QByteArray sent;  // empty: no handshake
  } cases[] = {
      {"half its body", post.left(post.size() - 2000)},
      {"its head, no body", post.left(post.indexOf("\r\n\r\n") + 4)},
      {"half its head", post.left(20)},
      {"no handshake", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = std::make_unique<Hosted>();
    std::unique_ptr<QSslSocket> member;
    QTcpSocket silent;
    if (c.sent.isEmpty()) {
      silent.connectToHost(QHostAddress::LocalHost, h->port);
      ASSERT_TRUE(silent.waitForConnected(2000));
    } else {
      member = open(h->port, h->listener->pin());
      ASSERT_TRUE(member);
      member->write(c.sent);
      member->flush();
      member->waitForReadyRead(300);  // the listener has read what came
    }
    QElapsedTimer clock;
    clock.start();
    h->listener.reset();
    EXPECT_LT(clock.elapsed(), 2000);
    QAbstractSocket& client = member ? static_cast<QAbstractSocket&>(*member) : silent;
    EXPECT_TRUE(closedWithin(client, 3000));
    EXPECT_TRUE(client.readAll().isEmpty());  // no answer: nothing was handled

    h->listener = std::make_unique<TeamHomeListener>(*h->server, h->dir.path());
    h->port = h->listener->start(0);
    EXPECT_EQ(h->send(request("GET", "/v1/etat")).status, 200);
  }
}

// A request still short of its declared length when its time is up is cut and never reaches the server, however
// readable its first bytes are; one whose sender stops sending is handled with what it sent.
TEST(TeamHomeListener, ARequestCutForItsTimeNeverReachesTheServer) {
  TeamHomeListener::Limits limits;
  limits.readMs = 600;
  Hosted h(limits);
  const struct {
    const char* what;
    QByteArray computer;
    bool senderCloses;
    bool handled;
  } cases[] = {
      {"cut for its time", "ADMIN-0001", false, false},
      {"its sender stops sending", "ADMIN-0002", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray code = h.server->newInstallCode().toUtf8();
    const QByteArray team =
        R"({"code":")" + code + R"(","ordinateur":")" + c.computer + R"(","jeton":")" + QByteArray(44, 'a') + "\"}";
    const QByteArray head =
        "POST /v1/equipes HTTP/1.1\r\ncontent-length: " + QByteArray::number(team.size() + 50) + "\r\n\r\n";
    auto member = open(h.port, h.listener->pin());
    ASSERT_TRUE(member);
    member->write(head + team);
    member->flush();
    if (c.senderCloses) {
      member->waitForBytesWritten(1000);
      member->disconnectFromHost();
    }
    EXPECT_TRUE(closedWithin(*member, 3000));
    if (!c.senderCloses) {
      EXPECT_TRUE(member->readAll().isEmpty());
    }
    // Whether the first one was handled: the whole request then finds its code used and its computer known.
    const Reply whole = h.send(request("POST", "/v1/equipes", team));
    EXPECT_EQ(whole.status == 200, !c.handled) << whole.body.constData();
  }
}

TEST(TeamHomeListener, PlacesAreSharedBetweenAddresses) {
  TeamHomeListener::Limits limits;
  limits.maxConnections = 4;
  limits.maxPerAddress = 3;
  limits.graceMs = 1500;
  limits.handshakeMs = 10000;  // the silent ones stay until they are replaced
  Hosted h(limits);
  auto connectFrom = [&](const char* from) {
    auto s = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(s->bind(QHostAddress(QLatin1String(from))));
    s->connectToHost(QHostAddress::LocalHost, h.port);
    EXPECT_TRUE(s->waitForConnected(2000));
    return s;
  };
  std::vector<std::unique_ptr<QTcpSocket>> flood;
  for (int i = 0; i < limits.maxPerAddress; ++i) flood.push_back(connectFrom("127.0.0.3"));
  auto second = connectFrom("127.0.0.4");
  QThread::msleep(100);  // let the listener take them all
  // All four places taken by connections younger than their grace: a newcomer is closed at once.
  auto early = connectFrom("127.0.0.5");
  EXPECT_TRUE(closedWithin(*early, 1000));
  // The busiest address's fourth connection is closed too, and that address is remembered: its idle ones then
  // give their places to a newcomer from elsewhere at once, the oldest first.
  auto extra = connectFrom("127.0.0.3");
  EXPECT_TRUE(closedWithin(*extra, 1000));
  for (auto& s : flood) EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
  auto third = connectFrom("127.0.0.5");
  EXPECT_TRUE(closedWithin(*flood.front(), 1000));
  EXPECT_EQ(flood.back()->state(), QAbstractSocket::ConnectedState);
  EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
  // Past their grace, a newcomer from that address replaces only its own.
  QThread::msleep(1600);
  auto again = connectFrom("127.0.0.3");
  EXPECT_TRUE(closedWithin(*flood[1], 1000));
  EXPECT_EQ(third->state(), QAbstractSocket::ConnectedState);
  EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
  // A member from yet another address is answered through the full listener.
  const Reply r =
      exchange(h.port, h.listener->pin(), request("GET", "/v1/etat"), 5000, QHostAddress(QStringLiteral("127.0.0.6")));
  EXPECT_EQ(r.status, 200);

  flood.clear();
  QThread::msleep(200);
  EXPECT_EQ(h.send(request("GET", "/v1/etat")).status, 200);
}

TEST(TeamHomeListener, ParsesTheHead) {
  struct Case {
    QByteArray head;
    QString method, path;
    QHash<QString, QString> query;
    std::optional<QString> authorization;
  };
  const Case cases[] = {
      {"GET /v1/changements?depuis=5&depuis=9&x HTTP/1.1\r\nAuthorization:  Bearer abc \t",
       "GET",
       "/v1/changements",
       {{"depuis", "5"}, {"x", ""}},
       "Bearer abc"},
      {"POST  /v1/ordinateurs/AB%20C  HTTP/1.1\r\nauthorization:\r\nauthorization: b",
       "POST",
       "/v1/ordinateurs/AB C",
       {},
       "b"},
      {"", "", "/", {}, std::nullopt},
      {"GET\r\nno colon here\r\n x-authorization: n", "GET", "/", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head.constData());
    const auto r = TeamHomeListener::parse(c.head, "corps", QStringLiteral("10.1.2.3"));
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.query, c.query);
    EXPECT_EQ(r.authorization, c.authorization);
    EXPECT_EQ(r.body, "corps");
    EXPECT_EQ(r.ip, QLatin1String("10.1.2.3"));
  }
}

}  // namespace
