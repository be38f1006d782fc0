// The plan of a card of 4,000 raw photos with one sidecar each, all in one camera folder, into a project of 50,000
// files: the planner, the renamer, the photo pairs, the user's selection, the known copies and the project match,
// each timed, without and with renaming. Every step is run five times and its best time kept; the digest names
// the plan's targets so that two builds can be shown to plan the same.
#include "bench/plan_speed/photo_card.h"
#include "core/copy/ingest_planner_select.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/ingest_renamer.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/photo_pairs.h"
#include "core/ingest/project_match.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace PhotoCard;

namespace {

constexpr int runs = 5;

double cpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Best wall-clock time and best processor time of the runs: on a busy machine the second says more.
struct Time {
  double wall = 1e9;
  double cpu = 1e9;
};

Time bestOf(const std::function<void()>& step) {
  Time best;
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuMs();
    step();
    best.cpu = std::min(best.cpu, cpuMs() - cpu);
    best.wall = std::min(best.wall, timer.nsecsElapsed() / 1e6);
  }
  return best;
}

QByteArray digest(const IngestPlan& plan) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const PlannedCopy& c : plan.copies)
    hash.addData((c.source.relativePath + '>' + c.relativeTarget + '\n').toUtf8());
  for (const CardFile& f : plan.skipped) hash.addData(("skip " + f.relativePath + '\n').toUtf8());
  hash.addData(plan.dayFolders.join(',').toUtf8());
  return hash.result().toHex().left(16);
}

// One whole plan, as the intake makes it from the library's word (no disk checks but the renamer's look at the work
// disk, here an empty folder).
Time planCard(const Card& card, const QString& workProject, bool renaming, QByteArray& sum) {
  const ProjectName project = *ProjectName::existingFolder(QStringLiteral("P-2024-05_Mariage"));
  const QList<Destination> destinations{{QStringLiteral("WORK"), QStringLiteral("/media/work")},
                                        {QStringLiteral("BACKUP"), QStringLiteral("/media/backup")}};
  Time total{0, 0};
  auto step = [&](const char* name, const std::function<void()>& run) {
    const Time t = bestOf(run);
    total.wall += t.wall;
    total.cpu += t.cpu;
    std::printf("  %-14s %9.1f ms  (processor %.1f ms)\n", name, t.wall, t.cpu);
  };
  std::optional<IngestPlan> planned, renamed, selected, known, plan;
  step("plan", [&] {
    planned = IngestPlanner::plan(card.inspection, card.infos, project, QStringLiteral("R5"), {},
                                  IngestPlanner::defaultRushFolder, IngestPlanner::defaultPhotoFolder, QString(), {},
                                  QString());
  });
  renamed = planned;
  if (renaming)
    step("renamer", [&] {
      renamed = IngestRenamer::apply(*planned, IngestRenamer::defaultPattern, card.infos, 1, 4, {},
                                     [&](const QString& target) -> std::optional<qint64> {
                                       QFileInfo info(workProject + QLatin1Char('/') + target);
                                       info.setCaching(false);
                                       if (!info.isFile()) return std::nullopt;
                                       return info.size();
                                     });
    });
  QSet<QString> keep;
  step("photo pairs", [&] {
    keep = card.picked;
    const QHash<QString, QString> twins = PhotoPairs::twins(card.inspection.files);
    for (auto it = twins.cbegin(); it != twins.cend(); ++it)
      if (keep.contains(it.value())) keep.insert(it.key());
    PhotoPairs::shots(card.inspection.files);
  });
  step("select", [&] { selected = IngestPlanner::select(*renamed, keep); });
  step("known copies", [&] { known = IngestPlanner::applyKnown(*selected, card.known, destinations, false); });
  step("project match", [&] { plan = ProjectMatch::apply(*known, card.index, std::nullopt, {}).plan; });
  sum = digest(*plan);
  std::printf("  %-14s %9.1f ms  (processor %.1f ms; %lld copies, %lld skipped, digest %s)\n", "total", total.wall,
              total.cpu, static_cast<long long>(plan->copies.size()), static_cast<long long>(plan->skipped.size()),
              sum.constData());
  return total;
}

}  // namespace

int main() {
  const Card card = makeCard();
  QTemporaryDir work;
  std::printf("card: %d raw photos, %d sidecars; project index: %lld files\n", photoCount, photoCount,
              static_cast<long long>(card.index.size()));
  QByteArray plain, renamed;
  std::printf("without renaming:\n");
  const Time a = planCard(card, work.path(), false, plain);
  std::printf("with renaming:\n");
  const Time b = planCard(card, work.path(), true, renamed);
  std::printf("goal: at most 150 ms each: %s\n", a.wall <= 150 && b.wall <= 150 ? "met" : "NOT MET");
  return 0;
}
