// Malformed traffic at the team directory's listener for a long while: requests per second, peak memory, and
// whether it is still answering at the end. Usage: bench_team_directory_fuzz [requests] [clients]

#include "core/team/team_home_listener.h"
#include "core/team/tests/team_home_listener_fuzz.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int clients = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;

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
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "%d requêtes malformées, %d clients : %.0f requêtes/s, %d réponses, plantages : 0, "
      "annuaire %s, mémoire maximale %.0f Mio\n",
      total, clients, double(total) / seconds, int(answered), alive ? "toujours à l'écoute" : "MUET",
      double(usage.ru_maxrss) / 1024.0);
  return alive ? 0 : 1;
}
