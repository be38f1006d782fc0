// A termination signal during the copy of a card of 50,000 tiny photos (a folder on tmpfs) to two disks that are
// folders on tmpfs, through the application object, its window and its quit guard as main() builds them: the
// guard's question, asked offscreen, is answered by nobody and taken as a yes at its limit. Printed: how long after
// the signal the event loop ends, the windows and model are gone, and the keyring is idle, against the guard's limit.
// Usage: bench_large_card_quit [files]   (default 50000)
#include "bench/bench_app.h"
#include "bench/bench_support.h"
#include "app/entry/vantel_app.h"
#include "app/import/card_intake_controller.h"
#include "app/root/app_model.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/quit_guard.h"
#include "platform/fake_volume_source.h"
#include "platform/heap_tuning.h"
#include "platform/keychain.h"
#include "platform/memory_secret_store.h"
#include "platform/unix_signals.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using BenchApp::mountDisk;
using BenchApp::waitFor;

const QString projectName = QStringLiteral("P-2024-05_Grande");

void writeCard(const QString& root, int files) {
  for (int i = 0; i < files; ++i) {
    const QString folder = QStringLiteral("%1/DCIM/%2CANON").arg(root).arg(100 + i / 999);
    if (i % 999 == 0) QDir().mkpath(folder);
    QFile f(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i % 9999 + 1, 4, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(i) + " photo") <= 0) std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(100, std::atoi(argv[1])) : 50000;
  HeapTuning::keepLargeBlocks();
  UnixSignals::install();
  const std::string home = BenchSupport::isolate("large-card-quit");
  // The run's folder goes on every way out.
  struct Tidy {
    std::string home;
    ~Tidy() { QDir(QString::fromStdString(home)).removeRecursively(); }
  } tidy{home};
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vantel Studio Bench"));
  QCoreApplication::setOrganizationName(QStringLiteral("Vantel Studio Bench"));
  QTemporaryDir shm(QStringLiteral("/dev/shm/vantel-large-card-quit-XXXXXX"));
  if (!shm.isValid()) return 1;
  qputenv("VANTEL_MOUNT_ROOTS", shm.path().toUtf8());
  FakeVolumeSource fake;
  VolumeSource::install(&fake);
  Keychain::useStore(std::make_shared<MemorySecretStore>());
  mountDisk(fake, shm.path() + QStringLiteral("/Travail"), QStringLiteral("W-1"), QStringLiteral("Travail"));
  mountDisk(fake, shm.path() + QStringLiteral("/Sauvegarde"), QStringLiteral("B-1"), QStringLiteral("Sauvegarde"));
  QDir().mkpath(shm.path() + QStringLiteral("/Travail/") + projectName);
  const QString card = shm.path() + QStringLiteral("/CARTE");
  writeCard(card, files);
  std::printf("card: %d files\n", files);

  auto vantel = std::make_unique<VantelApp>();
  UnixSignals signals_;
  QObject::connect(&signals_, &UnixSignals::terminationRequested, vantel->window().quitGuard(), &QuitGuard::quit);
  vantel->window().show();
  AppModel& model = vantel->model();
  waitFor([] { return false; }, 1);
  model.changeSettings([](AppSettings& s) {
    s.workDisks = {{QStringLiteral("W-1"), QString()}};
    s.backupDisks = {{QStringLiteral("B-1"), QString()}};
  });
  waitFor([] { return false; }, 1);
  model.cardsModel().setSelectedProject(projectName);
  model.inspectCard(card, true);
  if (!waitFor([&] { return model.cardsModel().card() && !model.cardsModel().card()->probing; }, 1800)) return 1;
  model.cardsModel().setSelectedProject(projectName);
  if (!waitFor(
          [&] {
            const auto plan = model.intake().lastReview().plan;
            return plan && plan->copies.size() == files;
          },
          600))
    return 1;
  model.intake().startImport();
  const bool quarter = waitFor(
      [&] {
        const QList<ImportJob> jobs = model.importsModel().jobs();
        return !jobs.isEmpty() && jobs.last().progress &&
               jobs.last().progress->bytesDone * 4 >= jobs.last().progress->bytesTotal;
      },
      3600);
  if (!quarter) {
    std::fprintf(stderr, "the copy did not reach a quarter of the card\n");
    return 1;
  }
  std::printf("a quarter of the card copied: SIGTERM\n");
  std::fflush(stdout);
  QElapsedTimer clock;
  clock.start();
  ::kill(::getpid(), SIGTERM);
  const int code = app.exec();
  const double loopEnded = clock.elapsed() / 1e3;
  vantel.reset();
  const double closed = clock.elapsed() / 1e3;
  Keychain::waitUntilIdle(QuitGuard::secretsLimitMs);
  const double idle = clock.elapsed() / 1e3;
  const double limit = QuitGuard::answerLimitMs / 1e3;
  std::printf(
      "after the signal: event loop ended at %.2f s (code %d), windows and model gone at %.2f s, keyring idle at "
      "%.2f s; the guard's limit %.1f s: %.2f s beyond it (goal: at most 1 s: %s)\n",
      loopEnded, code, closed, idle, limit, idle - limit, idle - limit <= 1 ? "met" : "NOT MET");
  VolumeSource::install(nullptr);
  return 0;
}
