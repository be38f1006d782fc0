#include "app/disks/disk_services.h"

#include "app/disks/disks_host.h"

DiskServices::DiskServices(DisksHost& host, Options options, QObject* parent)
    : QObject(parent),
      scans_(host, std::move(options.probes), std::move(options.thumbnails)),
      checks_(host, std::move(options.checkFiles)),
      health_(host, std::move(options.healthCheck)),
      copies_(host),
      share_(host),
      sleep_(
          host, [this] { return QStringList(scans_.scans().keyBegin(), scans_.scans().keyEnd()); },
          std::move(options.controller), std::move(options.clock), QTimeZone::systemTimeZone()) {
  connect(&scans_, &DiskScans::scanSucceeded, &copies_, [this] { copies_.backupIndex(); });
}
