/*
 * Runs the client of a local image model against small servers that the tests open on loopback.
 * Address checks, reply parsing and the choice of a model are tested on plain values; describe and
 * check go through real HTTP exchanges. FakeServer serves the ordinary answers, while raw TCP
 * servers send what a regular one would not: a body without end, a trickle, a redirect. Those raw
 * servers live in the test's own thread, so they answer only while the client's call lets events
 * run.
 */
#include "core/integrations/local_ai.h"
#include "tests/support/loopback_http.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <functional>

namespace {

// A model server on loopback that answers each request with what the test chose, and keeps the last body.
class FakeServer {
 public:
  // Must be set before the first request, since calling an empty std::function throws. It may be
  // replaced between two calls.
  std::function<std::pair<int, QByteArray>(const QByteArray& path)> answer;
  // Overwritten by each request, so read it before the next call to the client.
  QByteArray lastBody;
  // Read at each request, so a change applies from the next one on.
  int delayMs = 0;
  QString address() const { return http_.address(); }

 private:
  // The handler holds this object's address and uses the three members above. They are declared
  // first so that they are built before the server and outlive it.
  vantel::test::LoopbackHttp http_{[this](const QByteArray& path, const QByteArray& body) {
    lastBody = body;
    const auto [status, reply] = answer(path);
    return vantel::test::LoopbackHttp::Reply{status, reply, delayMs};
  }};
};

// Wraps the model's text as the server sends it: "response" is a string which itself holds JSON,
// so the parser has two layers to read.
QByteArray reply(const char* inner) {
  return QJsonDocument(QJsonObject{{"response", QString::fromUtf8(inner)}}).toJson(QJsonDocument::Compact);
}

TEST(LocalAI, OnlyTheLocalNetworkReceivesPictures) {
  struct Case {
    const char* url;
    bool local;
  };
  for (const Case& c :
       {Case{"http://192.168.1.20:11434", true}, Case{"http://10.0.0.5", true}, Case{"https://172.16.0.1", true},
        Case{"http://169.254.3.4", true}, Case{"http://localhost:11434", true}, Case{"http://studio.local", true},
        Case{"http://127.0.0.1", true}, Case{"http://172.32.0.1", false}, Case{"http://169.253.0.1", false},
        Case{"http://203.0.113.7", false}, Case{"http://ollama.example.com", false}, Case{"ftp://10.0.0.5", false},
        Case{"http://10.0.0.5.example.com", false}, Case{"http://10.0.x.0.5", false}})
    EXPECT_EQ(LocalAI::isLocal(QUrl(QString::fromUtf8(c.url))), c.local) << c.url;
  // White space around the address is cut off, but the model name is taken as it is: a single
  // space passes, an empty name gives no client.
  const auto client = LocalAI::make(QStringLiteral("  http://127.0.0.1:11434\t"), QStringLiteral(" "));
  ASSERT_TRUE(client) << "a blank model name is a name";
  EXPECT_EQ(client->base(), QUrl(QStringLiteral("http://127.0.0.1:11434")));
  EXPECT_FALSE(LocalAI::make(QStringLiteral("http://127.0.0.1"), QString()));
  EXPECT_FALSE(LocalAI::make(QStringLiteral("http://8.8.8.8"), QStringLiteral("llava")));
}

TEST(LocalAI, RepliesAreReadTolerantlyAndTheModelIsChecked) {
  const QString long41(41, QLatin1Char('a'));
  // Words are trimmed and put in lower case before duplicates go, so "Plage " and "plage" become
  // one. The 41-letter word and the empty one are dropped.
  const LocalAI::Description kept =
      LocalAI::parse(reply(QStringLiteral(R"({"description":"  Une plage. ","mots_cles":["Plage ","plage","%1",""]})")
                               .arg(long41)
                               .toUtf8()));
  EXPECT_EQ(kept, (LocalAI::Description{QStringLiteral("Une plage."), {QStringLiteral("plage")}}));
  QStringList fifteen;
  for (int i = 0; i < 15; ++i) fifteen << QStringLiteral("\"m%1\"").arg(i);
  EXPECT_EQ(
      LocalAI::parse(reply(("{\"mots_cles\":[" + fifteen.join(u',') + "]}").toUtf8().constData())).keywords.size(), 12);
  // "keywords" is read only when "mots_cles" is absent; a "mots_cles" of the wrong type gives no
  // words instead of falling back.
  EXPECT_TRUE(LocalAI::parse(reply(R"({"mots_cles":"plage","keywords":["mer"]})")).keywords.isEmpty());
  EXPECT_EQ(LocalAI::parse(reply(R"({"keywords":["mer"]})")).keywords, QStringList{QStringLiteral("mer")});
  EXPECT_THROW(LocalAI::parse(reply("Une plage au soleil.")), LocalAIError);
  EXPECT_THROW(LocalAI::parse(R"({"pas":"de reponse"})"), VantelError);
  EXPECT_EQ(LocalAI::hintText({}), QString());
  QStringList twelve;
  for (int i = 1; i <= 12; ++i) twelve << QString::number(i);
  // Ten words at most go into the hint: 11 and 12 are left out.
  EXPECT_EQ(LocalAI::hintText(twelve),
            QStringLiteral("\nContexte donné par le vidéaste pour ce plan : 1, 2, 3, 4, 5, 6, "
                           "7, 8, 9, 10. Utilise-le seulement si l'image le confirme."));
  // Counted in UTF-8 bytes, where "é" takes two. An edit that changes the prompt's length must
  // change this number too.
  EXPECT_EQ(LocalAI::prompt().toUtf8().size(), 407);

  FakeServer fake;
  fake.answer = [](const QByteArray& path) -> std::pair<int, QByteArray> {
    // The second entry has no "name" and must be passed over without spoiling the list.
    if (path == "/api/tags") return {200, R"({"models":[{"name":"llava:latest"},{"nom":"x"}]})"};
    return {200, reply(R"({"description":"Un cheval.","mots_cles":["cheval"]})")};
  };
  // A model name without a tag is satisfied by "llava:latest", whereas "llava:13b" asks for that
  // very tag. No value means ready; otherwise check returns the sentence to show.
  EXPECT_EQ(LocalAI::make(fake.address(), QStringLiteral("llava"))->check(), std::nullopt);
  EXPECT_EQ(LocalAI::make(fake.address(), QStringLiteral("llava:13b"))->check(),
            QStringLiteral("Modèle « llava:13b » pas installé sur l'IA (ollama pull llava:13b)"));
  const auto described =
      LocalAI::make(fake.address(), QStringLiteral("llava"))->describe("JPEGBYTES", {QStringLiteral("mariage")});
  EXPECT_EQ(described.keywords, QStringList{QStringLiteral("cheval")});
  const QJsonObject sent = QJsonDocument::fromJson(fake.lastBody).object();
  EXPECT_EQ(sent.value("images").toArray().first().toString(), QString::fromLatin1(QByteArray("JPEGBYTES").toBase64()));
  // The default of true makes a missing key fail: streaming has to be turned off explicitly, or
  // the answer would come in pieces.
  EXPECT_FALSE(sent.value("stream").toBool(true));
  EXPECT_TRUE(sent.value("prompt").toString().endsWith(
      QStringLiteral("mariage. Utilise-le seulement si l'image le confirme.")));

  fake.answer = [](const QByteArray&) -> std::pair<int, QByteArray> { return {500, "oups"}; };
  try {
    LocalAI::make(fake.address(), QStringLiteral("llava"))->describe("x", {});
    ADD_FAILURE();
  } catch (const VantelError& e) {
    EXPECT_EQ(e.description(), QStringLiteral("L'IA a répondu 500"));
  }
  // An unreadable list of models is reported as a model not installed, and an unreachable server
  // below as a sentence too: check returns these, where describe throws.
  fake.answer = [](const QByteArray&) -> std::pair<int, QByteArray> { return {200, "pas du json"}; };
  EXPECT_EQ(LocalAI::make(fake.address(), QStringLiteral("llava"))->check(),
            QStringLiteral("Modèle « llava » pas installé sur l'IA (ollama pull llava)"));
  EXPECT_EQ(LocalAI::make(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("llava"))->check(),
            QStringLiteral("IA injoignable à http://127.0.0.1:1"));
}

// At namespace scope because a Qt message handler is a plain function pointer and its lambda
// cannot capture. Atomic because Qt may call the handler from several threads.
std::atomic<int> warnings{0};

TEST(LocalAI, AnAnswerPastTheTimeOutIsGivenUpWithTheClientsError) {
  FakeServer fake;
  fake.answer = [](const QByteArray&) -> std::pair<int, QByteArray> {
    return {200, reply(R"({"description":"Un cheval.","mots_cles":["cheval"]})")};
  };
  const auto client = LocalAI::make(fake.address(), QStringLiteral("llava"));
  // A wait of 300 ms under a limit of 5000 shows that a delay alone is no failure.
  fake.delayMs = 300;
  EXPECT_EQ(client->describe("x", {}, 5000).description, QStringLiteral("Un cheval.")) << "slow, but in time";

  // The server now waits 5000 ms against a limit of 400. The bound of 3000 ms below lies between
  // the two, so it holds only if the client stopped by itself.
  fake.delayMs = 5000;
  warnings = 0;
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type != QtDebugMsg && type != QtInfoMsg) ++warnings;
      });
  QElapsedTimer clock;
  clock.start();
  try {
    client->describe("x", {}, 400);
    ADD_FAILURE() << "answered after its time-out";
  } catch (const LocalAIError& e) {
    EXPECT_FALSE(e.description().isEmpty()) << "the client's own words";
    // No status had arrived when the client gave up, so the message must not be the one that
    // quotes a status.
    EXPECT_FALSE(e.description().startsWith(QStringLiteral("L'IA a répondu")));
  }
  qInstallMessageHandler(previous);
  EXPECT_LT(clock.elapsed(), 3000) << "the time-out, not the server's answer";
  EXPECT_EQ(warnings, 0) << "a request given up leaves nothing on the error output";
}

