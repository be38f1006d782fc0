#pragma once

// What the benchmarks that run the application's model in process share: its disks and its event loop.
#include "core/volumes/volume_identity.h"
#include "platform/fake_volume_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>

namespace BenchApp {

// A folder mounted as a disk of 2 TB (4 TB in all) in the fake mount table.
inline VolumeIdentity mountDisk(FakeVolumeSource& fake, const QString& root, const QString& uuid, const QString& name) {
  QDir().mkpath(root);
  VolumeInfo v;
  v.mountPoint = root;
  v.uuid = uuid;
  v.label = name;
  fake.mount(v, {2'000'000'000'000, 4'000'000'000'000});
  return VolumeIdentity{uuid, name, true, root};
}

// Runs the event loop until the condition holds; false after the seconds given.
template <class F>
bool waitFor(F ready, int seconds) {
  QElapsedTimer t;
  t.start();
  while (!ready()) {
    if (t.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace BenchApp
