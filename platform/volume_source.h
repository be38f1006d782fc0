#pragma once

#include "platform/volume_info.h"

#include <QObject>

#include <optional>

// Where the mounted volumes and the mount and unmount notices come from: one per process, the mount-table
// watcher (Linux), or a fake that a test installs.
class VolumeSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The external volumes mounted now, identified, in mount-table order. Any thread.
  virtual QList<VolumeInfo> volumes() const = 0;

  // The mounted file system that holds the path (the deepest mount point above it), identified; system mounts
  // included. Nothing when no mount holds it. Any thread.
  virtual std::optional<VolumeInfo> volumeAt(const QString& path) const = 0;

  // Free space and capacity of the file system holding the path. Any thread.
  virtual VolumeInfo::Space space(const QString& path) const { return VolumeInfo::space(path); }

  // The installed source, else the process's mount-table watcher, created on first use.
  static VolumeSource* current();

  // Replaces the process's source (tests); nullptr goes back to the mount-table watcher. Not owned.
  static void install(VolumeSource* source);

 signals:
  // Main thread.
  void mounted(const QString& mountPoint);
  void unmounted(const QString& mountPoint);
};
