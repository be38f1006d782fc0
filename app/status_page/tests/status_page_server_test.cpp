#include "app/status_page/status_page_server.h"

#include "app/root/tests/model_fixture.h"
#include "core/status/status_page.h"
#include "tests/support/loopback_flood.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// The program's output (its standard output and error together); the listener runs on its own thread, so
// waiting here blocks nothing of it.
QByteArray run(const QString& program, const QStringList& args, bool withErrors = true) {
  QProcess p;
  p.setProcessChannelMode(withErrors ? QProcess::MergedChannels : QProcess::SeparateChannels);
  p.start(program, args);
  p.waitForFinished(20000);
  return p.readAll();
}

class StatusPageServerTest : public ModelTest {
 protected:
  // The background work settled, then the main thread's events for `ms` (the listener answers on its thread).
  static void settle(int ms = 0) {
    ModelTest::settle();
    QElapsedTimer t;
    t.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (t.elapsed() < ms);
  }

  StatusPageServer& server(AppModel& m) {
    StatusPageServer::Services services;
    services.statusJson = [] { return QByteArrayLiteral("[{\"mac\":\"Régie\"}]"); };
    services.hostName = [] { return QStringLiteral("regie.local"); };
    services.loadKey = [] { return std::optional<QString>(QStringLiteral("abcdefghijkmnopqrstuvw")); };
    services.storeKey = [this](const QString& k) { stored_ = k; };
    services.silentSeconds = 0.5;
    server_ = std::make_unique<StatusPageServer>(StatusPageServer::Parts{m.settingsModel(), m.libraryModel()},
                                                 std::move(services));
    return *server_;
  }

  void runEvent(AppModel& m, StationRole role) {
    m.settingsModel().changeSettings([&](AppSettings& s) {
      s.statusPagePort = 0;  // the system chooses
      s.eventRole = role;
    });
    runningEvent(m);
  }

  bool waitRunning(StatusPageServer& s) {
    for (int i = 0; i < 200 && (!s.running() || s.key().isEmpty()); ++i) settle(10);
    return s.running() && !s.key().isEmpty();
  }

  // A keyed phone 50 ms away while `count` silent connections from as many Wi-Fi addresses reconnect at once.
  static void farPhoneUnderReconnectingFlood(StatusPageServer& s, int count) {
    const QHostAddress phone(QStringLiteral("127.0.5.250"));
    {
      loopback_flood::Reconnecting flood(QHostAddress::LocalHost, s.boundPort(), count,
                                         [](int i) { return QHostAddress(QStringLiteral("127.0.5.%1").arg(i + 1)); });
      QThread::msleep(2000);
      ASSERT_GE(flood.opened(), std::min(count, StatusPageServer::places)) << count;
      int answered = 0;
      for (int i = 0; i < 20; ++i)
        if (exchange(s.boundPort(), {{}, "GET /status.json?k=abcdefghijkmnopqrstuvw HTTP/1.1\r\n\r\n"}, 50, phone)
                .startsWith("HTTP/1.1 200"))
          ++answered;
      EXPECT_GE(answered, 19) << count << " connections, " << flood.opened() << " opened";
    }
  }

  // One exchange on a raw socket: the request written in pieces, what came back before the server closed.
  static QByteArray exchange(quint16 port, const QList<QByteArray>& pieces, int pauseMs = 0,
                             const QHostAddress& from = {}) {
    QTcpSocket socket;
    if (!from.isNull() && !socket.bind(from)) return "no address";
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000)) return "no connection";
    for (const QByteArray& piece : pieces) {
      socket.write(piece);
      socket.flush();
      if (pauseMs) QThread::msleep(pauseMs);
    }
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
      answer += socket.readAll();
    answer += socket.readAll();
    return answer;
  }

  std::unique_ptr<StatusPageServer> server_;
  QString stored_;
};

TEST_F(StatusPageServerTest, RunsDuringAnEventExceptOnAnEditingStation) {
  AppModel& m = start();
  StatusPageServer& s = server(m);
  s.apply();
  settle(50);
  EXPECT_FALSE(s.running());  // no event

  runEvent(m, StationRole::monteur);
  s.apply();
  settle(50);
  EXPECT_FALSE(s.running());

  m.settingsModel().changeSettings([](AppSettings& st) { st.eventRole = StationRole::central; });
  s.apply();
  ASSERT_TRUE(waitRunning(s));
  EXPECT_GT(s.boundPort(), 0);
  // The address carries the port bound, not the stored 0.
  EXPECT_EQ(s.url(), QStringLiteral("http://regie.local:") + QString::number(s.boundPort()) +
                         QStringLiteral("/?k=abcdefghijkmnopqrstuvw"));
  m.libraryModel().setEvent(std::nullopt);
  s.apply();
  settle(50);
  EXPECT_FALSE(s.running());
}

