// Malformed traffic at the team directory's listener for a long while: requests per second, peak memory, and
// whether it is still answering at the end; then floods of connections that never ask anything, during which a
// member pulls from an address of its own: its answer rate. Usage: bench_team_directory_fuzz [requests] [clients]
// [flood seconds]

#include "core/team/team_home_listener.h"
#include "core/team/tests/team_home_listener_fuzz.h"
#include "tests/support/loopback_flood.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int clients = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
  const int floodSeconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;

  QTemporaryDir dir;
  TeamHomeServer server(dir.path());
  TeamHomeListener::Limits limits;
  limits.handshakeMs = 2000;
  limits.readMs = 2000;
  TeamHomeListener listener(server, dir.path(), limits);
  const quint16 port = listener.start(0);
  const QByteArray token(44, 'a');
  listener_client::exchange(port, listener.pin(),
                            listener_client::request("POST", "/v1/equipes",
                                                     "{\"code\":\"" + server.newInstallCode().toUtf8() +
                                                         "\",\"ordinateur\":\"ADMIN-0001\",\"jeton\":\"" + token +
                                                         "\"}"));

  std::atomic<int> answered = 0;
  QElapsedTimer clock;
  clock.start();
  std::vector<std::unique_ptr<QThread>> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back(QThread::create([&, c] {
      std::mt19937_64 rng(quint64(c) + 1);
      listener_fuzz::Tally tally;
      for (int i = c; i < total; i += clients) listener_fuzz::one(rng, port, listener.pin(), token, tally);
      answered += tally.answered;
    }));
    threads.back()->start();
  }
  for (auto& t : threads) t->wait();
  const double seconds = double(clock.elapsed()) / 1000.0;

  const bool alive =
      listener.isAlive() &&
      listener_client::exchange(port, listener.pin(), listener_client::request("GET", "/v1/etat")).answered;
  // Floods as shipped (the listener's own limits), the member's pulls one after the other meanwhile.
  TeamHomeListener shipped(server, dir.path());
  const quint16 floodPort = shipped.start(0);
  // A team of its own, made from the member's address: the fuzzing spent 127.0.0.1's and the token's budgets.
  const QHostAddress member(QStringLiteral("127.0.0.2"));
  const QByteArray memberToken(44, 'm');
  listener_client::exchange(floodPort, shipped.pin(),
                            listener_client::request("POST", "/v1/equipes",
                                                     "{\"code\":\"" + server.newInstallCode().toUtf8() +
                                                         "\",\"ordinateur\":\"MEMBRE-0001\",\"jeton\":\"" +
                                                         memberToken + "\"}"),
                            5000, member);
  const QByteArray pull =
      listener_client::request("GET", "/v1/changements?depuis=0", {}, "authorization: Bearer " + memberToken + "\r\n");
  const struct {
    const char* name;
    int first, addresses, held;
  } floods[] = {{"80 connexions muettes ou TLS lent d'une adresse", 3, 1, 80},
                {"160 connexions muettes ou TLS lent de 20 adresses", 10, 20, 8}};
  for (const auto& f : floods) {
    loopback_flood::Flood flood(floodPort, loopback_flood::addresses(f.first, f.addresses), f.held);
    QThread::msleep(1000);
    int asked = 0, ok = 0;
    qint64 slowest = 0;
    QElapsedTimer during;
    during.start();
    while (during.elapsed() < qint64(floodSeconds) * 1000) {
      QElapsedTimer one;
      one.start();
      ++asked;
      if (listener_client::exchange(floodPort, shipped.pin(), pull, 10000, member).status == 200) ++ok;
      slowest = std::max(slowest, one.elapsed());
      QThread::msleep(250);
    }
    std::printf("%s (%d ouvertes en %d s) : le membre a eu %d réponses sur %d (%.0f %%), la plus lente en %lld ms\n",
                f.name, flood.opened(), floodSeconds, ok, asked, 100.0 * ok / std::max(1, asked), slowest);
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "%d requêtes malformées, %d clients : %.0f requêtes/s, %d réponses, plantages : 0, "
      "annuaire %s, mémoire maximale %.0f Mio\n",
      total, clients, double(total) / seconds, int(answered), alive ? "toujours à l'écoute" : "MUET",
      double(usage.ru_maxrss) / 1024.0);
  return alive ? 0 : 1;
}
