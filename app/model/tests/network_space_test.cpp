#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "platform/fake_volume_source.h"
#include "tests/support/moved_clock.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace vantel::test;

// A network disk's free space is read again every 30 s; the clock set back (an hour, a day) does not keep the last
// reading for as long, so the room an import is checked against is the share's room now.
TEST(NetworkSpace, TheShareIsReadAgainOnceTheClockIsSetBack) {
  if (movedClockFile().isEmpty()) return runWithMovedClock();
  FakeVolumeSource source;
  SettingsModel settings;
  CardsModel cards;
  LibraryModel library;
  ImportsModel imports{settings};
  ProjectsModel projects{settings, cards, library};
  DisksModel disks(settings, cards, imports, library, projects, source);
  VolumeInfo info;
  const QString root = makeTempDir(QStringLiteral("nas"));
  info.mountPoint = root;
  info.uuid = QStringLiteral("NAS-1");
  VolumeIdentity share;
  share.uuid = QStringLiteral("NAS-1");
  share.rootPath = root;
  qint64 free = 1'000;
  for (const qint64 back : {3600, 86400}) {
    SCOPED_TRACE(back);
    ASSERT_TRUE(moveClock(0));
    source.mount(info, {free, 10'000});
    ASSERT_TRUE(waitUntil([&] { return disks.networkSpace(share).free == free; }));
    free -= 100;  // files were written there since
    source.mount(info, {free, 10'000});
    ASSERT_TRUE(moveClock(-back));
    EXPECT_TRUE(waitUntil([&] { return disks.networkSpace(share).free == free; }, 10'000))
        << "still " << disks.networkSpace(share).free.value_or(-1);
  }
}
