// The disk check against what a careful user does by hand, on the same files, in one run, the page cache dropped
// before each measure:
//   (a) xxhsum -H1 of every file of the disk;
//   (b) the disk check: the library's list of the disk, every file re-read from the medium and compared.
// Each is measured twice, alternating, and the faster run of each is kept.
// bench_disk_check [folder on the disk to measure] [GiB]   (default: the system's temporary folder, 4 GiB)
#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/database/disk_check_files.h"
#include "core/volumes/file_record.h"
#include "core/database/file_table.h"
#include "core/library/library.h"
#include "core/volumes/disk_verifier.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <random>

#include <unistd.h>

namespace {

constexpr qint64 MiB = 1'048'576;

bool sh(const QString& script) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "failed: %s\n", qPrintable(script));
    return false;
  }
  return true;
}

// Drops the page cache so that each measure starts from the disk (root only); says whether it could.
bool dropCaches() {
  ::sync();
  QFile f(QStringLiteral("/proc/sys/vm/drop_caches"));
  return f.open(QIODevice::WriteOnly) && f.write("3\n") == 2;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString where = args.size() > 1 ? args[1] : QDir::tempPath();
  const double gib = args.size() > 2 ? args[2].toDouble() : 4.0;
  const QString disk = where + QStringLiteral("/vantel-bench-") + QString::number(QCoreApplication::applicationPid());
  const QString uuid = QStringLiteral("BENCH-DISK");

  // A disk as a shoot leaves it: a few large clips (85 %) and many photos of about 1 MiB.
  const qint64 total = qint64(gib * 1024 * MiB);
  const qint64 clips = 6, clipSize = total * 85 / 100 / clips / MiB * MiB;
  const qint64 smallCount = (total - clips * clipSize) / MiB;
  std::shared_ptr<AppDatabase> db = Library::inMemory();
  std::mt19937_64 random(42);
  qint64 bytes = 0;
  int files = 0;
  auto addFile = [&](const QString& relative, qint64 size) {
    const QString path = disk + QLatin1Char('/') + relative;
    vantel::test::writeRandomFile(path, size, random());
    FileRecord f;
    f.volumeUUID = uuid;
    f.relativePath = relative;
    f.size = size;
    f.modified = QDateTime::currentDateTimeUtc();
    f.xxh64 = xxh64Hex(xxh64OfFile(path, 8 * MiB));
    db->queue().write([&](DatabaseConnection& c) {
      c.prepare("INSERT OR IGNORE INTO volume(uuid, name) VALUES (?, ?)").bind(uuid, uuid).run();
      Records::insert(c, f);
    });
    bytes += size;
    ++files;
  };
  std::printf("Disk: %lld clips of %lld MiB and %lld files of about 1 MiB, %.2f GiB in all, in %s\n", clips,
              clipSize / MiB, smallCount, double(total) / (1024.0 * MiB), qPrintable(disk));
  for (qint64 i = 1; i <= clips; ++i)
    addFile(QStringLiteral("P-Banc/2-RUSHS/C%1.MP4").arg(i, 4, 10, QLatin1Char('0')), clipSize);
  for (qint64 i = 1; i <= smallCount; ++i)
    addFile(QStringLiteral("P-Banc/7-PHOTOS/BRUTES/DSC%1.ARW").arg(i, 5, 10, QLatin1Char('0')),
            MiB - 4096 + qint64(random() % 8192));

  double byHand = 1e30, check = 1e30;
  bool dropped = true, sound = true;
  for (int round = 0; round < 2; ++round) {
    dropped = dropCaches() && dropped;
    QElapsedTimer t;
    t.start();
    sh(QStringLiteral("find '%1' -type f -exec xxhsum -H1 {} + > /dev/null").arg(disk));
    byHand = std::min(byHand, seconds(t));

    dropped = dropCaches() && dropped;
    t.restart();
    const DiskVerifier::Report report = DiskVerifier::verify(DiskCheckFiles::of(db, uuid), disk, {}, {});
    check = std::min(check, seconds(t));
    sound = sound && report.ok() && report.checked == files;
  }

  std::printf("Page cache dropped before each measure: %s\n", dropped ? "yes" : "no (not permitted)");
  std::printf("(a) xxhsum -H1 of the %d files: %.2f s (%.0f MB/s)\n", files, byHand, double(bytes) / byHand / 1e6);
  std::printf("(b) disk check of the same files: %.2f s (%.0f MB/s), every file %s\n", check,
              double(bytes) / check / 1e6, sound ? "matched" : "NOT matched");
  std::printf("b / a = %.2f (goal <= 1.10)\n", check / byHand);
  sh(QStringLiteral("rm -rf '%1'").arg(disk));
  return sound ? 0 : 1;
}
