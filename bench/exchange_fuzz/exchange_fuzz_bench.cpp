// Hostile exchange files (status, station, manifest, receipt) for a long while: files per second, how many read,
// and round-trip failures (must be 0). Usage: bench_exchange_fuzz [files] [seed]

#include "core/events/tests/exchange_fuzz.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const qint64 total = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const quint64 seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  std::mt19937_64 rng(seed);
  exchange_fuzz::Tally tally;
  QElapsedTimer clock;
  clock.start();
  while (tally.tried < total) exchange_fuzz::one(rng, tally);
  const double seconds = double(clock.elapsed()) / 1000.0;
  std::printf("fichiers %lld, lus %lld, allers-retours faux %lld, %.0f fichiers/s\n", qint64(tally.tried),
              qint64(tally.decoded), qint64(tally.roundTripFailures), double(tally.tried) / seconds);
  return tally.roundTripFailures == 0 ? 0 : 1;
}
