// The search order's disks on a big library: a library of many files (a million by default) over four disks is
// made in a temporary folder; the order is read once, which walks every disk's files, then again after each of a few
// small writes (a file added, one moved to another disk, one removed), which reads only the rows written. Printed for
// each read: its time, and the process's resident size with the library's mapped pages apart.
// Usage: bench_search_rank_disks [files]
#include "core/database/app_database.h"
#include "core/database/database_queue.h"
#include "core/database/search_rank.h"
#include "core/library/library.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The resident size of the process and, apart, of its pages of `file`, in MiB.
std::pair<double, double> residentMiB(const QString& file) {
  QFile smaps(QStringLiteral("/proc/self/smaps"));
  if (!smaps.open(QIODevice::ReadOnly)) return {0, 0};
  qint64 all = 0, mapped = 0;
  bool inFile = false;
  const QByteArray path = QFile::encodeName(QFileInfo(file).canonicalFilePath());
  for (const QByteArray& line : smaps.readAll().split('\n')) {
    const QByteArray first = line.left(line.indexOf(' '));
    if (first.isEmpty()) continue;
    if (!first.endsWith(':')) {
      inFile = line.endsWith(path);
    } else if (first == "Rss:") {
      const qint64 kB = line.mid(4).trimmed().split(' ').value(0).toLongLong();
      all += kB;
      if (inFile) mapped += kB;
    }
  }
  return {all / 1024.0, mapped / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  const QString path = folder.filePath(QStringLiteral("vantel.sqlite"));
  const auto db = Library::open(path);
  QElapsedTimer clock;
  clock.start();
  db->queue().write([&](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('D1', 'Un'), ('D2', 'Deux'), ('D3', 'Trois'), ('D4', 'Quatre')");
    c.prepare(
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
         "INSERT INTO file(volumeUUID, relativePath, kind, size, modified, captureDate) "
         "SELECT 'D' || (i % 4 + 1), 'Projets/P-' || (i / 5000) || '/2-RUSHS/C' || i || '.MP4', 'video', i, "
         "'2026-03-01 10:00:00.000', '2026-0' || (i % 9 + 1) || '-0' || (i % 9 + 1) || ' 08:00:00.000' FROM n")
        .bind(qint64(files))
        .run();
  });
  db->queue().writeWithoutTransaction([](DatabaseConnection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
  std::printf("library of %d files made in %.1f s\n", files, clock.elapsed() / 1e3);
  SearchRank& rank = db->searchRank();
  const auto readOrder = [&](const char* after) {
    QElapsedTimer t;
    t.start();
    db->expectWordedSearches();
    rank.settle();
    const auto order = rank.orderAt(db->queue().fileWrites());
    const auto [rss, mapped] = residentMiB(path);
    std::printf(
        "  %-28s %8.1f ms; disks %s; walks of every disk so far: %d; resident %.0f MiB, %.1f MiB of it the "
        "library's mapped pages\n",
        after, t.nsecsElapsed() / 1e6, order && !order->disks.empty() ? "known" : "NOT KNOWN", rank.diskWalks(), rss,
        mapped);
  };
  readOrder("first read");
  const char* writes[][2] = {
      {"after a file added",
       "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES "
       "('D2', 'Nouveau/A.MOV', 'video', 1, '2026-03-06 10:00:00.000')"},
      {"after a file moved", "UPDATE file SET volumeUUID = 'D3' WHERE relativePath = 'Nouveau/A.MOV'"},
      {"after a file removed", "DELETE FROM file WHERE relativePath = 'Nouveau/A.MOV'"},
  };
  for (const auto& w : writes) {
    db->queue().write([&](DatabaseConnection& c) { c.execute(w[1]); });
    readOrder(w[0]);
  }
  return 0;
}
