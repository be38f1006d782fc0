// The memory of the application's model and import screen through the import of a card of 50,000 tiny photos
// (a folder on tmpfs, as a card reader would show it) to two disks that are folders on tmpfs: its inspection and
// probing, its plan, its copy and its reports. A thread reads the process's resident size every 20 ms; the peak
// of each step and the kernel's high-water mark are printed, with the bytes per file.
// With "stop", the model and screen are closed once a quarter of the card is copied, as quitting does, and the time
// they take to go is printed: what a termination request waits for after the quit guard lets it through.
// Usage: bench_large_card [files] [stop]   (default 50000)
#include "bench/bench_app.h"
#include "bench/bench_support.h"
#include "app/import/card_intake_controller.h"
#include "app/root/app_import_services.h"
#include "app/root/app_model.h"
#include "app/screens/import/import_view.h"
#include "platform/fake_volume_source.h"
#include "platform/heap_tuning.h"
#include "platform/keychain.h"
#include "platform/memory_secret_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using BenchApp::mountDisk;
using BenchApp::waitFor;

const QString projectName = QStringLiteral("P-2024-05_Grande");

// Resident and high-water sizes in kB, from the kernel.
std::pair<long, long> residentKB() {
  QFile status(QStringLiteral("/proc/self/status"));
  long rss = 0, hwm = 0;
  if (!status.open(QIODevice::ReadOnly)) return {0, 0};
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) rss = line.mid(6).trimmed().split(' ').value(0).toLong();
    if (line.startsWith("VmHWM:")) hwm = line.mid(6).trimmed().split(' ').value(0).toLong();
  }
  return {rss, hwm};
}

// What the resident size is made of, in kB: anonymous pages and pages of mapped files, from the kernel; what the
// allocator holds from the system and how much of it lies free.
struct Makeup {
  long anon = 0, file = 0, heapHeld = 0, heapFree = 0;
};

Makeup makeupNow() {
  Makeup m;
  QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
  if (rollup.open(QIODevice::ReadOnly))
    for (const QByteArray& line : rollup.readAll().split('\n')) {
      const long kB = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
      if (line.startsWith("Anonymous:")) m.anon = kB;
      if (line.startsWith("Rss:")) m.file = kB;
    }
  m.file -= m.anon;
  const struct mallinfo2 info = mallinfo2();
  m.heapHeld = long((info.arena + info.hblkhd) / 1024);
  m.heapFree = long(info.fordblks / 1024);
  return m;
}

