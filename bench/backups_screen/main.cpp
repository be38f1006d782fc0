// What « Sauvegardes » reads from the library when it loads, on a big library: a library of many files (a million
// by default) in 500 projects, each file on the work and the backup disk under another folder, one project with a
// card on the work disk only, is made in a temporary folder. Each round reads the disks of each project and the
// size of its largest copy (what the screen read before it checked each file), then those and, beside the sizes,
// the projects with a file on one disk only (what it reads now), in turn; printed: each round's times and the
// projects found.
// Usage: bench_backups_screen [files] [rounds]
#include "core/database/app_database.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(2000, std::atoi(argv[1])) : 1000000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  const auto db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
  QElapsedTimer clock;
  clock.start();
  const int perProject = std::max(1, files / 2 / 500);
  db->queue().write([&](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('W', 'TRAVAIL'), ('B', 'SAUVEGARDE')");
    c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO project(name, folderName) SELECT printf('P-Projet-%03d', i), printf('P-Projet-%03d', i) FROM n");
    c.prepare(
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
         "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified, captureDate) "
         "SELECT d.v, d.folder || printf('P-Projet-%03d', i / ?2 % 500 + 1)"
         "   || printf('/2-RUSHS/2026-05-%02d_FX6_C1/C%06d.MP4', i % 28 + 1, i), i / ?2 % 500 + 1, 'video',"
         " 100000000 + i, '2026-05-01 10:00:00.000', '2026-05-01 10:00:00.000'"
         " FROM n, (SELECT 'W' AS v, 'VANTEL/' AS folder UNION ALL SELECT 'B', 'SAUVEGARDE/') d")
        .bind(qint64(files / 2), qint64(perProject))
        .run();
    c.execute(
        "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified) "
        "VALUES ('W', 'VANTEL/P-Projet-007/2-RUSHS/2026-05-02_FX6_C2/B001.MP4', 7, 'video', 1, "
        "'2026-05-02 10:00:00.000')");
  });
  db->queue().writeWithoutTransaction([](DatabaseConnection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
  std::printf("library of %d files made in %.1f s\n", files, clock.elapsed() / 1e3);
  const auto ms = [](QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; };
  for (int round = 1; round <= rounds; ++round) {
    QElapsedTimer t;
    t.start();
    const auto volumes = db->projectVolumes();
    const auto sizes = db->projectSizes();
    const double before = ms(t);
    t.restart();
    // As the screen reads them now: the sizes beside the disks and the check of each file.
    std::future<QHash<QString, qint64>> sizesRead = std::async(std::launch::async, [&] { return db->projectSizes(); });
    const auto volumesNow = db->projectVolumes();
    const auto oneDisk = db->projectsWithOneDiskFiles({});
    const double check = ms(t);
    const auto sizesNow = sizesRead.get();
    const double now = ms(t);
    std::printf(
        "  round %d: disks and sizes %7.1f ms; disks, files on one disk and sizes %7.1f ms (the check "
        "%7.1f ms); %lld projects (%lld sized), %lld with a file on one disk\n",
        round, before, now, check, qlonglong(volumesNow.size()), qlonglong(sizesNow.size()), qlonglong(oneDisk.size()));
    if (volumes != volumesNow || sizes != sizesNow) return 1;
  }
  return 0;
}
