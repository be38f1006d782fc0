#include "app/disks/disk_services.h"

#include "app/disks/disks_host.h"
#include "core/database/app_database.h"
#include "platform/async.h"

DiskServices::DiskServices(DisksHost& host, Options options, QObject* parent)
    : QObject(parent),
      host_(host),
      scans_(host, std::move(options.probes), std::move(options.thumbnails)),
      checks_(host, std::move(options.checkFiles)),
      health_(host, std::move(options.healthCheck)),
      copies_(host),
      share_(host),
      sleep_(host, [this] { return QStringList(scans_.scans().keyBegin(), scans_.scans().keyEnd()); },
             std::move(options.controller), std::move(options.clock), QTimeZone::systemTimeZone()) {
  connect(&scans_, &DiskScans::scanSucceeded, &copies_, [this] { copies_.backupIndex(); });
}

void DiskServices::rescanMounted() {
  if (!host_.db()) return;
  Async::run(
      this,
      [db = host_.db()]() -> QSet<QString> {
        QSet<QString> read;
        try {
          for (const VolumeRecord& r : db->volumes())
            if (r.lastScan) read.insert(r.uuid);
        } catch (const std::exception&) {
        }
        return read;
      },
      [this](QSet<QString> read) {
        for (const VolumeIdentity& v : host_.volumes())
          if (read.contains(v.uuid)) scans_.startScan(v);
      });
}
