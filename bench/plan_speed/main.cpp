// The plan of a card of 4,000 raw photos with one sidecar each, all in one camera folder, into a project of 50,000
// files: the planner, the renamer, the photo pairs, the user's selection, the known copies and the project match,
// each timed, without and with renaming. Every step is run five times and its best time kept; the digest names
// the plan's targets so that two builds can be shown to plan the same.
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

namespace {

constexpr int photoCount = 4000;
constexpr int projectFiles = 50000;
constexpr int runs = 5;

struct Card {
  CardInspection inspection;
  QHash<QString, MediaInfo> infos;
  QHash<FileFingerprint, KnownCopy> known;
  ProjectMatch::Index index;
  QSet<QString> picked;
};

// Photos two seconds apart over two shooting days; the sidecars are Lightroom's ".XMP" of each raw file.
Card makeCard() {
  Card card;
  const QDateTime start(QDate(2024, 5, 1), QTime(20, 0), QTimeZone::utc());
  for (int i = 1; i <= photoCount; ++i) {
    const QString stem = QStringLiteral("DCIM/100CANON/IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
    const QDateTime taken = start.addSecs(i * 20);
    for (const QString& ext : {QStringLiteral("CR3"), QStringLiteral("XMP")}) {
      const QString path = stem + QLatin1Char('.') + ext;
      const CardFile f{QStringLiteral("/media/card/") + path, path, ext == QLatin1String("CR3") ? 40'000'000 : 9'000,
                       taken, MediaKinds::kindForPath(path)};
      card.inspection.files.append(f);
      if (f.kind == MediaKind::photo) {
        MediaInfo info;
        info.captureDate = taken;
        card.infos.insert(f.url, info);
        card.picked.insert(path);
      }
      // A tenth of the card was copied by an earlier import, which the library remembers.
      if (i % 10 == 0)
        card.known.insert(FileFingerprint::of(f), KnownCopy{QStringLiteral("7-PHOTOS/BRUTES/OLD/") + path.mid(14),
                                                            {QStringLiteral("WORK")}});
    }
  }
  std::sort(card.inspection.files.begin(), card.inspection.files.end(),
            [](const CardFile& a, const CardFile& b) { return a.relativePath < b.relativePath; });
  card.inspection.isCameraCard = true;
  card.inspection.suggestedCamera = QStringLiteral("R5");
  // The project holds other cameras' files, and a twentieth of this card under its own names.
  for (int i = 0; i < projectFiles; ++i)
    card.index.insert(ProjectMatch::Key{QStringLiteral("C%1.MP4").arg(i, 5, 10, QLatin1Char('0')), 1000 + i},
                      QStringLiteral("2-RUSHS/2024-04-%1_FX6/C%2.MP4").arg(1 + i / 5000).arg(i));
  for (int i = 20; i <= photoCount; i += 20)
    card.index.insert(ProjectMatch::Key{QStringLiteral("IMG_%1.CR3").arg(i, 4, 10, QLatin1Char('0')), 40'000'000},
                      QStringLiteral("7-PHOTOS/BRUTES/2024-05-01_R5/IMG_%1.CR3").arg(i, 4, 10, QLatin1Char('0')));
  return card;
}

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
  for (const PlannedCopy& c : plan.copies) hash.addData((c.source.relativePath + '>' + c.relativeTarget + '\n').toUtf8());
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
              total.cpu,
              static_cast<long long>(plan->copies.size()), static_cast<long long>(plan->skipped.size()),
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
