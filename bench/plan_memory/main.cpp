// The memory of planning a card of many files: 100,000 by default, a third video clips with a sidecar each, a third
// photos, in the folders cameras make. Each run plans the whole card; a thread reads what malloc has handed out
// every millisecond, and the kernel's high-water mark is reset before the run. Printed per run: the peak above the
// card's own lists, what the plan keeps once made, both per file, and the time. The digest names the plan's targets
// so that two builds can be shown to plan the same.
// Usage: bench_plan_memory [files] [runs]
#include "core/ingest/card_inspection.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_info.h"
#include "core/ingest/media_kind.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

long heapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return long(m.uordblks + m.hblkhd);
}

long statusKB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
  return 0;
}

void resetHighWater() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

struct Card {
  CardInspection inspection;
  QHash<QString, MediaInfo> infos;
};

// Clips of a Sony camera with their XML, and photos of a Canon in folders of 999, over three shooting days.
Card makeCard(int files) {
  Card card;
  const QDateTime start(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
  const int clips = files / 3;
  const auto add = [&](const QString& relative, qint64 size, const QDateTime& taken) {
    const CardFile f{QStringLiteral("/media/vantel/CARTE/") + relative, relative, size, taken,
                     MediaKinds::kindForPath(relative)};
    card.inspection.files.append(f);
    if (f.kind == MediaKind::video || f.kind == MediaKind::photo) {
      MediaInfo info;
      info.captureDate = taken;
      card.infos.insert(f.path, info);
    }
  };
  for (int i = 0; i < clips; ++i) {
    const QDateTime taken = start.addSecs(qint64(i) * 3 * 86400 / clips);
    const QString stem = QStringLiteral("PRIVATE/M4ROOT/CLIP/C%1").arg(i + 1, 5, 10, QLatin1Char('0'));
    add(stem + QStringLiteral(".MP4"), 200'000'000, taken);
    add(stem + QStringLiteral("M01.XML"), 4'000, taken);
  }
  for (int i = 0; i < files - 2 * clips; ++i) {
    const QDateTime taken = start.addSecs(qint64(i) * 3 * 86400 / (files - 2 * clips) + 7);
    add(QStringLiteral("DCIM/%1CANON/IMG_%2.JPG").arg(100 + i / 999).arg(i % 9999 + 1, 4, 10, QLatin1Char('0')),
        8'000'000, taken);
  }
  std::sort(card.inspection.files.begin(), card.inspection.files.end(),
            [](const CardFile& a, const CardFile& b) { return a.relativePath < b.relativePath; });
  card.inspection.isCameraCard = true;
  card.inspection.suggestedCamera = QStringLiteral("FX3");
  return card;
}

QByteArray digest(const IngestPlan& plan) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const PlannedCopy& c : plan.copies)
    hash.addData((c.source.relativePath + QLatin1Char('>') + c.relativeTarget + QLatin1Char('\n')).toUtf8());
  hash.addData(plan.dayFolders.join(QLatin1Char(',')).toUtf8());
  return hash.result().toHex().left(16);
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const long empty = heapBytes();
  const Card card = makeCard(files);
  const long cardBytes = heapBytes() - empty;
  const ProjectName project = *ProjectName::existingFolder(QStringLiteral("P-2024-05_Grande"));
  std::printf("card: %d files (%lld media); its lists hold %.1f MB (%.0f B a file)\n", files,
              static_cast<long long>(card.infos.size()), cardBytes / 1e6, double(cardBytes) / files);
  for (int r = 0; r < runs; ++r) {
    malloc_trim(0);
    const long before = heapBytes();
    const long residentBefore = statusKB("VmRSS:");
    resetHighWater();
    std::atomic<long> peak{before};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
      while (!done) {
        peak = std::max(peak.load(), heapBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    QElapsedTimer timer;
    timer.start();
    std::optional<IngestPlan> plan =
        IngestPlanner::plan(card.inspection, card.infos, project, QStringLiteral("FX3"), {},
                            IngestPlanner::defaultRushFolder, IngestPlanner::defaultPhotoFolder, QString(), {}, {});
    const double ms = timer.nsecsElapsed() / 1e6;
    done = true;
    sampler.join();
    const long kept = heapBytes() - before;
    const long highWater = statusKB("VmHWM:") - residentBefore;
    std::printf(
        "  run %d: %7.1f ms; peak %6.1f MB above the card (%5.0f B a file), kept %6.1f MB (%4.0f B a file); "
        "resident high-water +%ld MB; %lld copies, digest %s\n",
        r + 1, ms, (peak - before) / 1e6, double(peak - before) / files, kept / 1e6, double(kept) / files,
        highWater / 1024, static_cast<long long>(plan->copies.size()), digest(*plan).constData());
    plan.reset();
  }
  return 0;
}
