// A project copied to a backup disk by the second-copy pass (read from the work disk, copied with verification,
// every copy read back from the disk, checked against the card's digests and marked in the library) against what a
// careful user does by hand: cp -r of the project, sync, then xxhsum of both trees. The page cache is dropped before
// each measure (echo 3 > /proc/sys/vm/drop_caches when allowed, else posix_fadvise DONTNEED on every file; the
// program says which).
//
// bench_project_backup [folder] [project MiB]   (default: the system's temporary folder, 4096 MiB)
// The project is six clips (six sevenths of its size) and files of 1 MiB (the rest). The copy made by hand is
// deleted before the pass runs, and everything is deleted at the end.
#include "bench/bench_files.h"
#include "app/backups/second_copies.h"
#include "core/copy/copy_coordinator.h"
#include "core/copy/xxh64.h"
#include "core/ingest/copy_progress.h"
#include "core/ingest/project_name.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = 1'048'576;

using BenchFiles::dropCaches;
using BenchFiles::filesUnder;
using BenchFiles::seconds;
using BenchFiles::sh;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString where = args.size() > 1 ? args[1] : QDir::tempPath();
  const qint64 total = (args.size() > 2 ? args[2].toLongLong() : 4096) * MiB;
  const QString base = where + QStringLiteral("/vantel-project-backup-") + QString::number(app.applicationPid());
  const QString work = base + QStringLiteral("/TRAVAIL"), byHand = base + QStringLiteral("/MAIN"),
                backup = base + QStringLiteral("/SAUVEGARDE");
  const QString project = QStringLiteral("P-Bench");
  const QString source = work + QLatin1Char('/') + project;

  // The project: six clips, then 1 MiB files, of random bytes.
  std::mt19937_64 random(7);
  const qint64 clip = (total * 6 / 7) / 6;
  QList<std::pair<QString, qint64>> layout;
  for (int i = 1; i <= 6; ++i) layout.append({QStringLiteral("2-RUSHS/A00%1/C000%1.MP4").arg(i), clip});
  for (qint64 rest = total - 6 * clip, i = 1; rest > 0; rest -= MiB, ++i)
    layout.append({QStringLiteral("2-RUSHS/SON/S%1.WAV").arg(i, 4, 10, QLatin1Char('0')), std::min(rest, MiB)});
  AppDatabase::PendingBackup pending{1, project, QStringLiteral("W1"), work, {}};
  QList<CopyResult> recorded;
  QByteArray chunk(int(8 * MiB), Qt::Uninitialized);
  for (const auto& [relative, size] : layout) {
    const QString path = source + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    XXH64Hasher hasher;
    for (qint64 done = 0; done < size;) {
      const qint64 n = std::min<qint64>(chunk.size(), size - done);
      auto* words = reinterpret_cast<quint64*>(chunk.data());
      for (qint64 w = 0; w < n / 8; ++w) words[w] = random();
      f.write(chunk.constData(), n);
      hasher.update(chunk.constData(), size_t(n));
      done += n;
    }
    pending.relativeTargets.append(relative);
    CardFile file{path, QFileInfo(relative).fileName(), size, QFileInfo(path).lastModified().toUTC(), MediaKind::video};
    recorded.append(CopyResult(PlannedCopy{file, relative}, hasher.finalize(), {{QStringLiteral("W1"), true}}));
  }
  std::printf("project: %d files, %.2f GiB, in %s\n", int(layout.size()), double(total) / (1024.0 * MiB),
              qPrintable(base));

  // By hand: cp -r, sync, then xxhsum of both trees.
  QString dropped = dropCaches({source});
  QElapsedTimer t;
  t.start();
  bool ok = sh(QStringLiteral("mkdir -p '%1' && cp -r '%2' '%1/' && sync").arg(byHand, source));
  dropped = dropCaches({source, byHand});
  const double cpSeconds = seconds(t);
  QElapsedTimer h;
  h.start();
  ok = sh(QStringLiteral("find '%1' '%2' -type f -exec xxhsum -H1 {} + > /dev/null")
              .arg(source, byHand + QLatin1Char('/') + project)) &&
       ok;
  const double manual = cpSeconds + seconds(h);
  QDir(byHand).removeRecursively();

  // The second-copy pass, its import recorded in a library with the card's digests.
  const std::shared_ptr<AppDatabase> db = Library::inMemory();
  IngestPlan plan{*ProjectName::existingFolder(project), QStringLiteral("CAM"), {}, {}, total, {}};
  for (const CopyResult& r : recorded) plan.copies.append(r.file);
  pending.ingestID = db->recordIngest(plan, recorded, 1, IngestRecord::Status::backupPending, std::nullopt,
                                      QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(),
                                      Destination{QStringLiteral("W1"), work}, std::nullopt);
  QDir().mkpath(backup);
  CopyCoordinator copies(2);
  SecondCopies::Pass pass;
  pass.pending = {pending};
  pass.mounted = {QStringLiteral("W1"), QStringLiteral("B1")};
  pass.candidates = {{QStringLiteral("B1"), QStringLiteral("SAUVEGARDE"), backup}};
  pass.db = db;
  pass.copies = &copies;
  pass.report = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
  pass.log = pass.report;
  dropped = dropCaches({source});
  t.restart();
  const SecondCopies::Outcome outcome = SecondCopies::run(pass);
  const double pass_ = seconds(t);
  ok = ok && outcome.completed == QList<qint64>{pending.ingestID} && outcome.failures.isEmpty();

  std::printf("cache dropped with: %s\n", qPrintable(dropped));
  std::printf("  by hand: cp -r + sync %.2f s, then xxhsum of both trees: %.2f s in all\n", cpSeconds, manual);
  std::printf("  second-copy pass (verified copy, read back from the disk, digests checked, marked): %.2f s\n", pass_);
  std::printf("  ratio pass / by hand: %.3f (goal <= 0.8)%s\n", pass_ / manual, ok ? "" : "  [RUN FAILED]");
  QDir(base).removeRecursively();
  return ok ? 0 : 1;
}
