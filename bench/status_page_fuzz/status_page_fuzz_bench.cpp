// Hostile traffic at the status page's real server for a long while: random bytes, huge heads, split and slow
// requests, wrong and missing keys, from several clients at once. Counts the requests, the answers that carried the
// reports without the right key (must be 0) and whether the server still answers at the end. Then, with the
// shipped limits, floods during which a phone with the key asks every quarter second: silent connections from the
// Wi-Fi, and requests without the key through the tunnel (127.0.0.1); the phone's answer rate.
// Usage: bench_status_page_fuzz [requests] [clients] [flood seconds]

#include "app/root/app_model.h"
#include "app/status_page/status_page_server.h"
#include "bench/bench_support.h"
#include "tests/support/loopback_flood.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const QByteArray key = "abcdefghijkmnopqrstuvw";
const QByteArray secret = "[{\"mac\":\"SECRET-REPORT\"}]";

QByteArray exchange(quint16 port, const QList<QByteArray>& pieces, int pauseMs, int waitMs = 2000,
                    const QHostAddress& from = {}) {
  QTcpSocket socket;
  if (!from.isNull() && !socket.bind(from)) return {};
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(2000)) return {};
  for (const QByteArray& piece : pieces) {
    socket.write(piece);
    socket.flush();
    socket.waitForBytesWritten(500);
    if (pauseMs) QThread::msleep(pauseMs);
  }
  QByteArray answer;
  while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(waitMs))
    answer += socket.readAll();
  return answer + socket.readAll();
}

struct Tally {
  std::atomic<qint64> sent = 0, answered = 0, leaked = 0, withKey = 0, withKeyOk = 0;
};

