// The library totals on a big library: a library of many files (a million by default) over four disks, each clip
// copied to two of them, is made in a temporary folder; the totals are read once, then again after each of a few
// writes (a file added, one moved to another disk, one removed, a card of a thousand files imported, a disk
// removed). Printed for each: the write's time, the read's and the totals it gives.
// Usage: bench_library_totals [files]
#include "core/database/app_database.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  const auto db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
  QElapsedTimer clock;
  clock.start();
  // Rows 2k and 2k + 1 are one clip on two disks.
  db->queue().write([&](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('D1', 'Un'), ('D2', 'Deux'), ('D3', 'Trois'), ('D4', 'Quatre')");
    c.prepare(
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
         "INSERT INTO file(volumeUUID, relativePath, kind, size, modified, captureDate) "
         "SELECT 'D' || (i % 4 + 1), 'Projets/P-' || (i / 5000) || '/2-RUSHS/C' || (i / 2) || '.MP4', 'video', i / 2, "
         "'2026-03-01 10:00:00.000', '2026-0' || (i % 9 + 1) || '-0' || (i % 9 + 1) || ' 08:00:00.000' FROM n")
        .bind(qint64(files))
        .run();
  });
  db->queue().writeWithoutTransaction([](DatabaseConnection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
  std::printf("library of %d files made in %.1f s\n", files, clock.elapsed() / 1e3);
  const auto readTotals = [&](const char* after, double writeMs) {
    QElapsedTimer t;
    t.start();
    const AppDatabase::Stats stats = db->stats();
    std::printf("  %-30s write %8.1f ms, totals %8.1f ms; %d files on %d disks\n", after, writeMs,
                t.nsecsElapsed() / 1e6, stats.files, stats.volumes);
  };
  readTotals("first read", 0);
  readTotals("again, nothing written", 0);
  const char* writes[][2] = {
      {"after a file added",
       "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES "
       "('D2', 'Nouveau/A.MOV', 'video', 1, '2026-03-06 10:00:00.000')"},
      {"after a file moved", "UPDATE file SET volumeUUID = 'D3' WHERE relativePath = 'Nouveau/A.MOV'"},
      {"after a file removed", "DELETE FROM file WHERE relativePath = 'Nouveau/A.MOV'"},
      {"after a copy marked missing", "UPDATE file SET missing = 1 WHERE id = 3"},
      {"after a card of 1,000 files",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
       "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) "
       "SELECT 'D1', 'Carte/C' || i || '.MOV', 'video', i, '2026-03-07 10:00:00.000' FROM n"},
      {"after a disk removed", "DELETE FROM volume WHERE uuid = 'D4'"},
  };
  for (const auto& w : writes) {
    QElapsedTimer t;
    t.start();
    db->queue().write([&](DatabaseConnection& c) { c.execute(w[1]); });
    readTotals(w[0], t.nsecsElapsed() / 1e6);
  }
  return 0;
}
