/*
 * Drives a fake volume source and records each call with a + or - prefix, so one list checks
 * paths, kinds and order together.
 */
#include "app/cards/card_watcher.h"

#include "platform/fake_volume_source.h"

#include <gtest/gtest.h>

TEST(CardWatcher, PassesEveryMountAndUnmountInOrder) {
  FakeVolumeSource fake;
  QStringList calls;
  {
    // This scope ends the watcher before the last mount, while `fake` and `calls` live on.
    CardWatcher watcher(
        fake, [&](const QString& p) { calls << QStringLiteral("+") + p; },
        [&](const QString& p) { calls << QStringLiteral("-") + p; });
    VolumeInfo a, b;
    a.mountPoint = QStringLiteral("/m/CARTE_A");
    b.mountPoint = QStringLiteral("/m/CARTE_B");
    fake.mount(a);
    fake.mount(b);
    fake.unmount(a.mountPoint);
    emit fake.mounted(QString());  // a notice without a volume path
  }
  VolumeInfo c;
  c.mountPoint = QStringLiteral("/m/late");
  fake.mount(c);  // the watcher is gone: nothing more is called
  EXPECT_EQ(calls, (QStringList{"+/m/CARTE_A", "+/m/CARTE_B", "-/m/CARTE_A"}));
}