// The role becomes editing station, or the event ends, while the listener is still binding: the page stops,
// and starts again at the next event, instead of standing as running on a port nobody listens to.
TEST_F(StatusPageServerTest, AStopWhileTheListenerBindsLeavesItStoppedAndFreeToStartAgain) {
  AppModel& m = start();
  runEvent(m, StationRole::central);
  StatusPageServer& s = server(m);
  s.apply();
  m.settingsModel().changeSettings([](AppSettings& st) { st.eventRole = StationRole::monteur; });
  s.apply();
  settle(100);
  EXPECT_FALSE(s.running());
  EXPECT_EQ(s.boundPort(), 0);

  m.settingsModel().changeSettings([](AppSettings& st) { st.eventRole = StationRole::central; });
  s.apply();
  ASSERT_TRUE(waitRunning(s));
  ASSERT_GT(s.boundPort(), 0);
  EXPECT_TRUE(exchange(s.boundPort(), {"GET /status.json?k=abcdefghijkmnopqrstuvw HTTP/1.1\r\n\r\n"})
                  .startsWith("HTTP/1.1 200"));
}

TEST_F(StatusPageServerTest, AnswersCurlAndRawRequestsAsThePageSays) {
  AppModel& m = start();
  runEvent(m, StationRole::central);
  StatusPageServer& s = server(m);
  s.apply();
  ASSERT_TRUE(waitRunning(s));
  const QString base = QStringLiteral("http://127.0.0.1:") + QString::number(s.boundPort());

  auto curl = [&](const QStringList& args) {
    // curl runs off this thread's event loop: the listener has its own thread.
    return run(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("-i")} + args);
  };
  const QByteArray page = curl({base + QStringLiteral("/?k=abcdefghijkmnopqrstuvw")});
  EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "))
      << page.left(200).constData();
  for (const char* header : {"Cache-Control: no-store\r\n", "X-Content-Type-Options: nosniff\r\n",
                             "Referrer-Policy: no-referrer\r\n", "X-Frame-Options: DENY\r\n", "Connection: close\r\n"})
    EXPECT_TRUE(page.contains(header)) << header;
  const QByteArray json = curl({base + QStringLiteral("/status.json?k=abcdefghijkmnopqrstuvw")});
  EXPECT_TRUE(json.endsWith("[{\"mac\":\"Régie\"}]"));
  const QByteArray noKey = curl({base + QStringLiteral("/status.json")});
  EXPECT_TRUE(noKey.startsWith("HTTP/1.1 403 Forbidden")) << noKey.constData();
  EXPECT_TRUE(noKey.endsWith("Code de suivi manquant ou périmé. Scanne à nouveau le QR code dans Vantel."));
  const QByteArray post =
      curl({QStringLiteral("-X"), QStringLiteral("POST"), base + QStringLiteral("/?k=abcdefghijkmnopqrstuvw")});
  EXPECT_TRUE(post.startsWith("HTTP/1.1 405 Method Not Allowed")) << post.constData();

  // A request split across two segments is one request.
  const QByteArray split =
      exchange(s.boundPort(), {"GET /status.json?k=abcdefgh", "ijkmnopqrstuvw HTTP/1.1\r\n\r\n"}, 100);
  EXPECT_TRUE(split.startsWith("HTTP/1.1 200 OK")) << split.constData();
  // Not UTF-8: an invalid request.
  EXPECT_TRUE(exchange(s.boundPort(), {"GET /\xff HTTP/1.1\r\n\r\n"}).startsWith("HTTP/1.1 400 Bad Request"));
  // A silent client is dropped without an answer.
  EXPECT_EQ(exchange(s.boundPort(), {}), QByteArray());

  // A new key: the old one is refused at once, the address carries the new one.
  const qint64 version = m.settings().statusPageKeyVersion;
  s.newKey();
  EXPECT_NE(s.key(), QStringLiteral("abcdefghijkmnopqrstuvw"));
  EXPECT_TRUE(s.url().endsWith(s.key()));
  EXPECT_EQ(m.settings().statusPageKeyVersion, version + 1);
  EXPECT_TRUE(curl({base + QStringLiteral("/?k=abcdefghijkmnopqrstuvw")}).startsWith("HTTP/1.1 403"));
  settle(50);
  EXPECT_EQ(stored_, s.key());
}