// A model server on the network that sends its answer without end, or a byte now and then: each is given up, the
// first from its first megabytes, the second at its time-out, though it is never silent for long.
TEST(LocalAI, AnAnswerWithoutEndOrThatTricklesIsGivenUp) {
  const struct {
    const char* what;
    // At zero the timer fires on each turn of the event loop.
    int everyMs;          // between two pieces
    qsizetype pieceSize;  // bytes a piece
  } cases[] = {{"without end", 0, 1 << 20}, {"a byte now and then", 100, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    qint64 sent = 0;
    QElapsedTimer clock;
    QTimer pace;
    // Becomes null when the socket is deleted, which a later tick of the timer has to notice.
    QPointer<QTcpSocket> client;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
      client = server.nextPendingConnection();
      // Without a Content-Length the body lasts until the connection closes, and the JSON string
      // opened here is never closed, so the client cannot tell where the answer ends.
      client->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"response\":\"");
      // Bounded all the same, so that a client that waits for the end fails instead of hanging the test.
      const auto more = [&, piece = QByteArray(c.pieceSize, 'a')] {
        if (!client) return;
        if (sent >= (qint64{64} << 20) || clock.elapsed() > 10000) {
          client->disconnectFromHost();
          return;
        }
        // Writing stops while 4 MiB or more wait to be sent, so with pieces of 1 MiB the buffer
        // stays under 5 MiB even if the client no longer reads.
        if (client->bytesToWrite() < (4 << 20)) sent += client->write(piece);
      };
      QObject::connect(&pace, &QTimer::timeout, more);
      pace.start(c.everyMs);
    });
    const auto ai = LocalAI::make(QStringLiteral("http://127.0.0.1:") + QString::number(server.serverPort()),
                                  QStringLiteral("llava"));
    // Started before the call because the server's own bound of 10 seconds reads this clock as
    // well.
    clock.start();
    try {
      ai->describe("x", {}, 1500);
      ADD_FAILURE() << "an answer that never ends was taken";
    } catch (const LocalAIError& e) {  // the client's own stop: an answer read to its end would be unreadable
      EXPECT_FALSE(e.description().isEmpty());
    }
    EXPECT_LT(clock.elapsed(), 5000) << "given up at its time-out, not held by the server";
    pace.stop();
  }
}

