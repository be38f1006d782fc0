// The window during an import: the application's model and import screen show the card of 4,000 raw photos with
// one sidecar each (the planning benchmark's card) for a project of 50,000 files on the work disk, while a running
// import reports its progress every 10 ms, the card's name is typed, the disk count changes, and every second the
// caches' clock moves on a minute, so that the project folder is walked and the disks looked at again. A 5 ms timer
// on the main thread records the largest gap between two of its ticks: what the user would feel as a frozen window.
// Then the application's own plan of that card (its inputs read from the model, the disks looked at as the window
// does) is timed without and with renaming; bench_plan_speed breaks the planning down by step.
#include "bench/bench_app.h"
#include "bench/bench_support.h"
#include "app/import/card_intake_controller.h"
#include "app/screens/import/import_view.h"
#include "app/root/app_import_services.h"
#include "app/root/app_model.h"
#include "bench/plan_speed/photo_card.h"
#include "platform/fake_volume_source.h"
#include "platform/keychain.h"
#include "platform/memory_secret_store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using BenchApp::mountDisk;

constexpr int runs = 5;
constexpr int measuredMs = 10'000;
const QString projectName = QStringLiteral("P-2024-05_Mariage");

void settle() {
  for (int i = 0; i < 6; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

// The files of the benchmark's project index, empty but of their sizes (sparse), under the work disk's project.
void writeProject(const QString& folder, const ProjectMatch::Index& index) {
  for (auto it = index.cbegin(); it != index.cend(); ++it) {
    const QString path = folder + QLatin1Char('/') + it.value();
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(it.key().size)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      std::exit(1);
    }
  }
}

double bestPlanMs(CardIntakeController& intake, const DetectedCard& card) {
  CardIntakeController::PlanInputs in = intake.planInputs(card);
  in.index = intake.projectIndex(projectName, true);
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer timer;
    timer.start();
    const std::optional<IngestPlan> plan = CardIntakeController::planFrom(in, false);
    best = std::min(best, timer.nsecsElapsed() / 1e6);
    if (!plan) {
      std::fprintf(stderr, "no plan\n");
      std::exit(1);
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string home = BenchSupport::isolate("gui-stall");
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vantel Studio Bench"));
  QCoreApplication::setOrganizationName(QStringLiteral("Vantel Studio Bench"));
  FakeVolumeSource fake;
  VolumeSource::install(&fake);
  Keychain::useStore(std::make_shared<MemorySecretStore>());
  const QString volumes = QString::fromStdString(home) + QStringLiteral("/Volumes");

  const PhotoCard::Card photos = PhotoCard::makeCard();
  const VolumeIdentity work =
      mountDisk(fake, volumes + QStringLiteral("/Travail"), QStringLiteral("W-1"), QStringLiteral("Travail"));
  mountDisk(fake, volumes + QStringLiteral("/Sauvegarde"), QStringLiteral("B-1"), QStringLiteral("Sauvegarde"));
  QElapsedTimer writing;
  writing.start();
  writeProject(*work.rootPath + QLatin1Char('/') + projectName, photos.index);
  std::printf("project: %lld files written in %.1f s\n", static_cast<long long>(photos.index.size()),
              writing.nsecsElapsed() / 1e9);

  double largestGap = 0;
  int ticks = 0;
  {
    AppModel model;
    settle();
    model.changeSettings([](AppSettings& s) {
      s.workDisks = {{QStringLiteral("W-1"), QString()}};
      s.backupDisks = {{QStringLiteral("B-1"), QString()}};
      s.renameCopies = false;
    });
    settle();
    AppImportServices services(model);
    ImportView view({model.settingsModel(), model.cardsModel(), model.projectsModel(), model.libraryModel(),
                     model.disksModel(), model.importsModel(), model.intake()},
                    services);
    view.resize(1200, 900);
    view.show();
    settle();

    DetectedCard card;
    card.id = QUuid::createUuid();
    card.volumePath = QStringLiteral("/media/card");
    card.volumeName = QStringLiteral("EOS_DIGITAL");
    card.inspection = photos.inspection;
    card.infos = photos.infos;
    QHash<FileFingerprint, KnownCopy> known = photos.known;
    for (KnownCopy& k : known) k.verifiedOn = {QStringLiteral("W-1")};
    card.known.insert(projectName, known);

    // The stall timer runs from the moment the card comes on screen.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer stall;
    stall.setTimerType(Qt::PreciseTimer);
    stall.setInterval(5);
    QObject::connect(&stall, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      largestGap = std::max(largestGap, (now - last) / 1e6);
      if (qEnvironmentVariableIsSet("GUI_STALL_TRACE") && (now - last) / 1e6 > 20)
        std::printf("  gap of %.1f ms at %.2f s\n", (now - last) / 1e6, now / 1e9);
      last = now;
      ++ticks;
    });
    stall.start();
    last = clock.nsecsElapsed();

    model.cardsModel().setSelectedProject(projectName);
    model.cardsModel().setCard(card);

    ImportJob job;
    job.id = QUuid::createUuid();
    job.title = QStringLiteral("A000 · FX6 → ") + projectName;
    job.project = projectName;
    job.step = ImportJob::Step::copying;
    job.bytes = 64'000'000'000;
    CopyProgress progress;
    progress.bytesTotal = job.bytes;
    int reports = 0;
    QTimer importing;
    importing.setInterval(10);
    QObject::connect(&importing, &QTimer::timeout, [&] {
      ++reports;
      progress.bytesDone = std::min<qint64>(progress.bytesTotal, progress.bytesDone + 50'000'000);
      progress.bytesPerSecond = 500'000'000;
      job.progress = progress;
      model.importsModel().setJobs({job});
      if (reports % 25 == 0)
        model.cardsModel().setCardName(QStringLiteral("A%1").arg(reports / 25, 3, 10, QLatin1Char('0')));
      if (reports % 300 == 0) model.cardsModel().setTwoDisks(!model.cardsModel().twoDisks());
    });
    importing.start();
    QDateTime cacheClock = QDateTime::currentDateTimeUtc();
    QTimer minutes;
    minutes.setInterval(1000);
    QObject::connect(&minutes, &QTimer::timeout, [&] {
      cacheClock = cacheClock.addSecs(CardIntakeController::indexFresh.count() + 1);
      model.intake().setClock([cacheClock] { return cacheClock; });
    });
    minutes.start();

    QElapsedTimer run;
    run.start();
    while (run.elapsed() < measuredMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    importing.stop();
    minutes.stop();
    stall.stop();
    const bool planned = model.intake().lastReview().plan.has_value();
    std::printf("window: %d progress reports; %d ticks of the 5 ms timer in %.1f s; a plan on screen: %s\n", reports,
                ticks, measuredMs / 1e3, planned ? "yes" : "NO");
    std::printf("largest gap between two ticks: %.1f ms (goal: at most 50 ms: %s)\n", largestGap,
                largestGap <= 50 ? "met" : "NOT MET");

    settle();
    model.intake().setClock([] { return QDateTime::currentDateTimeUtc(); });
    const double plain = bestPlanMs(model.intake(), card);
    model.changeSettings([](AppSettings& s) { s.renameCopies = true; });
    const double renamed = bestPlanMs(model.intake(), card);
    std::printf(
        "the application's plan of the card: %.1f ms without renaming, %.1f ms with renaming "
        "(goal: at most 150 ms each: %s)\n",
        plain, renamed, plain <= 150 && renamed <= 150 ? "met" : "NOT MET");
    settle();
  }
  settle();
  VolumeSource::install(nullptr);
  QDir(QString::fromStdString(home)).removeRecursively();
  return 0;
}
