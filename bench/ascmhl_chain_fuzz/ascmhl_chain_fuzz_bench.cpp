// Hostile chain files of an "ascmhl" folder for a long while: chains per second, how many read, and round-trip
// failures (must be 0). Usage: bench_ascmhl_chain_fuzz [chains] [seed]

#include "core/copy/tests/ascmhl_chain_fuzz.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const qint64 total = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const quint64 seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  std::mt19937_64 rng(seed);
  ascmhl_chain_fuzz::Tally tally;
  QElapsedTimer clock;
  clock.start();
  while (tally.tried < total) ascmhl_chain_fuzz::one(rng, tally);
  const double seconds = double(clock.elapsed()) / 1000.0;
  std::printf("chaînes %lld, lues %lld, allers-retours faux %lld, %.0f chaînes/s\n", qint64(tally.tried),
              qint64(tally.read), qint64(tally.roundTripFailures), double(tally.tried) / seconds);
  return tally.roundTripFailures == 0 ? 0 : 1;
}
