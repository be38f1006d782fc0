#pragma once

#include "app/disks/disk_checks.h"
#include "app/disks/disk_health_watch.h"
#include "app/disks/disk_inputs.h"
#include "app/disks/disk_scans.h"
#include "app/disks/disk_sleep.h"
#include "app/disks/index_copies.h"
#include "app/disks/shared_index.h"

#include <QObject>

// The disk services of the application, made together and tied to each other: a scan that went through ends with
// a copy of the library, and the night check counts running scans and checks as disk work.
class DiskServices : public QObject {
  Q_OBJECT

 public:
  struct Options {
    DiskScans::ProbeFactory probes;
    std::shared_ptr<const DiskScans::Thumbnails> thumbnails;
    DiskChecks::Files checkFiles;
    DiskHealthWatch::Check healthCheck;
    std::shared_ptr<DiskController> controller;
    DiskSleep::Clock clock;
  };

  explicit DiskServices(DiskInputs inputs, Options options = {}, QObject* parent = nullptr);

  DiskScans& scans() { return scans_; }
  DiskChecks& checks() { return checks_; }
  DiskHealthWatch& health() { return health_; }
  IndexCopies& copies() { return copies_; }
  SharedIndex& share() { return share_; }
  DiskSleep& sleep() { return sleep_; }

 private:
  DiskScans scans_;
  DiskChecks checks_;
  DiskHealthWatch health_;
  IndexCopies copies_;
  SharedIndex share_;
  DiskSleep sleep_;
};