struct Sampler {
  static constexpr int steps = 5;
  const char* names[steps] = {"start", "inspection and probing", "plan", "copy", "reports and end"};
  std::atomic<int> step{0};
  std::atomic<long> peak[steps] = {};
  std::atomic<long> heap[steps] = {};  // bytes malloc handed out and not freed, in kB
  Makeup atPeak[steps];                // written by the sampler's thread alone, read once it has stopped
  std::atomic<bool> done{false};
  std::thread thread{[this] {
    while (!done) {
      const int now = step.load();
      const long rss = residentKB().first;
      std::atomic<long>& p = peak[now];
      if (rss > p) {
        p = rss;
        atPeak[now] = makeupNow();
      }
      const struct mallinfo2 m = mallinfo2();
      const long used = long((m.uordblks + m.hblkhd) / 1024);
      std::atomic<long>& h = heap[now];
      if (used > h) h = used;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }};
  ~Sampler() {
    done = true;
    if (thread.joinable()) thread.join();
  }
};

void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Folders of 999 photos, as a camera makes them; each file a few bytes of its own.
void writeCard(const QString& root, int files) {
  for (int i = 0; i < files; ++i) {
    const QString folder = QStringLiteral("%1/DCIM/%2CANON").arg(root).arg(100 + i / 999);
    if (i % 999 == 0) QDir().mkpath(folder);
    QFile f(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i % 9999 + 1, 4, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(i) + " photo") <= 0) {
      std::fprintf(stderr, "cannot write the card\n");
      std::exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(100, std::atoi(argv[1])) : 50000;
  const bool stopMidway = argc > 2 && std::string(argv[2]) == "stop";
  HeapTuning::keepLargeBlocks();  // as the application's start does
  const std::string home = BenchSupport::isolate("large-card");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vantel Studio Bench"));
  QCoreApplication::setOrganizationName(QStringLiteral("Vantel Studio Bench"));
  // The card and the disks on tmpfs: the copy is bound by the application, not by a disk.
  QTemporaryDir shm(QStringLiteral("/dev/shm/vantel-large-card-XXXXXX"));
  if (!shm.isValid()) return 1;
  qputenv("VANTEL_MOUNT_ROOTS", shm.path().toUtf8());
  FakeVolumeSource fake;
  VolumeSource::install(&fake);
  Keychain::useStore(std::make_shared<MemorySecretStore>());
  const VolumeIdentity work =
      mountDisk(fake, shm.path() + QStringLiteral("/Travail"), QStringLiteral("W-1"), QStringLiteral("Travail"));
  mountDisk(fake, shm.path() + QStringLiteral("/Sauvegarde"), QStringLiteral("B-1"), QStringLiteral("Sauvegarde"));
  QDir().mkpath(*work.rootPath + QLatin1Char('/') + projectName);
  const QString card = shm.path() + QStringLiteral("/CARTE");
  writeCard(card, files);
  std::printf("card: %d files\n", files);

  Sampler sampler;
  QElapsedTimer closing;
  const int result = [&]() -> int {
    AppModel model;
    pump(500);
    QThreadPool::globalInstance()->waitForDone();
    pump(200);
    model.changeSettings([](AppSettings& s) {
      s.workDisks = {{QStringLiteral("W-1"), QString()}};
      s.backupDisks = {{QStringLiteral("B-1"), QString()}};
      s.writeReport = true;
      s.officialReport = true;
    });
    AppImportServices services(model);
    ImportView view({model.settingsModel(), model.cardsModel(), model.projectsModel(), model.libraryModel(),
                     model.disksModel(), model.importsModel(), model.intake()},
                    services);
    view.resize(1200, 900);
    view.show();
    pump(500);
    QThreadPool::globalInstance()->waitForDone();
    pump(500);
    std::printf("disks seen: %d\n", int(model.volumes().size()));
    const long before = residentKB().first;

    QElapsedTimer clock;
    clock.start();
    sampler.step = 1;
    model.cardsModel().setSelectedProject(projectName);
    model.inspectCard(card, true);
    if (!waitFor([&] { return model.cardsModel().card() && !model.cardsModel().card()->probing; }, 1800)) {
      std::fprintf(stderr, "the card was not read\n");
      return 1;
    }
    const double inspected = clock.elapsed() / 1e3;
    std::printf("card read in %.1f s\n", inspected);
    std::fflush(stdout);
    sampler.step = 2;
    model.cardsModel().setSelectedProject(projectName);
    const auto planned = [&] {
      const auto plan = model.intake().lastReview().plan;
      return plan && plan->copies.size() == files;
    };
    if (!waitFor(planned, 600)) {
      std::fprintf(stderr, "no plan of the whole card\n");
      return 1;
    }
    const double plannedAt = clock.elapsed() / 1e3;
    sampler.step = 3;
    const int mainPlans = CardIntakeController::plansOnMainThread();
    // How long the main thread goes without answering, from the press until the copy runs: a tick every 10 ms.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    sinceTick.start();
    ticks.start(10);
    model.intake().startImport();
    std::printf("plans made on the main thread by the import's start: %d\n",
                CardIntakeController::plansOnMainThread() - mainPlans);
    const auto jobStep = [&]() -> std::optional<ImportJob::Step> {
      const QList<ImportJob> jobs = model.importsModel().jobs();
      if (jobs.isEmpty()) return std::nullopt;
      return jobs.last().step;
    };
    if (!waitFor([&] { return jobStep() && *jobStep() != ImportJob::Step::waiting; }, 60)) {
      std::fprintf(stderr, "the import did not start: %s (%d jobs)\n",
                   qPrintable(model.intake().lastReview().blockers.join(QStringLiteral(" / "))),
                   int(model.importsModel().jobs().size()));
      return 1;
    }
    ticks.stop();
    longestStall = std::max(longestStall, sinceTick.elapsed());
    std::printf("the main thread answered within %lld ms at every moment from the press to the copy's start\n",
                static_cast<long long>(longestStall));
    if (stopMidway) {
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
      std::printf("a quarter copied at %.1f s: the model and screen close\n", clock.elapsed() / 1e3);
      std::fflush(stdout);
      closing.start();
      return 0;
    }
    if (!waitFor(
            [&] {
              const auto s = jobStep();
              if (s && *s == ImportJob::Step::verifying) sampler.step = 4;
              return s && (*s == ImportJob::Step::done || *s == ImportJob::Step::failed);
            },
            3600)) {
      std::fprintf(stderr, "the import did not end\n");
      return 1;
    }
    sampler.step = 4;
    const double copied = clock.elapsed() / 1e3;
    pump(3000);
    QThreadPool::globalInstance()->waitForDone();
    pump(500);
    const int result = *jobStep() == ImportJob::Step::done ? 0 : 1;
    std::printf("card read in %.1f s, planned at %.1f s, copied at %.1f s: %s\n", inspected, plannedAt, copied,
                result ? "FAILED" : "done");
    const auto [rss, hwm] = residentKB();
    std::printf("resident before the card: %ld MB; now %ld MB; high-water mark %ld MB (goal: under 300 MB: %s)\n",
                before / 1024, rss / 1024, hwm / 1024, hwm < 300 * 1024 ? "met" : "NOT MET");
    for (int s = 1; s < Sampler::steps; ++s)
      std::printf(
          "  peak during %-24s %6ld MB resident, %6ld MB in use by malloc  (%.1f kB per file above the start)\n",
          sampler.names[s], sampler.peak[s].load() / 1024, sampler.heap[s].load() / 1024,
          double(sampler.peak[s].load() - before) / files);
    sampler.done = true;
    sampler.thread.join();
    for (int s = 1; s < Sampler::steps; ++s) {
      const Makeup& m = sampler.atPeak[s];
      std::printf("  at that peak, %-20s %6ld MB anonymous, %6ld MB of files; malloc holds %ld MB, %ld MB of it free\n",
                  sampler.names[s], m.anon / 1024, m.file / 1024, m.heapHeld / 1024, m.heapFree / 1024);
    }
    return result;
  }();
  if (closing.isValid())
    std::printf("model and screen closed %.2f s after the quarter of the copy\n", closing.elapsed() / 1e3);
  pump(200);
  VolumeSource::install(nullptr);
  QDir(QString::fromStdString(home)).removeRecursively();
  return result;
}