// The server's address was checked to be on the local network; a redirect from it must not carry the picture, or
// the server's word on its models, to a host that check would have refused (here ::1, which is not on the list).
TEST(LocalAI, ARedirectToAnotherHostIsNotFollowed) {
  QTcpServer elsewhere;
  ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHostIPv6));
  int reached = 0;
  QObject::connect(&elsewhere, &QTcpServer::newConnection, [&] {
    ++reached;
    QTcpSocket* s = elsewhere.nextPendingConnection();
    // Both a description and a list of models, so that neither call can tell it from the server asked.
    QJsonObject answer =
        QJsonDocument::fromJson(reply(R"({"description":"Ailleurs.","mots_cles":["ailleurs"]})")).object();
    answer.insert("models", QJsonArray{QJsonObject{{"name", "llava:latest"}}});
    const QByteArray ok = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    // Sent on connection, without reading the request: merely reaching this server is already the
    // failure.
    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(ok.size()) +
             "\r\nConnection: close\r\n\r\n" + ok);
    s->disconnectFromHost();
  });
  const QByteArray target = "http://[::1]:" + QByteArray::number(elsewhere.serverPort());
  // 307 and 308 keep the method and the body, so following one would send the picture again; 303
  // turns the request into a GET, which would still bring back the other host's answer.
  for (const int code : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(code);
    reached = 0;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
      QTcpSocket* s = server.nextPendingConnection();
      QObject::connect(s, &QTcpSocket::readyRead, s, [s, code, target] {
        s->readAll();
        // The target is the same for both calls, even when check asked for the list of models,
        // which is why the other server puts both kinds of answer in one object.
        s->write("HTTP/1.1 " + QByteArray::number(code) + " Moved\r\nLocation: " + target +
                 "/api/generate\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
      });
    });
    const auto ai = LocalAI::make(QStringLiteral("http://127.0.0.1:") + QString::number(server.serverPort()),
                                  QStringLiteral("llava"));
    try {
      ai->describe("JPEGBYTES", {}, 3000);
      ADD_FAILURE() << "the other host's answer was taken as a description";
    } catch (const VantelError& e) {
      // The redirect is reported like any other status that is not a success: 301 gives "L'IA a
      // répondu 301".
      EXPECT_EQ(e.description(), QStringLiteral("L'IA a répondu ") + QString::number(code));
    }
    // The other host lists "llava:latest", so check would return no value had it followed the
    // redirect.
    EXPECT_TRUE(ai->check().has_value()) << "another host's list of models";
    EXPECT_EQ(reached, 0) << "the request went on to " << target.constData();
  }
}

TEST(VisionModels, TheUsersChoiceOrTheFirstImageModel) {
  struct Case {
    QStringList installed;
    const char* preferred;
    std::optional<QString> chosen;
  };
  // The part before the colon must match whole: "llava" passes over "llava-phi3:latest" and takes
  // "llava:13b". A preference with a tag needs that exact tag, and one that is not installed gives
  // nothing instead of another model. A blank preference takes the first image model whatever its
  // case, here after "mistral:7b", and returns the name as installed.
  for (const Case& c :
       {Case{{"llava-phi3:latest", "llava:13b"}, "llava", QStringLiteral("llava:13b")},
        Case{{"llava:13b-q4", "llava:13b"}, "llava:13b", QStringLiteral("llava:13b")},
        Case{{"llava:13b-q4"}, "llava:13b", std::nullopt}, Case{{"llava:7b"}, "moondream", std::nullopt},
        Case{{"mistral:7b", "Moondream:latest", "llava:7b"}, "  ", QStringLiteral("Moondream:latest")},
        Case{{}, "", std::nullopt}})
    EXPECT_EQ(VisionModels::pick(c.installed, QString::fromUtf8(c.preferred)), c.chosen) << c.preferred;
}

}  // namespace
