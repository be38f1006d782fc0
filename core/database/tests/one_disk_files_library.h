#pragma once

// A library for the check of each project's files on two disks: 500 projects whose files are each on the work and
// the backup disk under another folder, and one file of P-Projet-007 on the work disk only, the one project the
// check finds. What the process holds is read from /proc.
#include "core/database/database_queue.h"

#include <QtGlobal>

#include <fstream>
#include <string>

namespace oneDiskFiles {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool ownAllocator = false;  // the sanitizers bring an allocator of their own
#else
inline constexpr bool ownAllocator = true;
#endif

// A "<field>: <n> kB" line of /proc/self/status, in MiB; -1 when it is not there.
inline long statusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key) {
    if (key == field) {
      status >> kb;
      return kb / 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

// `perDisk` files on each disk, then checkpointed so that the check reads them from the library file.
template <class Database>
void seed(Database& db, qint64 perDisk) {
  const qint64 perProject = perDisk / 500;
  db.queue().write([&](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('W', 'TRAVAIL'), ('B', 'SAUVEGARDE')");
    c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO project(name, folderName) SELECT printf('P-Projet-%03d', i), printf('P-Projet-%03d', i) FROM n");
    c.prepare(
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
         "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified) "
         "SELECT d.v, d.folder || printf('P-Projet-%03d', i / ?2 % 500 + 1)"
         "   || printf('/2-RUSHS/2026-05-%02d_FX6_C1/C%06d.MP4', i % 28 + 1, i), i / ?2 % 500 + 1, 'video',"
         " 100000000 + i, '2026-05-01 10:00:00.000'"
         " FROM n, (SELECT 'W' AS v, 'VANTEL/' AS folder UNION ALL SELECT 'B', 'SAUVEGARDE/') d")
        .bind(perDisk, perProject)
        .run();
    c.execute(
        "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified) "
        "VALUES ('W', 'VANTEL/P-Projet-007/2-RUSHS/2026-05-02_FX6_C2/B001.MP4', 7, 'video', 1, "
        "'2026-05-02 10:00:00.000')");
  });
  db.queue().writeWithoutTransaction([](DatabaseConnection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
}

}  // namespace oneDiskFiles
