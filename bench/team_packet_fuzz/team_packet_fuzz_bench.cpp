// Team packets damaged at random for a long while: packets per second, how many opened, and the texts the packet
// reader reads otherwise than the general JSON reader (must be 0). Usage: bench_team_packet_fuzz [packets] [seed]

#include "core/team/tests/team_packet_fuzz.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const qint64 total = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const quint64 seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  const TeamKey key = TeamKey::random();
  const QList<QByteArray> seeds = team_packet_fuzz::seeds(key);
  team_packet_fuzz::Tally tally;
  qint64 differ = 0;
  QElapsedTimer clock;
  clock.start();
  while (tally.tried < total) {
    if (const auto text = team_packet_fuzz::one(random, key, seeds, tally)) {
      if (differ++ < 5) std::printf("lu autrement : %s\n", text->constData());
    }
  }
  const double seconds = double(clock.elapsed()) / 1000.0;
  std::printf("paquets %lld, ouverts %lld, lus autrement %lld, %.0f paquets/s\n", qint64(tally.tried),
              qint64(tally.opened), differ, double(tally.tried) / seconds);
  return differ == 0 ? 0 : 1;
}
