#pragma once
// A fresh start over one loop-mounted work disk: the mount root of the test's own, the disk, and the settings an
// earlier run would have left.
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUuid>

namespace vantel::test {

struct MountRootsFor {
  explicit MountRootsFor(const QString& root) { qputenv("VANTEL_MOUNT_ROOTS", root.toUtf8()); }
  ~MountRootsFor() { qunsetenv("VANTEL_MOUNT_ROOTS"); }
};

// Settings and data folder as a start after a run that gave the disk of that UUID the work role (none when empty).
inline void freshStartWithWorkDisk(const QString& uuid) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  QJsonObject s;
  if (!uuid.isEmpty()) s[QStringLiteral("workDisks")] = QJsonArray{QJsonObject{{"uuid", uuid}, {"folder", ""}}};
  QSettings().setValue(QStringLiteral("settings"), QJsonDocument(s).toJson(QJsonDocument::Compact));
}

struct TestMountRoot {
  QString root = makeTempDir(QStringLiteral("media"));
  MountRootsFor env{root};
  QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

// The disk TRAVAIL, with a UUID of its own, mounted under the test's own mount root.
class WorkDiskImage : public TestMountRoot, public LoopImage {
 public:
  explicit WorkDiskImage(int megabytes = 24)
      : LoopImage(root + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), uuid, megabytes) {}
};

}  // namespace vantel::test
