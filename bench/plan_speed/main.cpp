// The plan of a card of 4,000 raw photos with one sidecar each, all in one camera folder, into a project of 50,000
// files: the planner, the renamer, the photo pairs, the user's selection, the known copies and the project match,
// without and with renaming. Each of five runs makes the whole plan, one step after the other, and is timed from
// end to end; the steps' own times are shown beside it. The digest names the plan's targets so that two builds can be
// shown to plan the same.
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

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace PhotoCard;

namespace {

constexpr int runs = 5;

double cpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Time {
  double wall = 0;
  double cpu = 0;
};

Time timed(const std::function<void()>& step) {
  QElapsedTimer timer;
  timer.start();
  const double cpu = cpuMs();
  step();
  return {timer.nsecsElapsed() / 1e6, cpuMs() - cpu};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

QByteArray digest(const IngestPlan& plan) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const PlannedCopy& c : plan.copies)
    hash.addData((c.source.relativePath + '>' + c.relativeTarget + '\n').toUtf8());
  for (const CardFile& f : plan.skipped) hash.addData(("skip " + f.relativePath + '\n').toUtf8());
  hash.addData(plan.dayFolders.join(',').toUtf8());
  return hash.result().toHex().left(16);
}

// The whole plan, as the intake makes it from the library's word (no disk checks but the renamer's look at the work
// disk, here an empty folder), made `runs` times from end to end. Answers the runs' wall-clock times.
std::vector<double> planCard(const Card& card, const QString& workProject, bool renaming, QByteArray& sum) {
  const ProjectName project = *ProjectName::existingFolder(QStringLiteral("P-2024-05_Mariage"));
  const QList<Destination> destinations{{QStringLiteral("WORK"), QStringLiteral("/media/work")},
                                        {QStringLiteral("BACKUP"), QStringLiteral("/media/backup")}};
  const char* names[] = {"plan", "renamer", "photo pairs", "select", "known copies", "project match"};
  std::vector<double> stepWall[6], stepCpu[6], wall, cpu;
  for (int r = 0; r < runs; ++r) {
    std::optional<IngestPlan> planned, renamed, selected, known, plan;
    QSet<QString> keep;
    Time steps[6];
    const Time whole = timed([&] {
      steps[0] = timed([&] {
        planned = IngestPlanner::plan(card.inspection, card.infos, project, QStringLiteral("R5"), {},
                                      IngestPlanner::defaultRushFolder, IngestPlanner::defaultPhotoFolder, QString(),
                                      {}, QString());
      });
      steps[1] = timed([&] {
        renamed = renaming ? IngestRenamer::apply(*planned, IngestRenamer::defaultPattern, card.infos, 1, 4, {},
                                                  IngestRenamer::sizesUnder(workProject))
                           : planned;
      });
      steps[2] = timed([&] {
        keep = card.picked;
        const QHash<QString, QString> twins = PhotoPairs::twins(card.inspection.files);
        for (auto it = twins.cbegin(); it != twins.cend(); ++it)
          if (keep.contains(it.value())) keep.insert(it.key());
        PhotoPairs::shots(card.inspection.files);
      });
      steps[3] = timed([&] { selected = IngestPlanner::select(*renamed, keep); });
      steps[4] = timed([&] { known = IngestPlanner::applyKnown(*selected, card.known, destinations, false); });
      steps[5] = timed([&] { plan = ProjectMatch::apply(*known, card.index, std::nullopt, {}).plan; });
    });
    for (int i = 0; i < 6; ++i) {
      stepWall[i].push_back(steps[i].wall);
      stepCpu[i].push_back(steps[i].cpu);
    }
    wall.push_back(whole.wall);
    cpu.push_back(whole.cpu);
    sum = digest(*plan);
    std::printf("  run %d %9.1f ms  (processor %.1f ms; %lld copies, %lld skipped, digest %s)\n", r + 1, whole.wall,
                whole.cpu, static_cast<long long>(plan->copies.size()), static_cast<long long>(plan->skipped.size()),
                sum.constData());
  }
  for (int i = 0; i < 6; ++i)
    if (i != 1 || renaming)
      std::printf("    %-14s median %7.1f ms  (processor %.1f ms)\n", names[i], median(stepWall[i]),
                  median(stepCpu[i]));
  std::printf("  runs %.1f–%.1f ms, median %.1f ms (processor median %.1f ms)\n",
              *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()), median(wall),
              median(cpu));
  return wall;
}

}  // namespace

int main() {
  const Card card = makeCard();
  QTemporaryDir work;
  std::printf("card: %d raw photos, %d sidecars; project index: %lld files\n", photoCount, photoCount,
              static_cast<long long>(card.index.size()));
  QByteArray plain, renamed;
  std::printf("without renaming:\n");
  const std::vector<double> a = planCard(card, work.path(), false, plain);
  std::printf("with renaming:\n");
  const std::vector<double> b = planCard(card, work.path(), true, renamed);
  const auto within = [](const std::vector<double>& v) {
    return std::count_if(v.begin(), v.end(), [](double ms) { return ms <= 150; });
  };
  std::printf("goal: at most 150 ms each: %lld of %d runs without renaming, %lld of %d with\n",
              static_cast<long long>(within(a)), runs, static_cast<long long>(within(b)), runs);
  return 0;
}