void client(quint64 seed, int count, quint16 port, Tally& tally) {
  std::mt19937_64 rng(seed);
  for (int i = 0; i < count; ++i) {
    QList<QByteArray> pieces;
    int pause = 0;
    int wait = 2000;
    bool keyed = false;
    switch (rng() % 8) {
      case 0: {  // noise, ended like a head half of the time; otherwise the server waits for the rest
        QByteArray b(qsizetype(rng() % 4096), Qt::Uninitialized);
        for (char& c : b) c = char(rng());
        if (rng() % 2) {
          b += "\r\n\r\n";
        } else {
          wait = 50;
        }
        pieces << b;
        break;
      }
      case 1:
        pieces << "GET /status.json?k=" + QByteArray(qsizetype(8000 + rng() % 4000), 'a') + " HTTP/1.1\r\n\r\n";
        break;
      case 2: {
        QByteArray wrong = key;
        wrong[qsizetype(rng() % quint64(wrong.size()))] = 'Z';
        pieces << "GET /status.json?k=" + wrong.left(11) << wrong.mid(11) + " HTTP/1.1\r\n\r\n";
        break;
      }
      case 3:
        pieces << "GET /status.json HTTP/1.1\r\nHost: x\r\n" + QByteArray(qsizetype(rng() % 9000), 'H') + "\r\n\r\n";
        break;
      case 4: {  // slow: a byte at a time, now and then; mostly a request cut in two pieces
        const QByteArray r = "GET /status.json?k=nope HTTP/1.1\r\n\r\n";
        if (rng() % 16 == 0) {
          for (qsizetype j = 0; j < 12; ++j) pieces << r.mid(j, 1);
          pause = 20;
          wait = 50;
        } else {
          const qsizetype cut = qsizetype(1 + rng() % quint64(r.size() - 1));
          pieces << r.left(cut) << r.mid(cut);
        }
        break;
      }
      case 5: pieces << "POST /status.json?k=" + key + " HTTP/1.1\r\n\r\n"; break;
      case 6: pieces << "GET /status.json?k=" + key + "%00 HTTP/1.1\r\n\r\n"; break;
      default:
        pieces << "GET /status.json?k=" + key + " HTTP/1.1\r\n\r\n";
        keyed = true;
        break;
    }
    const QByteArray answer = exchange(port, pieces, pause, wait);
    ++tally.sent;
    if (!answer.isEmpty()) ++tally.answered;
    if (keyed) {
      ++tally.withKey;
      if (answer.startsWith("HTTP/1.1 200") && answer.endsWith(secret)) ++tally.withKeyOk;
    } else if (answer.contains("SECRET-REPORT")) {
      ++tally.leaked;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  BenchSupport::isolate("status-page-fuzz");
  QGuiApplication app(argc, argv);
  const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int clients = argc > 2 ? std::max(1, std::atoi(argv[2])) : 12;
  const int floodSeconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;

  AppModel model;
  model.settingsModel().changeSettings([](AppSettings& s) {
    s.statusPagePort = 0;
    s.eventRole = StationRole::central;
  });
  EventRecord e;
  e.id = 1;
  e.project = QStringLiteral("P-Fuzz");
  e.workUUID = QStringLiteral("W");
  e.startedAt = QDateTime::currentDateTimeUtc();
  model.libraryModel().setEvent(e);
  StatusPageServer::Services services;
  services.statusJson = [] { return secret; };
  services.loadKey = [] { return std::optional<QString>(QString::fromLatin1(key)); };
  services.silentSeconds = 1.0;
  services.perMinute = 1 << 30;  // the parser, not the admissions, is what this measures
  StatusPageServer server(StatusPageServer::Parts{model.settingsModel(), model.libraryModel()}, std::move(services));
  server.apply();
  QElapsedTimer wait;
  wait.start();
  while ((!server.running() || server.key().isEmpty()) && wait.elapsed() < 10000) QGuiApplication::processEvents();
  if (!server.running()) {
    std::fprintf(stderr, "le serveur n'a pas démarré\n");
    return 1;
  }
  const quint16 port = server.boundPort();

  Tally tally;
  QElapsedTimer clock;
  clock.start();
  std::vector<std::unique_ptr<QThread>> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back(QThread::create(client, quint64(c + 1), total / clients, port, std::ref(tally)));
    threads.back()->start();
  }
  while (std::any_of(threads.begin(), threads.end(), [](const auto& t) { return t->isRunning(); }))
    QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
  const double seconds = double(clock.elapsed()) / 1000.0;
  const bool alive = exchange(port, {"GET /status.json?k=" + key + " HTTP/1.1\r\n\r\n"}, 0).endsWith(secret);
  std::printf(
      "requêtes %lld en %.1f s (%.0f/s), réponses %lld, données sans la clé %lld, avec la clé %lld/%lld, "
      "toujours en service : %s\n",
      qint64(tally.sent), seconds, double(tally.sent) / seconds, qint64(tally.answered), qint64(tally.leaked),
      qint64(tally.withKeyOk), qint64(tally.withKey), alive ? "oui" : "non");
  server.stop();

  // The shipped limits: 5 s of silence, 60 requests without the key a minute.
  StatusPageServer::Services shippedServices;
  shippedServices.statusJson = [] { return secret; };
  shippedServices.loadKey = [] { return std::optional<QString>(QString::fromLatin1(key)); };
  StatusPageServer shipped(StatusPageServer::Parts{model.settingsModel(), model.libraryModel()},
                           std::move(shippedServices));
  shipped.apply();
  wait.restart();
  while ((!shipped.running() || shipped.key().isEmpty()) && wait.elapsed() < 10000) QGuiApplication::processEvents();
  const quint16 page = shipped.boundPort();
  const auto phone = [&](const QHostAddress& from) {
    int asked = 0, ok = 0;
    qint64 slowest = 0;
    QElapsedTimer during;
    during.start();
    while (during.elapsed() < qint64(floodSeconds) * 1000) {
      ++asked;
      QElapsedTimer one;
      one.start();
      if (exchange(page, {"GET /status.json?k=" + key + " HTTP/1.1\r\n\r\n"}, 0, 3000, from).endsWith(secret)) ++ok;
      slowest = std::max(slowest, one.elapsed());
      QThread::msleep(250);
    }
    std::printf("  (la plus lente en %lld ms)\n", slowest);
    return std::pair{ok, asked};
  };
  const auto report = [](const char* name, std::pair<int, int> got) {
    std::printf("%s : le téléphone avec la clé a eu %d réponses sur %d (%.0f %%)\n", name, got.first, got.second,
                100.0 * got.first / std::max(1, got.second));
  };
  {
    loopback_flood::Flood flood(page, loopback_flood::addresses(3, 1), 16);
    QThread::msleep(500);
    report("16 connexions muettes d'une adresse du Wi-Fi", phone(QHostAddress(QStringLiteral("127.0.0.2"))));
  }
  {
    loopback_flood::Flood flood(page, loopback_flood::addresses(10, 8), 4);
    QThread::msleep(500);
    report("32 connexions muettes de 8 adresses du Wi-Fi", phone(QHostAddress(QStringLiteral("127.0.0.2"))));
  }
  {
    std::atomic<bool> stop = false;
    std::atomic<int> without = 0;
    std::unique_ptr<QThread> visitors(QThread::create([&] {
      while (!stop) {
        exchange(page, {"GET /status.json HTTP/1.1\r\n\r\n"}, 0, 1000);
        ++without;
      }
    }));
    visitors->start();
    report("par le tunnel, des visiteurs sans la clé sans arrêt", phone(QHostAddress(QStringLiteral("127.0.0.1"))));
    stop = true;
    visitors->wait();
    std::printf("  (%d requêtes sans la clé pendant ce temps)\n", int(without));
  }
  return tally.leaked == 0 && alive ? 0 : 1;
}