TEST_F(StatusPageServerTest, AdmissionsAreLimitedAndSilentClientsGiveUpTheirPlace) {
  AppModel& m = start();
  runEvent(m, StationRole::central);
  StatusPageServer& s = server(m);
  s.apply();
  ASSERT_TRUE(waitRunning(s));
  // Silent clients through the tunnel hold every place: a newcomer takes the oldest one's and is answered.
  std::vector<std::unique_ptr<QTcpSocket>> silent;
  for (int i = 0; i < StatusPageServer::places; ++i) {
    silent.push_back(std::make_unique<QTcpSocket>());
    silent.back()->connectToHost(QHostAddress::LocalHost, s.boundPort());
    ASSERT_TRUE(silent.back()->waitForConnected(2000));
  }
  QThread::msleep(100);
  EXPECT_TRUE(exchange(s.boundPort(), {"GET /?k=abcdefghijkmnopqrstuvw HTTP/1.1\r\n\r\n"}).startsWith("HTTP/1.1 200"));
  silent.front()->waitForReadyRead(200);
  EXPECT_NE(silent.front()->state(), QAbstractSocket::ConnectedState);
  silent.clear();
  // 60 requests without the key a minute from one address; the 61st is closed without an answer.
  int answered = 0;
  for (int i = 0; i < 70; ++i)
    if (!exchange(s.boundPort(), {"GET /?k=x HTTP/1.1\r\n\r\n"}).isEmpty()) ++answered;
  EXPECT_EQ(answered, 60);
}

// Every outside visitor comes through the tunnel from 127.0.0.1: those without the key use up their minute, the
// phones with it are still answered.
TEST_F(StatusPageServerTest, ThroughTheTunnelTheKeyIsAnsweredWhateverTheOthersAsk) {
  AppModel& m = start();
  runEvent(m, StationRole::central);
  StatusPageServer& s = server(m);
  s.apply();
  ASSERT_TRUE(waitRunning(s));
  int refused = 0;
  for (int i = 0; i < 80; ++i)
    if (exchange(s.boundPort(), {"GET /status.json HTTP/1.1\r\n\r\n"}).isEmpty()) ++refused;
  EXPECT_EQ(refused, 20);
  for (int i = 0; i < 5; ++i) {
    const QByteArray keyed = exchange(s.boundPort(), {"GET /status.json?k=abcdefghijkmnopqrstuvw HTTP/1.1\r\n\r\n"});
    EXPECT_TRUE(keyed.startsWith("HTTP/1.1 200")) << i;
    EXPECT_TRUE(keyed.endsWith("[{\"mac\":\"Régie\"}]")) << i;
  }
}

// A guest on the shoot's Wi-Fi holds silent connections, from one address and from several: the phone with the
// key gets every answer.
TEST_F(StatusPageServerTest, SilentConnectionsOnTheWifiNeverFillThePage) {
  AppModel& m = start();
  runEvent(m, StationRole::central);
  StatusPageServer& s = server(m);
  s.services().silentSeconds = 5.0;  // as shipped: the silent ones are not dropped by time
  s.apply();
  ASSERT_TRUE(waitRunning(s));
  const QHostAddress phone(QStringLiteral("127.0.0.2"));
  constexpr int places = StatusPageServer::places;
  const struct {
    const char* name;
    int firstAddress, addresses, held;
  } floods[] = {{"every place from one address", 3, 1, places},
                {"twice the places from 8 addresses", 10, 8, places / 4}};
  for (const auto& f : floods) {
    loopback_flood::Flood flood(s.boundPort(), loopback_flood::addresses(f.firstAddress, f.addresses), f.held);
    for (int i = 0; i < 300 && flood.opened() < places; ++i) QThread::msleep(10);
    ASSERT_GE(flood.opened(), places) << f.name;
    // Past the grace of the flood's first connections: until then none may be replaced.
    QThread::msleep(2000);
    int answered = 0;
    constexpr int asked = 10;
    for (int i = 0; i < asked; ++i) {
      if (exchange(s.boundPort(), {"GET /status.json?k=abcdefghijkmnopqrstuvw HTTP/1.1\r\n\r\n"}, 0, phone)
              .startsWith("HTTP/1.1 200"))
        ++answered;
      QThread::msleep(50);
    }
    EXPECT_EQ(answered, asked) << f.name;
  }
}

