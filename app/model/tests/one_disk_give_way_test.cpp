// The start's check of each project's files on two disks, under way when a copy, a scan or a disk check starts,
// stops for it: cut, it is no finding, and it is made once the disk is free again.
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"
#include "platform/app_paths.h"
#include "platform/volume_source.h"
#include "app/model/tests/one_disk_seed.h"
#include "tests/support/held_reads.h"
#include "tests/support/library_open.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <atomic>

TEST(OneDiskGiveWay, TheStartsCheckUnderWayStopsForACopyAndIsMadeOnceTheDiskIsFree) {
  vantel::test::HeldReads reads;
  seedOneDiskProject();
  if (::testing::Test::HasFatalFailure()) return;
  {
    // Busy while the library opens, so that the check waits for the moment the test gives it.
    OneDiskStart start;
    ProjectsModel& projects = start.projects;
    std::atomic<bool>& busy = start.busy;
    ASSERT_TRUE(vantel::test::waitForLibrary(start.library));
    const auto settle = [] {
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
    };
    const auto oneDisk = [&] {
      settle();
      return projects.singleDiskProjects().contains(QStringLiteral("P-Noces"));
    };
    projects.refresh(false);
    ASSERT_FALSE(oneDisk());

    // The disk is free: the check starts, and is held in its reads as on a slow disk; then a card's copy starts.
    reads.holdAfter(0);
    busy = false;
    projects.diskFreed();
    ASSERT_TRUE(reads.waitUntilHeld());
    busy = true;
    projects.diskTaken();
    reads.release();
    EXPECT_FALSE(oneDisk());
    // Cut, it is no finding a clean stop would keep for the next start.
    EXPECT_FALSE(projects.currentOneDiskFiles());

    // The copy ends: the check is made whole.
    reads.holdAfter(-1);
    busy = false;
    projects.diskFreed();
    EXPECT_TRUE(vantel::test::waitUntil(oneDisk));
    EXPECT_EQ(projects.currentOneDiskFiles(), QSet<QString>{QStringLiteral("P-Noces")});
    QThreadPool::globalInstance()->waitForDone();
  }
  QDir(AppPaths::appSupport()).removeRecursively();
}
