// A disk scan cut short, taken up at the next start whatever phase it was in.
#include "app/disks/disk_scans.h"
#include "app/root/app_model.h"
#include "app/root/tests/model_fixture.h"
#include "core/database/app_database.h"

#include <gtest/gtest.h>

// A first scan stopped during its quick pass leaves no date of last scan: the next start still takes it up, and
// once it has gone through both passes the disk is no longer held for one.
TEST_F(ModelTest, AFirstScanStoppedInItsQuickPassIsTakenUpAtTheNextStart) {
  QMap<QString, QByteArray> files;
  // Many folders, for a quick pass that lasts; one clip, for a metadata pass that does not.
  for (int i = 0; i < 200; ++i) files.insert(QStringLiteral("J%1/notes.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
  files.insert(QStringLiteral("J199/clip.mov"), "x");
  disk(QStringLiteral("Rushs"), QStringLiteral("N-1"), files);
  AppModel& first = start();
  EXPECT_FALSE(scanStarted(QStringLiteral("N-1")));  // never scanned: not read at start
  std::optional<VolumeIdentity> volume;
  for (const VolumeIdentity& v : first.volumes())
    if (v.uuid == QStringLiteral("N-1")) volume = v;
  ASSERT_TRUE(volume);
  first.disksModel().startScan(*volume);
  ASSERT_TRUE(scanStarted(QStringLiteral("N-1")));
  model_.reset();  // the application ends in the middle of the quick pass
  settle();

  AppModel& next = start();
  EXPECT_TRUE(scanStarted(QStringLiteral("N-1")));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return next.disksModel().scans().isEmpty(); }, 60'000));
  settle();
  EXPECT_EQ(next.db()->files(QStringLiteral("N-1")).size(), 1);
  EXPECT_FALSE(DiskScans::unfinished().contains(QStringLiteral("N-1")));
}