// Guests on the Wi-Fi whose silent connections come back as soon as they are dropped, each from an address of
// its own, while a phone 50 ms away asks with the key 20 times: at least 19 answers, with a few more connections
// than places and with many more.
TEST_F(StatusPageServerTest, AFarPhoneIsAnsweredWhileSilentConnectionsReconnect) {
  AppModel& m = start();
  runEvent(m, StationRole::central);
  StatusPageServer& s = server(m);
  s.apply();
  ASSERT_TRUE(waitRunning(s));
  for (const int count : {18, StatusPageServer::places + 2}) farPhoneUnderReconnectingFlood(s, count);
}

// 200 of them: refused while every place was young, the phone was once remembered like them and locked out.
TEST_F(StatusPageServerTest, AFarPhoneIsAnsweredWhileTwoHundredSilentConnectionsReconnect) {
  AppModel& m = start();
  runEvent(m, StationRole::central);
  StatusPageServer& s = server(m);
  s.apply();
  ASSERT_TRUE(waitRunning(s));
  farPhoneUnderReconnectingFlood(s, 200);
}

TEST_F(StatusPageServerTest, APortInUseIsSaid) {
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
  AppModel& m = start();
  runEvent(m, StationRole::seul);
  m.settingsModel().changeSettings([&](AppSettings& st) { st.statusPagePort = other.serverPort(); });
  StatusPageServer& s = server(m);
  s.apply();
  for (int i = 0; i < 100 && !s.problem(); ++i) settle(10);
  ASSERT_TRUE(s.problem());
  EXPECT_TRUE(s.problem()->startsWith(QStringLiteral("Page indisponible (")));
  EXPECT_TRUE(s.problem()->endsWith(QStringLiteral(") : un autre logiciel utilise peut-être ce port.")));
  EXPECT_FALSE(s.running());
}

TEST_F(StatusPageServerTest, TheQrCodeReadsBackAsTheAddress) {
  QTemporaryDir dir;
  const QString text = QStringLiteral("http://regie.local:8766/?k=abcdefghijkmnopqrstuvw");
  const QImage image = StatusPageServer::qr(text);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), image.height());
  EXPECT_EQ(image.width() % 8, 0);
  const QString file = dir.filePath(QStringLiteral("qr.png"));
  ASSERT_TRUE(image.save(file));
  EXPECT_EQ(run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file}, false).trimmed(),
            text.toUtf8());
}

// Hostile traffic: random bytes, huge heads, split requests, wrong keys. Nothing crashes and no answer carries
// data without the key.
TEST_F(StatusPageServerTest, HostileRequestsNeverGetDataWithoutTheKey) {
  AppModel& m = start();
  runEvent(m, StationRole::central);
  StatusPageServer& s = server(m);
  s.services().silentSeconds = 0.3;
  s.apply();
  ASSERT_TRUE(waitRunning(s));
  std::mt19937_64 rng(7);
  int withData = 0, total = 0;
  for (int i = 0; i < 55; ++i) {  // under the admissions of one minute
    QList<QByteArray> pieces;
    switch (i % 5) {
      case 0: {
        QByteArray b(qsizetype(rng() % 2000), Qt::Uninitialized);
        for (char& c : b) c = char(rng());
        pieces << b;
        break;
      }
      case 1: pieces << "GET /status.json?k=" + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n"; break;
      case 2:
        pieces << "GET /status.json?k=abcdefghijkmnopqrstuvx HTTP/1.1\r\n"
               << "Host: x\r\n\r\n";
        break;
      case 3: pieces << "GET /status.json HTTP/1.1\r\n" + QByteArray(8000, 'H') + "\r\n\r\n"; break;
      default: pieces << "GET /status.json?k=%00 HTTP/1.1\r\n\r\n"; break;
    }
    const QByteArray answer = exchange(s.boundPort(), pieces);
    ++total;
    if (answer.startsWith("HTTP/1.1 200")) ++withData;
  }
  EXPECT_EQ(total, 55);
  EXPECT_EQ(withData, 0);
  EXPECT_TRUE(s.running());
}

}  // namespace
