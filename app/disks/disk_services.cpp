#include "app/disks/disk_services.h"

DiskServices::DiskServices(DiskInputs inputs, Options options, QObject* parent)
    : QObject(parent),
      scans_(inputs, std::move(options.probes), std::move(options.thumbnails)),
      checks_(inputs, std::move(options.checkFiles)),
      health_(inputs, std::move(options.healthCheck)),
      copies_(inputs),
      share_(inputs),
      sleep_(
          std::move(inputs),
          [this] {
            // A check reads its disk as a scan does: a disk put to sleep under it would cut it short.
            QStringList read(scans_.scans().keyBegin(), scans_.scans().keyEnd());
            for (const QString& uuid : checks_.diskChecks().keys())
              if (checks_.isRunning(uuid) && !read.contains(uuid)) read.append(uuid);
            return read;
          },
          std::move(options.controller), std::move(options.clock), QTimeZone::systemTimeZone()) {
  connect(&scans_, &DiskScans::scanSucceeded, &copies_, [this] { copies_.backupIndex(); });
}
