// Hostile picture files read the way thumbnails are, for a long while: the files, the ones that gave a picture and
// the pictures larger than asked (must be 0); the slowest read and the peak memory. Usage: bench_image_fuzz [files]
// [seed]

#include "bench/bench_support.h"
#include "core/media/tests/image_fuzz.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

int main(int argc, char** argv) {
  const QString home = QString::fromStdString(BenchSupport::isolate("image-fuzz"));
  // The readers' own complaints about each damaged file would bury the one line of results.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QGuiApplication app(argc, argv);
  const qint64 total = argc > 1 ? std::atoll(argv[1]) : 100000;
  std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
  const QList<image_fuzz::Seed> all = image_fuzz::seeds(home);
  image_fuzz::Tally tally;
  QElapsedTimer clock;
  clock.start();
  while (tally.tried < total)
    if (!image_fuzz::one(rng, all, home, tally)) return 2;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("fichiers %lld, images %lld, trop grandes %lld, la plus lente %lld ms, mémoire %ld Mo, %.0f fichiers/s\n",
              tally.tried, tally.pictures, tally.oversized, tally.slowestMs, usage.ru_maxrss / 1024,
              double(tally.tried) * 1000.0 / double(std::max<qint64>(1, clock.elapsed())));
  QDir(home).removeRecursively();
  return tally.oversized == 0 ? 0 : 1;
}
