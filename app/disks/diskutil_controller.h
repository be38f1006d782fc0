#pragma once

#include "core/volumes/disk_controller.h"

#include <QString>
#include <QStringList>

#include <optional>

// How the night mode puts idle disks to sleep and wakes them: unmounting and mounting a volume known by its UUID
// with this platform's tools (udisksctl where present, else umount and mount), each run with a time limit.
// Keeps no state. Every operation but isMounted and isAttached blocks until its tool ends: call them off the main
// thread.
class DiskutilController final : public DiskController {
 public:
  struct Tools {
    std::optional<QString> udisksctl;
    std::optional<QString> umount;
    std::optional<QString> mount;
    std::optional<QString> lsof;
    std::optional<QString> lsblk;
    // Where udev links every file-system UUID to one of the devices that carry it.
    QString uuidLinks = QStringLiteral("/dev/disk/by-uuid");
    static Tools installed();
  };

  DiskutilController();
  explicit DiskutilController(Tools tools);

  // Whether a mounted volume has exactly this UUID (letter case counts).
  bool isMounted(const QString& uuid) override;
  // Throw the tool's error (ToolLaunchError, ToolError) when the volume stays as it was. Each acts on one device
  // only: unmount on the one mounted with the UUID, mount on the one udev links it to. When another device of that
  // UUID is mounted too (a clone), or when mount finds two devices of that UUID plugged in, nothing is run and the
  // refusal (VantelError) names the disks to unplug.
  void unmount(const QString& uuid) override;
  void mount(const QString& uuid) override;
  // The disk's device is there, mounted or not.
  bool isAttached(const QString& uuid) override;
  // The programs holding files open on the disk mounted at the folder; absent when lsof cannot tell.
  std::optional<QStringList> openBy(const QString& folder) override;

  // Runs one disk verb: "mount", "unmount" or "info", then a volume UUID. Throws the tool's error; an unknown verb
  // or a missing UUID throws as well.
  void run(const QStringList& arguments) const;

  // True when some process holds a file open under the path; a path whose use cannot be known counts as in use.
  bool hasOpenFiles(const QString& path);

  // Seconds a disk tool may run.
  static constexpr double timeout = 60;

 private:
  Tools tools_;
};
