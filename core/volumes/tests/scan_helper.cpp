// Scans a folder as a disk and stops dead when the scan reaches a given top-level folder, waiting to be killed:
// scan_helper <library file> <disk root> <disk uuid> <folder to stop at>
#include "core/database/app_database.h"
#include "core/library/library.h"
#include "core/database/database_scan_library.h"
#include "core/ingest/media_probe.h"
#include "core/volumes/volume_scanner.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
class NoProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString&) const override { return {}; }
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 5) return 2;
  DatabaseScanLibrary library(Library::open(args[1]));
  NoProbe probe;
  VolumeScanner scanner(library, probe);
  scanner.scan(args[2], VolumeIdentity{args[3], QStringLiteral("DISQUE"), true, args[2]}, true,
               [&](const ScanProgress& p) {
                 if (p.currentFolder != args[4]) return;
                 std::printf("ready\n");
                 std::fflush(stdout);
                 for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
               });
  return 1;
}
