/*
 * Hands out the process-wide source of volumes: the installed one if there is one, else a mount
 * watcher built on first use and never deleted.
 */
#include "platform/volume_source.h"

#include "platform/mount_watcher.h"

#include <QAtomicPointer>
#include <QMutex>

namespace {
QAtomicPointer<VolumeSource> g_installed;
}  // namespace

VolumeSource* VolumeSource::current() {
  if (VolumeSource* source = g_installed.loadAcquire()) return source;
  static auto* watcher = new MountWatcher;  // lives for the process
  return watcher;
}

void VolumeSource::install(VolumeSource* source) { g_installed.storeRelease(source); }
